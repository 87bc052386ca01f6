/*
 * Formats a value through a picture and trims the result; empty values give an empty string.
 */
#include "base/format.h"
#include "base/strings.h"
#include "data/functions.h"

namespace zentor::data {

std::string MYTRANSFORM(const dbf::Value& value, std::string_view picture) {
  if (value.isEmpty()) return {};
  return std::string(base::trim(base::transform(value, picture)));
}

}  // namespace zentor::data
