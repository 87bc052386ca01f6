// Rebuilding the index files of the current company (the reindex dialog and `zentorctl reindex`).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/status.h"
#include "data/env.h"
#include "data/progress.h"
#include "logic/context.h"

namespace zentor::logic {

// The run's total: every table's physical record count times its number of index tags (a tag
// visits each record once), with the sales table of `year` (four digits). A missing table counts 0.
uint32_t reindexTotal(const data::Env& env, const std::string& year);

// The two percentages a reindex shows, worked out from what the table objects report while they
// build their tags. The callbacks hear only about changes, so a display repaints a label at most
// a hundred times per table however large it is.
class ReindexMeter : public data::Progress {
 public:
  struct Display {
    std::function<void()> pendingEvents;                 // for every record: keeps a window painted
    std::function<void(const std::string&)> tableLabel;  // the table being indexed
    std::function<void(int)> tablePercent;               // 0-100 of the current tag
    std::function<void(int)> runPercent;                 // 0-100 of the whole run
  };
  explicit ReindexMeter(Display display = {}) : display_(std::move(display)) {}

  void UPDATETXT(const std::string& label) override;
  void UPDATEBAR(uint32_t total, uint32_t recCount, uint32_t recno) override;

  int tablePercent() const { return tablePercent_; }
  int runPercent() const { return runPercent_; }
  uint64_t processed() const { return processed_; }

 private:
  Display display_;
  int tablePercent_ = 0;
  int runPercent_ = 0;
  uint64_t processed_ = 0;
};

struct ReindexResult {
  uint32_t total = 0;
  std::string year;  // of the sales table rebuilt
  // Tables not rebuilt (file names without extension, "AKO", "UMS2025"): another station had them
  // open, so they could not be had exclusively, and they keep their index as it was; or their
  // rebuild failed (also in `failures`), and then the next exclusive opening builds their index.
  std::vector<std::string> notIndexed;
  // The tables of `notIndexed` whose rebuild failed for another reason, each as "AKO: why".
  std::vector<std::string> failures;
  // True when the run rebuilt nothing because the tables of `notIndexed` were open elsewhere when
  // it began: a reindex rebuilds all tables or, while one is in use, none.
  bool refused = false;
};

// First tries every table below exclusively and, when another station has one open, rebuilds none
// (`refused`). Then takes each of KND, KGR, LND, ART, AGR, MWS, TXT, AKO, APO and the sales table of `year` (four
// digits; empty: today's year), and of the e-invoice tables and the posting journal those the
// company has, exclusively in turn and only then rebuilds its index, packing the table first
// (APO's memo texts with it; the journal, which has no index, is only packed). Index files of
// other years stay. The rebuilt files are forced to the disk once, at the end. An error only when
// the run could not start (no session, a year that is not four digits); a table that could not be
// rebuilt is a value of the result. Closes every table of the session first.
base::Result<ReindexResult> runReindex(const Context& ctx, ReindexMeter& meter, std::string year = {});

// What to tell the user about the tables a run could not rebuild, in German; empty when it
// rebuilt every table. The dialog shows it, zentorctl prints it.
std::string reindexNotice(const ReindexResult& result);

}  // namespace zentor::logic
