// The data reset of the "Sonstiges" menu (dialog DLGRESET, `zentorctl reset`): the five document
// counters set to chosen values and, on request, the sales statistics cleared, the accounting
// transfer undone, every order deleted and the yearly sales tables deleted.
//
// Each option needs its tables to itself. All of them are taken exclusively before anything
// changes, so that the backup of the files the run will change is taken while nobody can write
// to them. When another station holds a table of any chosen option, the whole run is refused with
// nothing changed, the counters included (the options it could not have are reported): a reset
// done in part leaves statistics, marks and orders that no longer belong together. A backup that
// fails stops the whole run with nothing changed as well.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "logic/backup.h"
#include "logic/context.h"
#include "logic/numbers.h"

namespace zentor::logic {

// The steps of a run in their order; kCounters always runs, the others when chosen.
enum class ResetStep { kCounters, kArticles, kCustomers, kFibu, kOrders, kSalesFiles };

// The counters in the order of the dialog's edits: AUNR, LSNR, ANNR, RENR, GUNR.
inline constexpr std::array<Counter, 5> kResetCounters = {Counter::AUNR, Counter::LSNR, Counter::ANNR, Counter::RENR,
                                                          Counter::GUNR};

struct ResetOptions {
  // The last number issued of each counter of kResetCounters, in that order; the next document
  // gets the value + 1. Each must lie in 0..99999999.
  std::array<int64_t, 5> counters = {0, 0, 0, 0, 0};
  bool articles = false;    // ART: LBWDAT empty, VKMENGE and VKUMSNTO 0
  bool customers = false;   // KND: LBWDAT empty, UMSBTO 0
  bool fibu = false;        // KND.FIBU 0, AKO.FIBU_DONE false
  bool orders = false;      // AKO and APO deleted (created empty on the next opening)
  bool salesFiles = false;  // every UMSyyyy deleted

  // Told when a step begins (the dialog shows its name) and when a chosen step could not be done
  // because its tables are held elsewhere (the dialog shows the step's message there; the run is
  // then refused once every such step was told).
  std::function<void(ResetStep)> stepStarted;
  std::function<void(ResetStep)> stepFailed;
};

struct ResetResult {
  enum class Outcome {
    kDone,          // the counters were written; `failed` lists the options that could not be done
    kBadCounters,   // a counter outside 0..99999999: nothing done
    kBackupFailed,  // the backup could not be taken or checked (`status`): nothing changed
    kTablesBusy,    // a chosen option's tables are held elsewhere (`failed`): nothing changed
  };
  Outcome outcome = Outcome::kDone;
  std::vector<ResetStep> failed;  // in the order of the steps
  std::optional<Backup> backup;   // where the changed files were copied first
  base::Status status;            // why the backup failed, or an error while changing the tables
};

// Runs the reset on the current company. An error when the run could not start at all (no
// session); everything else is an outcome.
base::Result<ResetResult> runReset(const Context& ctx, const ResetOptions& options);

// The name of a step as the dialog's progress shows it ("Nummernkreise", ...), and "fertig ...",
// the text after the run.
std::string resetStepText(ResetStep step);
inline constexpr const char* kResetDoneText = "fertig ...";
// The information text for an option that could not be done.
std::string resetFailureText(ResetStep step);
// The title of the reset's message boxes.
inline constexpr const char* kResetTitle = "Daten rücksetzen";
// The error text of a run refused because of tables held elsewhere.
inline constexpr const char* kResetTablesBusy =
    "Es wurde nichts rückgesetzt: An einem anderen Arbeitsplatz wird noch im Programm gearbeitet.";
// The error text for a counter outside its range.
inline constexpr const char* kResetBadCounters = "Nummernkreise von 0-99999999";

}  // namespace zentor::logic
