// A file system that kills its process at the n-th call that changes something, as a power cut or
// a killed task would: for crash tests that run a step of the program in a rival process and
// look at what it leaves, once for every call in turn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbf/filesystem.h"

namespace zentor::testkit {

// Ends this process at once, without unwinding or flushing anything.
[[noreturn]] void killThisProcess();

// Passes everything to `base` and kills the process at call `killAt` (1-based; 0: never) among
// those that change something: opening (which may create), writing, cutting, syncing, removing,
// renaming, syncing a directory. A write it kills lands half, as a torn write would.
class KillingFileSystem final : public dbf::FileSystem {
 public:
  explicit KillingFileSystem(int killAt, dbf::FileSystem& base = dbf::FileSystem::defaultFileSystem())
      : base_(base), killAt_(killAt) {}

  dbf::Result<std::unique_ptr<dbf::File>> open(const std::string& path, const dbf::FileOpenOptions& opts) override;
  bool exists(const std::string& path) override { return base_.exists(path); }
  dbf::Status remove(const std::string& path) override;
  dbf::Status rename(const std::string& from, const std::string& to) override;
  dbf::Result<std::vector<std::string>> list(const std::string& dir) override { return base_.list(dir); }
  dbf::Status makeDirectory(const std::string& path) override;
  dbf::Status syncDirectory(const std::string& dir) override;

  // Counts one call; kills at the chosen one (a write given as `half` lands half first).
  void step(const void* half = nullptr, dbf::File* f = nullptr, uint64_t off = 0, size_t n = 0);
  // The calls counted so far.
  int calls() const { return calls_; }

 private:
  dbf::FileSystem& base_;
  int killAt_;
  int calls_ = 0;
};

}  // namespace zentor::testkit
