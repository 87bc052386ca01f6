/*
 * Builds one import record: for each text number 1 to kImportTextCount, a length byte then its
 * CP850 bytes (empty when absent), then blanks up to kImportRecordSize.
 */
#include "support/import_file.h"

#include "base/codepage.h"
#include "logic/import.h"

namespace zentor::logic::testing {

std::string importRecord(const std::map<int, std::string>& texts) {
  std::string r;
  for (int i = 1; i <= kImportTextCount; ++i) {
    auto it = texts.find(i);
    const std::string bytes = it == texts.end() ? std::string() : base::utf8ToCp850(it->second);
    r += static_cast<char>(bytes.size());
    r += bytes;
  }
  r.resize(kImportRecordSize, ' ');
  return r;
}

}  // namespace zentor::logic::testing
