// A scratch company for the order-logic tests: the data layer's scratch installation plus the
// company's settings file and a context with a settable "today".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dbf/table.h"
#include "logic/context.h"
#include "os/inifile.h"
#include "testkit/company/scratch_company.h"
#include "testkit/rival.h"

namespace zentor::logic::testing {

struct Company {
  Company();
  // A company whose files all go through `fs` (a test's fault-injecting file system).
  explicit Company(dbf::FileSystem& fs);
  testkit::ScratchCompany install;
  std::unique_ptr<os::INIFILE> ini;
  dbf::Date today = dbf::Date::fromYmd(2025, 3, 15);
  Context ctx;

  // What a rival started anew (testkit::startRival) needs to find this company: its first
  // kRivalArgs arguments, which it hands to Rival's constructor.
  std::vector<std::string> rivalArgs() const;
  static constexpr size_t kRivalArgs = 4;

  // A context for another workstation: its own session on the same directories.
  struct Rival {
    explicit Rival(const Company& c);
    // In a started rival, from the arguments rivalArgs() gave; "today" is the company's at the start.
    explicit Rival(const std::vector<std::string>& args);
    dbf::Session session;
    std::unique_ptr<os::INIFILE> ini;
    Context ctx;
  };
};

// Another workstation, a process of its own, holding the table file `path` open (shared) from
// construction until release() or destruction: what an open data window elsewhere does to a run
// that needs the table to itself.
class TableHeldElsewhere {
 public:
  explicit TableHeldElsewhere(const std::string& path);
  ~TableHeldElsewhere() { release(); }
  TableHeldElsewhere(const TableHeldElsewhere&) = delete;
  TableHeldElsewhere& operator=(const TableHeldElsewhere&) = delete;
  // Whether the other process has the table open.
  bool holding() const { return holding_; }
  // Lets the other process close the table and end; its exit status (0 when all went well).
  int release();

 private:
  testkit::Pipe opened_, done_;
  testkit::Rival rival_;
  bool holding_ = false;
  bool released_ = false;
  int status_ = 0;
};

// Another workstation, a process of its own (a named rival, so it runs under Wine too): locks
// record `recno` (0: appends one) of the table file `path` (its index file beside it kept up to date), stores the
// numbers and texts of `fields` and commits, or deletes the record when `deleteIt`; then ends.
// Its exit status: 0 when all of it was stored.
int changeElsewhere(const std::string& path, uint32_t recno,
                    const std::vector<std::pair<std::string, dbf::Value>>& fields, bool deleteIt = false);

// Appends one record to `t` with the given fields (name=value pairs as Values) and commits.
void addRecord(dbf::Table& t, const std::vector<std::pair<std::string, dbf::Value>>& fields);

}  // namespace zentor::logic::testing
