// The mailing-list file MAILING.DAT for mail merge: a header line and one line per customer of a
// range, fields separated by "|" without quoting, each trimmed and without any "|" of its own, in
// Windows-1252 with CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/status.h"
#include "exports/text_file.h"
#include "logic/context.h"
#include "logic/lists.h"

namespace zentor::exports {

struct MailingOptions {
  // The customers, as the customer dialog describes them (the end is a prefix: endIsPrefix is
  // set by the writer).
  logic::CustomerRange range;
  std::string path;  // the file to write; empty: program directory + "MAILING.DAT"
  Unmappable unmappable = Unmappable::kReplace;
};

struct MailingResult {
  size_t lines = 0;  // customer lines, the header not counted
  std::string path;
  std::vector<TextProblem> problems;  // characters Windows-1252 cannot hold, replaced or refused
};

// The header line, exactly as mail-merge documents name the fields.
inline constexpr const char* kMailingHeader =
    "Anrede|Titel|Vorname|Zuname|Zusatz|Land|Landtext|Plz|Ort|TelBuero|TelPrivat|Fax";

base::Result<MailingResult> writeMailingFile(const logic::Context& ctx, const MailingOptions& options);

// Stands in for the report object in the customer dialog's mailing mode: PrintPreview writes
// "<program directory><name>.DAT" (the name given to Init, "MAILING") for the range the dialog's
// calls described.
class MailingReport : public logic::CustomerRangeReport {
 public:
  explicit MailingReport(const logic::Context& ctx) : ctx_(ctx) {}
  bool Init(void* owner, const std::string& reportPath, const std::string& directory,
            const std::vector<report::TableEntry>& tables) override;
  dbf::Status PrintPreview(const std::string& reportName, const std::string& prnName, const std::string& title,
                           const std::string& progress) override;
  // What the last PrintPreview wrote; its status is also PrintPreview's.
  const MailingResult& written() const { return written_; }

 private:
  const logic::Context& ctx_;
  MailingResult written_;
};

}  // namespace zentor::exports
