// Engine-wide settings and the registry of open tables of one program run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dbf/expr.h"
#include "dbf/filesystem.h"

namespace zentor::dbf {

class Table;

class Session {
 public:
  explicit Session(FileSystem& fs = FileSystem::defaultFileSystem());
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  FileSystem& fs() const { return *fs_; }

  // A file named without a directory is looked for in the default directory first, then in the
  // directories of the search path, in order. Directories may or may not end in '/'.
  void setDefaultDirectory(std::string dir) { defaultDir_ = std::move(dir); }
  const std::string& defaultDirectory() const { return defaultDir_; }
  void setSearchPath(std::vector<std::string> dirs) { searchPath_ = std::move(dirs); }
  const std::vector<std::string>& searchPath() const { return searchPath_; }
  // The existing file for `name` by the rule above; a name with a directory is returned as it is
  // when it exists. Empty when nothing is found.
  std::string findFile(const std::string& name) const;
  // Where a new file of that name goes: a name with a directory as it is, else the default directory.
  std::string pathForNewFile(const std::string& name) const;

  // SET DELETED: deleted records are invisible to navigation and seeks while true.
  bool deletedHidden() const { return deletedHidden_; }
  void setDeletedHidden(bool on) { deletedHidden_ = on; }
  // SET SOFTSEEK: the default of Table::seek.
  bool softSeek() const { return softSeek_; }
  void setSoftSeek(bool on) { softSeek_ = on; }
  // Whether commit() forces the data to stable storage (fdatasync) besides writing it.
  bool syncOnCommit() const { return syncOnCommit_; }
  void setSyncOnCommit(bool on) { syncOnCommit_ = on; }

  // A bulk run (a conversion, an import, demo data, rebuilding a table record by record): while
  // one is on, commit() forces nothing to stable storage, and endBulk() forces every table
  // committed to during the run, once; a table closed before that is forced as it closes. One
  // sync per run instead of one per record; single commits outside a run keep syncOnCommit.
  // Runs nest, and only the outermost end syncs. Prefer BulkRun, which cannot forget the end.
  void beginBulk() { ++bulk_; }
  Status endBulk();
  bool inBulk() const { return bulk_ > 0; }

  // Whether a record's bytes go through the index journal together with its key changes, and a
  // new record stays marked deleted on disk until its first write: a writer killed at any moment
  // then leaves no record out of step with its keys and no blank record behind. On by default.
  bool journalRecords() const { return journalRecords_; }
  void setJournalRecords(bool on) { journalRecords_ = on; }

  const ExprSettings& exprSettings() const { return exprSettings_; }
  void setExprSettings(ExprSettings s) { exprSettings_ = s; }

  // Closes every table still open in this session (CLOSE ALL).
  void closeAll();
  // Open tables, for closeAll and diagnostics. Tables register themselves.
  const std::vector<Table*>& openTables() const { return open_; }

 private:
  friend class Table;
  void registerTable(Table* t);
  void unregisterTable(Table* t);
  // commit() inside a bulk run: t is forced at the run's end (or when it closes).
  void syncLater(Table* t);
  bool takeSyncLater(Table* t);

  FileSystem* fs_;
  std::string defaultDir_;
  std::vector<std::string> searchPath_;
  bool deletedHidden_ = true;
  bool softSeek_ = true;
  bool syncOnCommit_ = true;
  bool journalRecords_ = true;
  ExprSettings exprSettings_;
  std::vector<Table*> open_;
  int bulk_ = 0;
  std::vector<Table*> syncLater_;
};

// The bulk run of a scope: begun when made, ended (with its syncs) by finish() or, should the
// scope be left early, by the destructor, which can only drop a sync failure.
class BulkRun {
 public:
  explicit BulkRun(Session& s) : s_(&s) { s.beginBulk(); }
  ~BulkRun() {
    if (s_) s_->endBulk().ignoreError();
  }
  BulkRun(const BulkRun&) = delete;
  BulkRun& operator=(const BulkRun&) = delete;
  Status finish() {
    Session* s = s_;
    s_ = nullptr;
    return s ? s->endBulk() : Status::OK();
  }

 private:
  Session* s_;
};

}  // namespace zentor::dbf
