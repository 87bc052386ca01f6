/*
 * Wraps another file system's files to inject faults. FaultFileSystem counts every write across
 * its files in shared state. It makes one chosen write, and optionally every later one, fail as an
 * I/O error, a short write that lands half, or a full disk, and it can refuse all locks.
 * SelectiveFaultFileSystem picks files by a path fragment at open time. Writes to some of them
 * fail after a budget, writes to others are silently lost past an offset, reads of others fail
 * past an offset, and renames of matching paths fail.
 */
#include "testkit/faultfs.h"

namespace zentor::testkit {

namespace {

class FaultFile final : public dbf::File {
 public:
  FaultFile(std::unique_ptr<dbf::File> inner, std::shared_ptr<FaultFileSystem::State> state)
      : File(inner->path()), inner_(std::move(inner)), state_(std::move(state)) {}

  dbf::Status read(uint64_t off, void* buf, size_t n, size_t* got) override { return inner_->read(off, buf, n, got); }

  dbf::Status write(uint64_t off, const void* buf, size_t n) override {
    // Every write counts, whether it passes or fails. state_ is shared by every file this file
    // system opened, so the numbering runs across all of them.
    int no = ++state_->writes;
    int at = state_->failAt;
    // Only write number `at` fails, plus every later one when sticky. For example, armWrite(2)
    // after 5 writes sets failAt to 7, so write 6 passes and write 7 fails.
    if (at == 0 || (no < at) || (no > at && !state_->sticky)) return inner_->write(off, buf, n);
    // This leniency applies only to sticky writes after the armed one; the armed write itself
    // fails even when it lies inside the file.
    if (no > at && static_cast<FaultFileSystem::Fault>(state_->kind.load()) == FaultFileSystem::Fault::kNoSpace) {
      // A full disk still takes writes over bytes the file already has.
      uint64_t size = 0;
      if (inner_->size(&size).ok() && off + n <= size) return inner_->write(off, buf, n);
    }
    switch (static_cast<FaultFileSystem::Fault>(state_->kind.load())) {
      case FaultFileSystem::Fault::kIoError:
        return dbf::Status::IoError("cannot write " + path() + ": injected I/O error");
      case FaultFileSystem::Fault::kShortWrite:
        if (n > 1) inner_->write(off, buf, n / 2).ignoreError();  // half of it, whatever the disk says
        return dbf::Status::IoError("cannot write " + path() + ": injected short write");
      case FaultFileSystem::Fault::kNoSpace:
        return dbf::Status::NoSpace("cannot write " + path() + ": No space left on device (injected)");
    }
    return dbf::Status::IoError("unreachable");
  }

  dbf::Status size(uint64_t* out) override { return inner_->size(out); }
  dbf::Status truncate(uint64_t size) override { return inner_->truncate(size); }
  dbf::Status sync() override { return inner_->sync(); }

  dbf::Status lock(uint64_t off, uint64_t len, dbf::LockType type, bool wait) override {
    if (state_->refuseLocks) return dbf::Status::Locked(path() + ": lock refused (injected)");
    return inner_->lock(off, len, type, wait);
  }
  dbf::Status unlock(uint64_t off, uint64_t len) override { return inner_->unlock(off, len); }

 private:
  std::unique_ptr<dbf::File> inner_;
  std::shared_ptr<FaultFileSystem::State> state_;
};

}  // namespace

dbf::Result<std::unique_ptr<dbf::File>> FaultFileSystem::open(const std::string& path,
                                                              const dbf::FileOpenOptions& opts) {
  auto f = base_.open(path, opts);
  if (!f.ok()) return f.status();
  // The wrapper shares state_, so faults armed after the file was opened still hit it.
  return std::unique_ptr<dbf::File>(new FaultFile(std::move(*f), state_));
}

void FaultFileSystem::armWrite(int n, Fault kind, bool sticky) {
  state_->kind = static_cast<int>(kind);
  state_->sticky = sticky;
  // failAt is relative to the writes already done, so n = 1 means the next write.
  state_->failAt = state_->writes + n;
}

void FaultFileSystem::disarm() {
  state_->failAt = 0;
  state_->sticky = false;
}

namespace {

dbf::FileSystem& real() { return dbf::FileSystem::defaultFileSystem(); }

bool contains(const std::string& path, const std::string& part) {
  // An empty fragment matches no path, so an unset selector leaves every file untouched.
  return !part.empty() && path.find(part) != std::string::npos;
}

class SelectiveFaultFile : public dbf::File {
 public:
  SelectiveFaultFile(std::unique_ptr<dbf::File> inner, SelectiveFaultFileSystem& fs, bool faulty, bool lossy,
                     bool unreadable)
      : File(inner->path()),
        inner_(std::move(inner)),
        fs_(fs),
        faulty_(faulty),
        lossy_(lossy),
        unreadable_(unreadable) {}
  dbf::Status read(uint64_t off, void* buf, size_t n, size_t* got) override {
    // A read fails as soon as its range reaches past failReadsFrom, even when it starts before it.
    if (unreadable_ && off + n > fs_.failReadsFrom) return dbf::Status::IoError("injected: cannot read " + path());
    return inner_->read(off, buf, n, got);
  }
  dbf::Status write(uint64_t off, const void* buf, size_t n) override {
    // writesSeen counts only writes to files chosen for failure, shared across all of them. With
    // writesBeforeFailure 2, the first two such writes pass and every later one reports a full
    // disk.
    if (faulty_ && fs_.writesSeen++ >= fs_.writesBeforeFailure)
      return dbf::Status::NoSpace("injected: disk full writing " + path());
    // Bytes at or beyond loseFrom vanish while the call reports success. For example, loseFrom
    // 100, off 90 and n 20 writes 10 bytes and returns the inner write's status.
    if (lossy_ && off + n > fs_.loseFrom) {
      if (off >= fs_.loseFrom) return dbf::Status::OK();
      n = static_cast<size_t>(fs_.loseFrom - off);
    }
    return inner_->write(off, buf, n);
  }
  dbf::Status size(uint64_t* out) override { return inner_->size(out); }
  dbf::Status truncate(uint64_t size) override { return inner_->truncate(size); }
  dbf::Status sync() override { return inner_->sync(); }
  dbf::Status lock(uint64_t off, uint64_t len, dbf::LockType type, bool wait) override {
    return inner_->lock(off, len, type, wait);
  }
  dbf::Status unlock(uint64_t off, uint64_t len) override { return inner_->unlock(off, len); }

 private:
  std::unique_ptr<dbf::File> inner_;
  SelectiveFaultFileSystem& fs_;
  bool faulty_;
  bool lossy_;
  bool unreadable_;
};

}  // namespace

dbf::Result<std::unique_ptr<dbf::File>> SelectiveFaultFileSystem::open(const std::string& path,
                                                                       const dbf::FileOpenOptions& opts) {
  // Opens on the default file system. Each selector is matched once here, so a file keeps its role
  // for as long as it stays open.
  auto f = real().open(path, opts);
  if (!f.ok()) return f.status();
  return std::unique_ptr<dbf::File>(
      std::make_unique<SelectiveFaultFile>(std::move(f).value(), *this, contains(path, failWritesTo),
                                           contains(path, loseWritesTo), contains(path, failReadsOf)));
}

bool SelectiveFaultFileSystem::exists(const std::string& path) { return real().exists(path); }
dbf::Status SelectiveFaultFileSystem::remove(const std::string& path) { return real().remove(path); }
dbf::Status SelectiveFaultFileSystem::rename(const std::string& from, const std::string& to) {
  // Only the source path is matched against failRenamesOf; the target is never checked.
  if (contains(from, failRenamesOf)) return dbf::Status::IoError("injected: cannot rename " + from);
  return real().rename(from, to);
}
dbf::Result<std::vector<std::string>> SelectiveFaultFileSystem::list(const std::string& dir) {
  return real().list(dir);
}
dbf::Status SelectiveFaultFileSystem::makeDirectory(const std::string& path) { return real().makeDirectory(path); }

}  // namespace zentor::testkit
