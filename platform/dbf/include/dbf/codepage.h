// The code pages of table and memo files (base/codepage.h), under the engine's names.
#pragma once

#include "base/codepage.h"

namespace zentor::dbf {
using base::CodePage;
using base::cp850ToUtf8;
using base::fromUtf8;
using base::representable;
using base::toUtf8;
using base::utf8Length;
using base::utf8ToCp850;
}  // namespace zentor::dbf
