// The accounting transfer as a run that happens exactly once, whatever moment it is killed at.
//
// A transfer hands files to the accounting (Debitor.txt, Eurobu.txt, their archive copies, and
// whatever further formats the run writes) and marks the documents it handed over. Files and marks
// share no transaction, so the run keeps a journal of its own, FIBU.JNL in the data directory, in
// the shape of the engine's pack switch:
//
//  1. the journal is written "prepared": every file of the run (its final path and the staging
//     file beside it), every document to mark (order and document number) and the list rows;
//  2. every file is written whole to its staging file;
//  3. the journal is rewritten "committed" (an atomic replace): from here on the run counts as done;
//  4. every staging file is renamed over its final name, every document marked, the journal removed.
//
// The next run (under the transfer's run lock) looks at the journal first: a prepared one is rolled
// back (its staging files go; nothing was handed over or marked), a committed one is completed
// (the renames and marks that are left) and that run's documents are reported as transferred. A
// kill at any moment therefore leaves either no transfer at all or the whole transfer, never the
// same documents in two runs' files, and never an archive copy without its partner.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "logic/context.h"

namespace zentor::logic {

// A file the run hands over: where it ends up and its bytes.
struct FibuOutputFile {
  std::string path;
  std::string bytes;
};

// A document the run hands over, to be marked transferred (AKO.FIBU_DONE).
struct FibuMark {
  uint32_t auftrag = 0;
  uint32_t typnr = 0;
};

// A row of the run's list, as shown (running number, document number, customer, gross amount).
struct FibuListRow {
  uint32_t count = 0;
  std::string number, customer, gross;
  bool creditNote = false;
};

struct FibuRunRecord {
  std::vector<FibuOutputFile> files;  // bytes empty when read back from a journal
  std::vector<FibuMark> marks;
  std::vector<FibuListRow> rows;
};

struct FibuCommitResult {
  std::vector<uint32_t> unmarked;  // document numbers that could not be marked (order held elsewhere)
};

// The journal's path in the data directory.
std::string fibuJournalPath(const Context& ctx);

// Steps 1 to 4 for one run. REQUIRES: the caller holds the transfer's run lock. An error before
// step 3 leaves nothing handed over or marked (staging files are removed where possible; a kill
// leaves them to the next run's roll-back); an error after it is completed by the next run.
// Marking waits up to `markWait` for an order another station holds; such documents are listed.
base::Result<FibuCommitResult> commitFibuRun(const Context& ctx, const FibuRunRecord& run,
                                             std::chrono::milliseconds markWait);

// What the start of a run found of an earlier one.
struct FibuRecovery {
  enum class Found {
    kNothing,     // no journal
    kRolledBack,  // a run killed before it counted as done: its staging files are gone
    kCompleted,   // a run killed after it counted as done: its files and marks are now complete
  };
  Found found = Found::kNothing;
  FibuRunRecord run;  // kCompleted: that run's files (without bytes) and rows
  std::vector<uint32_t> unmarked;
};

// Rolls back or completes what a killed run left. REQUIRES: the run lock. An error when the
// journal cannot be read or is damaged (then nothing is touched: a new run could hand documents
// over twice), or when a step fails (the journal stays for the next attempt).
base::Result<FibuRecovery> recoverFibuRun(const Context& ctx, std::chrono::milliseconds markWait);

// The German sentence the dialog and zentorctl show after a completed interrupted run.
inline constexpr const char* kFibuCompletedAfterInterruption =
    "Eine unterbrochene Fibuüberleitung wurde jetzt abgeschlossen; die Exportdateien enthalten ihre Buchungen. "
    "Für weitere Belege starten Sie die Überleitung noch einmal.";

}  // namespace zentor::logic
