// The demo's bank statement: a CAMT.053 file on the first demo company's account in which three
// of its numbered invoices are paid (one less its cash discount), beside a debit and a credit that
// fits no invoice, so "Kontoauszug einlesen" has something to show right away.
#pragma once

#include <string>
#include <vector>

#include "logic/context.h"

namespace zentor::cli::demo {

// In the program directory of the demo installation.
inline constexpr const char* kDemoStatementFile = "Kontoauszug-Demo.xml";

struct StatementPayment {
  uint32_t invoice = 0;  // the document number paid
  int64_t grossCents = 0;
  int64_t paidCents = 0;  // less the cash discount for the one paid within its period
  std::string payer;
};

// Writes the statement to `path`; `iban` and `holder` are the company's account. Gives the
// payments it holds, or sets *error.
std::vector<StatementPayment> writeDemoStatement(const logic::Context& ctx, const std::string& iban,
                                                 const std::string& holder, const std::string& path,
                                                 std::string* error);

}  // namespace zentor::cli::demo
