/*
 * Implements the killing file system. Each mutating call, on the file system or on a file it
 * opened, goes through step(). step() counts the call and ends the process at the chosen count,
 * first writing half of a write's data.
 */
#include "testkit/killfs.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace zentor::testkit {

void killThisProcess() {
#if defined(_WIN32)
  ::TerminateProcess(::GetCurrentProcess(), 137);  // what testkit::join reads as killed
  // This waits until termination takes effect, so the function never returns, as [[noreturn]]
  // requires; the POSIX branch does the same with pause().
  for (;;) ::Sleep(INFINITE);
#else
  ::kill(::getpid(), SIGKILL);
  for (;;) ::pause();
#endif
}

namespace {

class KillingFile final : public dbf::File {
 public:
  KillingFile(KillingFileSystem& fs, std::unique_ptr<dbf::File> f) : File(f->path()), fs_(fs), f_(std::move(f)) {}
  dbf::Status read(uint64_t off, void* buf, size_t n, size_t* got) override { return f_->read(off, buf, n, got); }
  dbf::Status write(uint64_t off, const void* buf, size_t n) override {
    // step() runs before the real write, so a killed call lands only its first half.
    fs_.step(buf, f_.get(), off, n);
    return f_->write(off, buf, n);
  }
  dbf::Status size(uint64_t* out) override { return f_->size(out); }
  dbf::Status truncate(uint64_t size) override {
    fs_.step();
    return f_->truncate(size);
  }
  dbf::Status sync() override {
    fs_.step();
    return f_->sync();
  }
  dbf::Status lock(uint64_t off, uint64_t len, dbf::LockType type, bool wait) override {
    return f_->lock(off, len, type, wait);
  }
  dbf::Status unlock(uint64_t off, uint64_t len) override { return f_->unlock(off, len); }

 private:
  KillingFileSystem& fs_;
  std::unique_ptr<dbf::File> f_;
};

}  // namespace

void KillingFileSystem::step(const void* half, dbf::File* f, uint64_t off, size_t n) {
  // calls_ is at least 1 after the increment, so killAt 0 never matches. For example, with killAt
  // 3 and the calls open, write, write, the second write is call 3: half its bytes land and the
  // process dies.
  if (++calls_ != killAt_) return;
  // A one-byte write lands nothing before the kill.
  if (half && f && n > 1) f->write(off, half, n / 2).ignoreError();
  killThisProcess();
}

dbf::Result<std::unique_ptr<dbf::File>> KillingFileSystem::open(const std::string& path,
                                                                const dbf::FileOpenOptions& opts) {
  // The call is counted before opening, so a kill here leaves no file created.
  step();
  auto f = base_.open(path, opts);
  if (!f.ok()) return f.status();
  return std::unique_ptr<dbf::File>(new KillingFile(*this, std::move(*f)));
}

dbf::Status KillingFileSystem::remove(const std::string& path) {
  step();
  return base_.remove(path);
}

dbf::Status KillingFileSystem::rename(const std::string& from, const std::string& to) {
  step();
  return base_.rename(from, to);
}

dbf::Status KillingFileSystem::makeDirectory(const std::string& path) {
  step();
  return base_.makeDirectory(path);
}

dbf::Status KillingFileSystem::syncDirectory(const std::string& dir) {
  step();
  return base_.syncDirectory(dir);
}

}  // namespace zentor::testkit
