// Values of fields, expressions and report variables (base/value.h), under the engine's names.
#pragma once

#include "base/value.h"

namespace zentor::dbf {
using base::Date;
using base::typeLetter;
using base::Value;
using base::ValueType;
}  // namespace zentor::dbf
