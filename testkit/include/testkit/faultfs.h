// File systems that inject faults under the engine's FileSystem seam: FaultFileSystem counts the
// writes through it and fails the n-th, SelectiveFaultFileSystem picks the files by name.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbf/filesystem.h"

namespace zentor::testkit {

// Wraps another file system (usually the real one).
//
// Writes are counted across every file opened through the wrapper. armWrite(n, kind) makes the
// n-th write from now fail: with an I/O error and nothing written, short (the first half of the
// bytes land, then an I/O error), or with a full disk (ENOSPC, nothing written). With `sticky`
// every later write fails the same way until disarm(); a sticky full disk still accepts writes
// that stay within the file's current size, as a real one does. refuseLocks(true) makes every byte-range
// lock attempt give Status::Locked.
class FaultFileSystem : public dbf::FileSystem {
 public:
  enum class Fault { kIoError, kShortWrite, kNoSpace };

  explicit FaultFileSystem(dbf::FileSystem& base = dbf::FileSystem::defaultFileSystem()) : base_(base) {}

  dbf::Result<std::unique_ptr<dbf::File>> open(const std::string& path, const dbf::FileOpenOptions& opts) override;
  bool exists(const std::string& path) override { return base_.exists(path); }
  dbf::Status remove(const std::string& path) override { return base_.remove(path); }
  dbf::Status rename(const std::string& from, const std::string& to) override { return base_.rename(from, to); }
  dbf::Result<std::vector<std::string>> list(const std::string& dir) override { return base_.list(dir); }
  dbf::Status makeDirectory(const std::string& path) override { return base_.makeDirectory(path); }

  void armWrite(int n, Fault kind, bool sticky = false);
  void disarm();
  void refuseLocks(bool on) { state_->refuseLocks = on; }
  // Writes attempted so far through the wrapper.
  int writes() const { return state_->writes; }

  struct State {
    std::atomic<int> writes{0};
    std::atomic<int> failAt{0};
    std::atomic<bool> sticky{false};
    std::atomic<int> kind{0};
    std::atomic<bool> refuseLocks{false};
  };

 private:
  dbf::FileSystem& base_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A file system that passes everything to the real one except what a test tells it to refuse:
// writes to files whose name contains `failWritesTo` (after `writesBeforeFailure` successful
// writes to them) report a full disk, and renames whose source name contains `failRenamesOf`
// fail. Writes to files whose name contains `loseWritesTo` at or beyond offset `loseFrom` are
// reported as done but never happen (a disk that lies). Reads of files whose name contains
// `failReadsOf` at or beyond offset `failReadsFrom` fail with an I/O error (a sector gone bad).
class SelectiveFaultFileSystem : public dbf::FileSystem {
 public:
  std::string failWritesTo;
  int writesBeforeFailure = 0;
  std::string failRenamesOf;
  std::string loseWritesTo;
  uint64_t loseFrom = 0;
  std::string failReadsOf;
  uint64_t failReadsFrom = 0;

  dbf::Result<std::unique_ptr<dbf::File>> open(const std::string& path, const dbf::FileOpenOptions& opts) override;
  bool exists(const std::string& path) override;
  dbf::Status remove(const std::string& path) override;
  dbf::Status rename(const std::string& from, const std::string& to) override;
  dbf::Result<std::vector<std::string>> list(const std::string& dir) override;
  dbf::Status makeDirectory(const std::string& path) override;

  int writesSeen = 0;
};

}  // namespace zentor::testkit
