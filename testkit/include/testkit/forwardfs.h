// A file system that hands every call to another (usually the real one), for tests that watch or
// hook a few calls: derive, override the file system's or the file's calls of interest, and let
// the rest pass.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dbf/filesystem.h"

namespace zentor::testkit {

class ForwardingFile : public dbf::File {
 public:
  explicit ForwardingFile(std::unique_ptr<dbf::File> f) : dbf::File(f->path()), f_(std::move(f)) {}
  dbf::Status read(uint64_t off, void* buf, size_t n, size_t* got) override { return f_->read(off, buf, n, got); }
  dbf::Status write(uint64_t off, const void* buf, size_t n) override { return f_->write(off, buf, n); }
  dbf::Status size(uint64_t* out) override { return f_->size(out); }
  dbf::Status truncate(uint64_t size) override { return f_->truncate(size); }
  dbf::Status sync() override { return f_->sync(); }
  dbf::Status lock(uint64_t off, uint64_t len, dbf::LockType type, bool wait) override {
    return f_->lock(off, len, type, wait);
  }
  dbf::Status unlock(uint64_t off, uint64_t len) override { return f_->unlock(off, len); }

 private:
  std::unique_ptr<dbf::File> f_;
};

class ForwardingFileSystem : public dbf::FileSystem {
 public:
  explicit ForwardingFileSystem(dbf::FileSystem& base = dbf::FileSystem::defaultFileSystem()) : base_(base) {}
  // Opens through the base and wraps the file with wrap().
  dbf::Result<std::unique_ptr<dbf::File>> open(const std::string& path, const dbf::FileOpenOptions& opts) override {
    auto f = base_.open(path, opts);
    if (!f.ok()) return f.status();
    return wrap(std::move(*f));
  }
  bool exists(const std::string& path) override { return base_.exists(path); }
  dbf::Status remove(const std::string& path) override { return base_.remove(path); }
  dbf::Status rename(const std::string& from, const std::string& to) override { return base_.rename(from, to); }
  dbf::Result<std::vector<std::string>> list(const std::string& dir) override { return base_.list(dir); }
  dbf::Status makeDirectory(const std::string& path) override { return base_.makeDirectory(path); }

 protected:
  // The file a test's calls go through; the opened file as it is unless overridden.
  virtual std::unique_ptr<dbf::File> wrap(std::unique_ptr<dbf::File> f) { return f; }

 private:
  dbf::FileSystem& base_;
};

}  // namespace zentor::testkit
