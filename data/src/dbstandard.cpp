#include "data/dbstandard.h"

#include "paths.h"

namespace zentor::data {

DBSTANDARD::DBSTANDARD(dbf::Session& session, const std::string& name, bool shared, bool readOnly) {
  openTable(session, name, shared, readOnly);
}

DBSTANDARD::~DBSTANDARD() { close().ignoreError(); }

void DBSTANDARD::openTable(dbf::Session& session, const std::string& name, bool shared, bool readOnly) {
  table_.reset();
  indexStatus_ = dbf::Status::OK();
  std::string file = detail::withDbfExtension(name);
  std::string path = detail::resolveFile(session, file);
  if (path.empty()) {
    status_ = dbf::Status::NotFound("table file " + file + " not found");
    return;
  }
  auto opened = dbf::Table::open(session, path, dbf::OpenOptions{shared, readOnly});
  if (!opened.ok()) {
    status_ = opened.status();
    return;
  }
  table_ = std::move(opened).value();
  status_ = dbf::Status::OK();
  std::string cdx = detail::siblingFile(session.fs(), table_->path(), ".CDX");
  if (!cdx.empty()) indexStatus_ = table_->attachIndex(cdx);
}

bool DBSTANDARD::lock() {
  lockStatus_ = table_ ? table_->tryLock() : status_;
  return lockStatus_.ok();
}

dbf::Status DBSTANDARD::close() {
  if (!table_) return dbf::Status::OK();
  dbf::Status s = table_->close();
  table_.reset();
  status_ = dbf::Status::NotFound("table object closed");
  return s;
}

bool DBSTANDARD::APPENDRECYCLE() {
  if (!ok()) return false;
  dbf::Table& t = *table_;
  dbf::Session& session = t.session();
  const bool wasHidden = session.deletedHidden();
  session.setDeletedHidden(false);

  // The search runs on a handle of its own so that it neither moves this object nor disturbs its
  // order, filter or locks. It fails when this object holds the table exclusively; then nobody
  // else appends either and a plain append is right.
  uint32_t candidate = 0;
  {
    auto probe = dbf::Table::open(session, t.path(), dbf::OpenOptions{true, true});
    if (probe.ok()) {
      dbf::Table& p = *probe.value();
      p.setFilter([](const dbf::Table& r) { return r.deleted(); }, "deleted()");
      if (p.goTop().ok() && !p.eof() && p.deleted()) candidate = p.recno();
      p.close().ignoreError();  // only read
    }
  }

  t.suspendNotify();
  bool success = false;
  if (candidate > 0 && t.go(candidate).ok() && t.deleted() && t.lock()) {
    // Another workstation may have reused the record between the search and the lock: only the
    // state read under the lock counts.
    if (t.skip(0).ok() && t.deleted()) {
      // The live mark goes to the disk with the caller's values in one write: recalled at once, a
      // process killed before its values were written would leave the old record alive again
      // (an old journal entry, a deleted customer). Rivals are kept off by the lock meanwhile,
      // and a record never written stays deleted for the next one to take.
      success = t.recall().ok();
    }
  }
  if (!success) success = t.append().ok();
  session.setDeletedHidden(wasHidden);
  t.resumeNotify();
  return success;
}

}  // namespace zentor::data
