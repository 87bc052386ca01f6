/*
 * Implements MemFileSystem. One shared State behind a single mutex holds a map from paths to
 * Nodes, and each Node holds a file's bytes, byte-range locks and share counters. Each MemFile
 * handle keeps shared pointers to the State and to its Node, so a handle survives removal or
 * renaming and keeps working on the same Node. Writes are counted in the State for fault
 * injection. Lock waiters sleep on the State's condition variable, which is notified by every lock
 * release, handle close and change to lock refusal.
 */
#include "testkit/memfs.h"

#include <algorithm>
#include <cstring>

namespace zentor::testkit {

using dbf::File;
using dbf::FileOpenOptions;
using dbf::LockType;
using dbf::Result;
using dbf::Status;

namespace {

// Ranges are half-open: [0,10) and [10,20) do not overlap, and a zero-length range overlaps
// nothing.
bool overlaps(uint64_t a, uint64_t alen, uint64_t b, uint64_t blen) { return a < b + blen && b < a + alen; }

class MemFile : public File {
 public:
  MemFile(std::string path, std::shared_ptr<MemFileSystem::State> st, std::shared_ptr<MemFileSystem::Node> node,
          bool readOnly, FileOpenOptions::Share share)
      : File(std::move(path)), st_(std::move(st)), node_(std::move(node)), readOnly_(readOnly), share_(share) {}

  ~MemFile() override {
    std::lock_guard<std::mutex> g(st_->mu);
    auto& locks = node_->locks;
    // Closing drops every lock this handle holds and returns its share slot; the notify wakes
    // waiters so they can retry.
    locks.erase(std::remove_if(locks.begin(), locks.end(), [&](const auto& l) { return l.owner == this; }),
                locks.end());
    if (share_ == FileOpenOptions::Share::kShared) --node_->sharedOpens;
    if (share_ == FileOpenOptions::Share::kExclusive) node_->exclusiveOpen = false;
    st_->cv.notify_all();
  }

  Status read(uint64_t off, void* buf, size_t n, size_t* got) override {
    std::lock_guard<std::mutex> g(st_->mu);
    const auto& b = node_->bytes;
    // Reads past the end are short, not errors: with 10 bytes, off 8 and n 5 give got 2, and an
    // off at or past the end gives 0.
    size_t avail = off >= b.size() ? 0 : std::min<uint64_t>(n, b.size() - off);
    if (avail) std::memcpy(buf, b.data() + off, avail);
    *got = avail;
    return Status::OK();
  }

  Status write(uint64_t off, const void* buf, size_t n) override {
    std::lock_guard<std::mutex> g(st_->mu);
    if (readOnly_) return Status::ReadOnly(path() + ": opened read-only");
    // A write refused as read-only is not counted; every other write is, whether it fails or not.
    int no = ++st_->writes;
    bool fail = st_->failAt != 0 && (no == st_->failAt || (st_->failSticky && no > st_->failAt));
    size_t n2 = n;
    if (fail) {
      if (st_->failKind == MemFileSystem::Fault::kIoError) return Status::IoError(path() + ": injected write error");
      if (st_->failKind == MemFileSystem::Fault::kNoSpace) return Status::NoSpace(path() + ": injected disk full");
      // A short write lands the first half and still reports an I/O error.
      n2 = n / 2;
    }
    auto& b = node_->bytes;
    // Writing past the end grows the file and zero-fills any gap between the old end and off.
    if (off + n2 > b.size()) b.resize(off + n2);
    if (n2) std::memcpy(b.data() + off, buf, n2);
    if (fail) return Status::IoError(path() + ": injected short write");
    return Status::OK();
  }

  Status size(uint64_t* out) override {
    std::lock_guard<std::mutex> g(st_->mu);
    *out = node_->bytes.size();
    return Status::OK();
  }

  Status truncate(uint64_t size) override {
    std::lock_guard<std::mutex> g(st_->mu);
    if (readOnly_) return Status::ReadOnly(path() + ": opened read-only");
    node_->bytes.resize(size);
    return Status::OK();
  }

  Status sync() override { return Status::OK(); }

  Status lock(uint64_t off, uint64_t len, LockType type, bool wait) override {
    std::unique_lock<std::mutex> g(st_->mu);
    auto conflicting = [&] {
      for (const auto& l : node_->locks) {
        if (l.owner == this || !overlaps(off, len, l.off, l.len)) continue;
        // Only another handle's overlapping lock conflicts, and only when either of the two locks
        // is exclusive.
        if (type == LockType::kExclusive || l.type == LockType::kExclusive) return true;
      }
      return false;
    };
    for (;;) {
      // This is checked again after each wake, so turning refusal on also fails locks that are
      // already waiting.
      if (st_->refuseLocks) return Status::Locked(path() + ": lock refused (injected)");
      if (!conflicting()) break;
      if (!wait) return Status::Locked(path() + ": byte range held by another handle");
      st_->cv.wait(g);
    }
    // Any own lock touching the new range is dropped first. For example, holding [0,100) and then
    // locking [50,60) leaves only [50,60).
    dropOwn(off, len);
    node_->locks.push_back({this, off, len, type});
    return Status::OK();
  }

  Status unlock(uint64_t off, uint64_t len) override {
    std::lock_guard<std::mutex> g(st_->mu);
    dropOwn(off, len);
    st_->cv.notify_all();
    return Status::OK();
  }

 private:
  // Own locks are whole units: touching any part of one replaces or drops all of it.
  void dropOwn(uint64_t off, uint64_t len) {
    auto& locks = node_->locks;
    locks.erase(std::remove_if(locks.begin(), locks.end(),
                               [&](const auto& l) { return l.owner == this && overlaps(off, len, l.off, l.len); }),
                locks.end());
    st_->cv.notify_all();
  }

  std::shared_ptr<MemFileSystem::State> st_;
  std::shared_ptr<MemFileSystem::Node> node_;
  bool readOnly_;
  FileOpenOptions::Share share_;
};

std::string parentOf(const std::string& path) {
  auto p = path.find_last_of('/');
  return p == std::string::npos ? std::string() : path.substr(0, p);
}

}  // namespace

Result<std::unique_ptr<File>> MemFileSystem::open(const std::string& path, const FileOpenOptions& opts) {
  std::lock_guard<std::mutex> g(state_->mu);
  auto it = state_->files.find(path);
  if (it == state_->files.end()) {
    // A missing file is created only when create is requested and the open is not read-only;
    // otherwise the result is NotFound.
    if (!opts.create || opts.readOnly) return Status::NotFound(path + ": no such file");
    it = state_->files.emplace(path, std::make_shared<Node>()).first;
  }
  auto node = it->second;
  using Share = FileOpenOptions::Share;
  // A shared open is refused only by an exclusive holder, and an exclusive open by any holder. A
  // share mode other than these two is neither checked nor counted.
  if (opts.share == Share::kShared && node->exclusiveOpen)
    return Status::Locked(path + ": opened exclusively by another handle");
  if (opts.share == Share::kExclusive && (node->exclusiveOpen || node->sharedOpens > 0))
    return Status::Locked(path + ": in use by another handle");
  if (opts.share == Share::kShared) ++node->sharedOpens;
  if (opts.share == Share::kExclusive) node->exclusiveOpen = true;
  // Truncation happens only when create is also requested.
  if (opts.create && opts.truncate && !opts.readOnly) node->bytes.clear();
  return std::unique_ptr<File>(new MemFile(path, state_, node, opts.readOnly, opts.share));
}

bool MemFileSystem::exists(const std::string& path) {
  std::lock_guard<std::mutex> g(state_->mu);
  return state_->files.count(path) > 0 ||
         std::find(state_->dirs.begin(), state_->dirs.end(), path) != state_->dirs.end();
}

Status MemFileSystem::remove(const std::string& path) {
  std::lock_guard<std::mutex> g(state_->mu);
  // Open handles keep the erased Node, so their later writes no longer show under this path.
  if (!state_->files.erase(path)) return Status::NotFound(path + ": no such file");
  return Status::OK();
}

Status MemFileSystem::rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> g(state_->mu);
  auto it = state_->files.find(from);
  if (it == state_->files.end()) return Status::NotFound(from + ": no such file");
  auto node = it->second;
  state_->files.erase(it);
  // An existing target is replaced. The Node moves unchanged, so open handles follow the file to
  // its new name.
  state_->files[to] = node;
  return Status::OK();
}

Result<std::vector<std::string>> MemFileSystem::list(const std::string& dir) {
  std::lock_guard<std::mutex> g(state_->mu);
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  std::vector<std::string> out;
  for (const auto& [p, n] : state_->files)
    if (parentOf(p) == d) out.push_back(p.substr(p.find_last_of('/') + 1));
  return out;
}

Status MemFileSystem::makeDirectory(const std::string& path) {
  std::lock_guard<std::mutex> g(state_->mu);
  // Calling this twice has no further effect, and no parent directory needs to exist.
  if (std::find(state_->dirs.begin(), state_->dirs.end(), path) == state_->dirs.end()) state_->dirs.push_back(path);
  return Status::OK();
}

void MemFileSystem::failWrite(int n, Fault kind, bool sticky) {
  std::lock_guard<std::mutex> g(state_->mu);
  // The count is relative to the writes so far: after 4 writes, n = 1 makes write 5 fail.
  state_->failAt = state_->writes + n;
  state_->failKind = kind;
  state_->failSticky = sticky;
}

void MemFileSystem::clearFaults() {
  std::lock_guard<std::mutex> g(state_->mu);
  // failKind is left as it was; with failAt at 0 no write fails.
  state_->failAt = 0;
  state_->failSticky = false;
}

void MemFileSystem::refuseLocks(bool refuse) {
  std::lock_guard<std::mutex> g(state_->mu);
  state_->refuseLocks = refuse;
  // This wakes waiting lockers so they see the new setting.
  state_->cv.notify_all();
}

int MemFileSystem::writeCount() const {
  std::lock_guard<std::mutex> g(state_->mu);
  return state_->writes;
}

std::vector<uint8_t> MemFileSystem::contents(const std::string& path) const {
  std::lock_guard<std::mutex> g(state_->mu);
  auto it = state_->files.find(path);
  return it == state_->files.end() ? std::vector<uint8_t>() : it->second->bytes;
}

void MemFileSystem::setContents(const std::string& path, std::vector<uint8_t> bytes) {
  std::lock_guard<std::mutex> g(state_->mu);
  auto& node = state_->files[path];
  // Creates the file when it is missing; an existing Node keeps its locks and share counters.
  if (!node) node = std::make_shared<Node>();
  node->bytes = std::move(bytes);
}

}  // namespace zentor::testkit
