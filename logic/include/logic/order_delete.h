// Removing old orders for good (the dialog "Abgerechnete Aufträge löschen" and `zentorctl
// delete-orders`): numbered documents handed to the accounting, up to a cut-off date, with their
// positions. The sales tables and statistics keep what the documents posted.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/status.h"
#include "dbf/value.h"
#include "logic/backup.h"
#include "logic/context.h"

namespace zentor::logic {

// The German texts the dialog and zentorctl both show.
inline constexpr const char* kDeleteTitle = "Abgerechnete Aufträge löschen";
inline constexpr const char* kDeleteBadDate = "Bitte korrektes Datum eingeben";
inline constexpr const char* kDeleteBusy = "Aufträge können nicht exklusiv geöffnet werden";

// "Bearbeitet wird: " and the order number right-aligned in 8 characters.
std::string deleteWorkText(uint32_t auftrag);
// "fertig ... gelöscht wurden <n> Aufträge".
std::string deleteDoneText(uint32_t count);
// The cut-off date offered: 31 December three years before `today`'s year.
dbf::Date deleteDefaultCutoff(const dbf::Date& today);

// The header fields that decide whether an order goes.
struct DeleteCandidate {
  uint32_t typnr = 0;  // document number; 0 while the order is open
  bool fibuDone = false;
  std::string typ;  // "R", "G", "A"
  dbf::Date typdatum;
};
// Numbered, transferred, an invoice or credit note (any kind `withQuotations`), dated on or before
// `until`.
bool orderQualifies(const DeleteCandidate& order, const dbf::Date& until, bool withQuotations);

struct DeleteOptions {
  dbf::Date until;  // the last document date deleted, included
  bool withQuotations = false;
  // Told of every order before it is deleted (the dialog's progress line); the context's pending
  // events run after every order header visited.
  std::function<void(uint32_t auftrag)> deleting;
};

struct DeleteResult {
  enum class Outcome {
    kDone,
    kBusy,          // AKO or APO is open elsewhere: nothing done
    kBackupFailed,  // the copy of AKO and APO failed: nothing changed
  };
  Outcome outcome = Outcome::kDone;
  uint32_t orders = 0;     // headers deleted
  uint32_t positions = 0;  // positions deleted with them
  std::optional<Backup> backup;
  base::Status backupStatus;  // why the copy failed (kBackupFailed)
};

// The deletion run: AKO and APO opened exclusively, copied (backupFiles; a failed copy stops the
// run before anything changed), the qualifying headers visited in order number order and deleted
// with their positions, then both tables packed, also when nothing qualified. An error only when the
// engine fails; what was deleted before it stays deleted but unpacked.
base::Result<DeleteResult> runOrderDelete(const Context& ctx, const DeleteOptions& options);

// The message of a run that changed nothing (busy, failed copy); empty for a finished run.
std::string deleteRefusal(const DeleteResult& result);

}  // namespace zentor::logic
