// Feeds arbitrary bytes to the bank statement reader: CAMT.053 XML, MT940 and ZIP archives, as
// the detection picks them. Beyond crashes and sanitizer reports (a ZIP's sizes must never become
// a huge allocation, a deep XML never a deep recursion) it checks that a file read without error
// gives entries that carry an account and a booking date, and that an error says it in German.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exports/bank_statement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  auto r = zentor::exports::parseBankStatement(bytes, "fuzz");
  if (!r.ok()) {
    if (r.status().message().find("kein lesbarer Kontoauszug") == std::string::npos) std::abort();
    return 0;
  }
  for (const zentor::logic::BankEntry& e : r.value().entries)
    if (e.accountIban.empty() || e.bookingDate.empty()) std::abort();
  return 0;
}
