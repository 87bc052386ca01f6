// Records of the customer file the import reads, as the other program writes them.
#pragma once

#include <map>
#include <string>

namespace zentor::logic::testing {

// One record: the 24 texts by their number (1-24; missing ones empty), each a length byte and its
// characters in the DOS code page, padded with blanks to the record size.
std::string importRecord(const std::map<int, std::string>& texts);

}  // namespace zentor::logic::testing
