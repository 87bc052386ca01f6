/*
 * Finds table files by name and tracks the tables open in a session, along with those whose sync a
 * bulk run has put off. A name with a directory part is looked up only there. A bare name is tried
 * in the default directory, then in each search directory in order, and each place accepts the
 * name as given or its all-upper or all-lower spelling. Tables add and remove themselves through
 * registerTable and unregisterTable. endBulk, called once per begun bulk run, syncs the deferred
 * tables when the outermost run ends.
 */
#include "dbf/session.h"

#include <algorithm>
#include <cctype>

#include "base/strings.h"
#include "dbf/table.h"

namespace zentor::dbf {
namespace {

size_t nameStart(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  char last = dir.back();
  if (last == '/' || last == '\\') return dir + name;
  return dir + "/" + name;
}

// Files copied from Windows arrive in any case; the name as given wins, then the upper-case and
// the lower-case spelling of the file name part.
std::string findVariant(FileSystem& fs, const std::string& path) {
  if (fs.exists(path)) return path;
  size_t start = nameStart(path);
  const std::string dir = path.substr(0, start);
  const std::string upper = dir + base::upperAscii(std::string_view(path).substr(start));
  const std::string lower = dir + base::lowerAscii(std::string_view(path).substr(start));
  // A spelling equal to the given path was already checked above and is skipped; an empty result
  // means no spelling exists.
  if (upper != path && fs.exists(upper)) return upper;
  if (lower != path && fs.exists(lower)) return lower;
  return {};
}

}  // namespace

Session::Session(FileSystem& fs) : fs_(&fs) {}

Session::~Session() { closeAll(); }

std::string Session::findFile(const std::string& name) const {
  if (name.empty()) return {};
  if (nameStart(name) != 0) return findVariant(*fs_, name);
  std::string found = findVariant(*fs_, joinPath(defaultDir_, name));
  if (!found.empty()) return found;
  for (const std::string& dir : searchPath_) {
    found = findVariant(*fs_, joinPath(dir, name));
    if (!found.empty()) return found;
  }
  return {};
}

std::string Session::pathForNewFile(const std::string& name) const {
  if (nameStart(name) != 0) return name;
  return joinPath(defaultDir_, name);
}

void Session::closeAll() {
  // close() unregisters, so work on a copy.
  std::vector<Table*> tables = open_;
  for (Table* t : tables) t->close().ignoreError();  // closing everything: nobody is left to tell
  open_.clear();
}

void Session::registerTable(Table* t) {
  // Registering the same table twice keeps one entry, so closeAll closes each table once.
  if (std::find(open_.begin(), open_.end(), t) == open_.end()) open_.push_back(t);
}

void Session::unregisterTable(Table* t) { open_.erase(std::remove(open_.begin(), open_.end(), t), open_.end()); }

void Session::syncLater(Table* t) {
  if (std::find(syncLater_.begin(), syncLater_.end(), t) == syncLater_.end()) syncLater_.push_back(t);
}

bool Session::takeSyncLater(Table* t) {
  auto it = std::find(syncLater_.begin(), syncLater_.end(), t);
  if (it == syncLater_.end()) return false;
  syncLater_.erase(it);
  return true;
}

Status Session::endBulk() {
  // An end without a matching begin is ignored; only the end that brings the depth to zero syncs
  // anything.
  if (bulk_ == 0) return Status::OK();
  if (--bulk_ > 0) return Status::OK();
  Status result;
  std::vector<Table*> tables;
  // Swapped out, so the pending list is empty whatever the syncs do; every table is synced even
  // after a failure, and the first error is what the caller sees.
  tables.swap(syncLater_);
  for (Table* t : tables) {
    Status st = t->sync();
    if (result.ok() && !st.ok()) result = st;
  }
  return result;
}

}  // namespace zentor::dbf
