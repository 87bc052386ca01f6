// Reading the bank's statement files: ISO 20022 CAMT.053 (XML, as German and Austrian banks give
// it in versions 001.02 up to 001.08 and later), the older SWIFT MT940 with the German structured
// field 86, and a ZIP holding several of them. The result is the booked entries, a batch booking
// split into its transactions; what becomes of them is logic/bank.h's business.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "logic/bank.h"
#include "logic/context.h"

namespace zentor::exports {

struct BankStatement {
  std::vector<logic::BankEntry> entries;  // booked entries in the order of the files
  std::vector<std::string> files;         // per file read: "name (CAMT.053 001.08)", "name (MT940)"
  std::vector<std::string> skipped;       // files in a ZIP that hold no statement
  size_t pending = 0;                     // entries the bank has not booked yet, left out
};

// Reads a statement from its bytes; `name` is used in messages and as the entries' source. A
// file that is damaged, truncated or of an unknown kind gives an error whose message is German
// and names the file and the fault; nothing of such a file is returned, not even its good part.
base::Result<BankStatement> parseBankStatement(std::string_view bytes, const std::string& name);

// The same for a file on disk (up to 64 MB).
base::Result<BankStatement> readBankStatement(const std::string& path);

// A statement file read and its credits matched against the company's open items: what the
// dialog shows and `zentorctl bank import` prints, before anything is booked.
struct BankImportPreview {
  BankStatement statement;
  std::vector<logic::OpenItem> items;  // the open items matched against, for a choice by hand
  std::vector<logic::BankProposal> proposals;
};

// Fails with the reader's message for a damaged file, and closed when the open items cannot be
// read (a match against an empty list would propose nothing and look fine).
base::Result<BankImportPreview> previewBankImport(const logic::Context& ctx, const std::string& path);

// The decisions `zentorctl bank import --yes` books: the entries matched "sicher".
std::vector<logic::BankDecision> certainDecisions(const std::vector<logic::BankProposal>& proposals);

// Books the decisions through bookPayment of the company.
logic::BankBookingResult bookBankDecisions(const logic::Context& ctx, const std::vector<logic::BankDecision>& d);

}  // namespace zentor::exports
