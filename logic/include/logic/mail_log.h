// The log of documents sent by e-mail (table AKOMAIL): one record per attempt, written before the
// message goes out and completed after, so that a send cut off by a crash is not taken for a
// sent one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "dbf/value.h"
#include "logic/context.h"

namespace zentor::dbf {
class Table;
}  // namespace zentor::dbf

namespace zentor::logic {

enum class MailStatus {
  kUnderWay,  // "?": started and not completed (the program ended meanwhile)
  kSent,      // "V"
  kFailed,    // "F"
};

struct MailLogEntry {
  uint32_t recno = 0;
  uint32_t auftrag = 0;
  std::string typ;  // "R", "G", "A", or "L" for a delivery note
  uint32_t number = 0;
  std::string recipients;  // "a@b.de, c@d.de" (To, Cc and Bcc)
  dbf::Date date;
  std::string time;  // "hh:mm:ss"
  std::string messageId;
  MailStatus status = MailStatus::kUnderWay;
  std::string error;  // the German message of a failure
};

// Adds the record of a send about to start (status "?", date and time now); its record number.
base::Result<uint32_t> startMailLog(const Context& ctx, const MailLogEntry& entry);
// Completes the record `recno` with the outcome.
base::Status finishMailLog(const Context& ctx, uint32_t recno, MailStatus status, const std::string& error);

// Every attempt for order `auftrag` (0: of every order), oldest first.
base::Result<std::vector<MailLogEntry>> readMailLog(const Context& ctx, uint32_t auftrag = 0);
// The same from the send log (AKOMAIL, tag AUFTRAG) a caller keeps open.
base::Result<std::vector<MailLogEntry>> readMailLog(dbf::Table& akomail, uint32_t auftrag);
// The last successful send of the order, if any.
base::Result<std::optional<MailLogEntry>> lastSent(const Context& ctx, uint32_t auftrag);
base::Result<std::optional<MailLogEntry>> lastSent(dbf::Table& akomail, uint32_t auftrag);

// "gesendet", "fehlgeschlagen" or "nicht abgeschlossen", as the log window shows a status.
std::string mailStatusName(MailStatus status);

// "Versendet am 14.03.2025 um 10:15 an a@b.de" for the order window.
std::string sentNote(const MailLogEntry& entry);

}  // namespace zentor::logic
