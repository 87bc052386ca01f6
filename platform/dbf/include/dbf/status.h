// The engine reports its failures with the program-wide Status and Result (base/status.h); the
// names stay available in the engine's namespace, where its callers have always found them.
#pragma once

#include "base/status.h"

namespace zentor::dbf {
using base::Result;
using base::Status;
}  // namespace zentor::dbf
