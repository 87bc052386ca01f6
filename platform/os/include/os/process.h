// The running process as the operating system sees it.
#pragma once

namespace zentor::os {

// Ends this process at once, the way a power cut or a killed task would: no destructors, no
// flushing of buffers, nothing written after this point. For the crash-test hooks only.
[[noreturn]] void killThisProcess();

}  // namespace zentor::os
