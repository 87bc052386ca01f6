// Taking over the customers of another program from its customer file KUNDEN.DAT (the import
// dialog and `zentorctl import`): fixed records of length-prefixed DOS texts, one customer per
// record, numbered by this program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "dbf/value.h"
#include "logic/backup.h"
#include "logic/context.h"

namespace zentor::logic {

// The German texts the dialog and zentorctl both show.
inline constexpr const char* kImportTitle = "Kundenimport";
inline constexpr const char* kImportOrdersExist = "Import nicht möglich - bereits Aufträge erfaßt";
inline constexpr const char* kImportFileNotOpened = "Importdatei kann nicht geöffnet werden";
inline constexpr const char* kImportCustomersBusy = "Kundendatei kann nicht exklusiv geöffnet werden";
inline constexpr const char* kImportNoCustomerFile = "Es scheint sich nicht um eine Kundendatei zu handeln";
inline constexpr const char* kImportOrdersUnreadable =
    "Import nicht möglich - die Auftragsdatei (AKO) kann nicht gelesen werden; sie wird vielleicht an einem anderen "
    "Arbeitsplatz exklusiv benutzt";
inline constexpr const char* kImportBuyersBusy =
    "Die E-Rechnungsdaten der Kunden (KNDERE) können nicht exklusiv geöffnet werden";
inline constexpr const char* kImportNumbersUnreadable =
    "Import nicht möglich - die Tabelle KNDNRMAX (höchste vergebene Kundennummer) kann nicht gelesen werden";

// Every record of the file has this size; the first one is a header.
inline constexpr size_t kImportRecordSize = 222;
inline constexpr int kImportTextCount = 24;
// The customer number has five digits: no run numbers beyond this.
inline constexpr uint32_t kImportLimit = 99999;

// The 24 texts of one record, converted from the DOS code page. A length that runs past the
// record's end (a damaged file) gives the text up to the end and empty texts after it.
std::vector<std::string> importTexts(std::string_view record);

// A text "taken as a number" the way the other program wrote them: leading blanks, an optional
// sign and the digits up to the first other character; a text without digits there counts 0.
long long importNumber(std::string_view text);

// One customer as the run writes it (texts in UTF-8, not yet cut to their fields).
struct ImportedCustomer {
  uint32_t kndnr = 0;
  std::string titel, vorname, zuname, anrede, zusatz, strasse, ort, telPrivat, land, plz, ziel;
  long long rabatt = 0;
  int kgrnr = 0;
  dbf::Date anldat;
};

// The mapping of a record's texts to a customer. `texts` holds the 24 texts of importTexts.
ImportedCustomer importCustomer(const std::vector<std::string>& texts, uint32_t kndnr, int kgrnr,
                                const dbf::Date& today);

// The customer group new customers get: key Kundengruppe of section SONSTIGES of the settings
// file, as a number (0 without settings file or key).
int importCustomerGroup(const Context& ctx);

struct ImportOptions {
  std::string file;  // the customer file, as the user chose it
  bool zap = true;   // "vorher löschen?": every customer is removed first, numbering starts at 1
  int customerGroup = 0;
  // Told once the customers are held exclusively, before anything changes (the dialog empties its
  // list there: a refused run leaves the last run's list standing).
  std::function<void()> opened;
  // Told of every customer right after it was written (the dialog's list row).
  std::function<void(const ImportedCustomer&)> imported;
  // Asked after every record, after the context's pending events ran: true ends the run there;
  // the customers written so far stay.
  std::function<bool()> stopRequested;
};

struct ImportResult {
  enum class Outcome {
    kDone,
    kOrdersExist,        // AKO holds a record (a deleted one too): nothing done
    kOrdersUnreadable,   // AKO could not be opened to count its records: nothing done
    kFileNotOpened,      // the import file could not be opened or read: nothing done
    kNoCustomerFile,     // the file holds no complete header or no record with a surname: nothing done
    kCustomersBusy,      // KND is open elsewhere: nothing done
    kBuyersBusy,         // with zap: KNDERE is open elsewhere: nothing done
    kBackupFailed,       // the copy of KND before emptying it failed: nothing changed
    kNotCustomers,       // a record is no customer record (`badRecord`, `badReason`): nothing done
    kNumbersUnreadable,  // the customer number mark (KNDNRMAX) cannot be read or written: nothing done
  };
  Outcome outcome = Outcome::kDone;
  uint32_t imported = 0;         // customers written
  uint32_t skipped = 0;          // records whose surname is empty or blank
  uint32_t firstNumber = 0;      // KNDNR of the first customer written (0 when none)
  bool stopped = false;          // ended by stopRequested
  bool limitReached = false;     // the numbers ran up to kImportLimit with records left in the file
  std::optional<Backup> backup;  // the copy taken before the customers were removed
  base::Status backupStatus;     // why the copy failed (kBackupFailed)
  uint32_t badRecord = 0;        // kNotCustomers: the first such record, 1 = the first after the header
  std::string badReason;         // kNotCustomers: what is wrong with it (German)
};

// Why `record` (one whole record after the header) cannot be a customer record of the other
// program, in German; empty when it can. Each of its 24 texts must lie within the record and hold
// printable characters only. A record without surname is plausible (the run skips it).
std::string importRecordProblem(std::string_view record);

// The import run. The customers are appended (no recycling of deleted records), each committed on
// its own, with one flush for the whole run. With `zap` the customer table and the customers'
// e-invoice data (KNDERE, keyed by the numbers the import hands out again) are copied
// (backupFiles) and then emptied and packed; a copy that fails stops the run before anything
// changed. A file shorter than its header or holding no record with a surname is refused before
// any customer is touched (kNoCustomerFile); a short last record ends the run silently. An error
// only when the engine fails while writing; the customers written before it stay.
// Numbering: with `zap` from 1, otherwise after the highest customer left. Before anything
// changes the number mark KNDNRMAX is raised to every number KND holds, deleted customers
// included, and afterwards to the last number imported, so that the numbers given by hand later
// start above all of them.
base::Result<ImportResult> runImport(const Context& ctx, const ImportOptions& options);

// The one message a finished run leads to, empty when there is none: the refusals, the failed
// copy, and kImportNoCustomerFile when nothing was imported.
std::string importMessage(const ImportResult& result);

}  // namespace zentor::logic
