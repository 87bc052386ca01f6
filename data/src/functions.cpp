/*
 * Helpers for the data layer that wait for record locks, count records, find files by name
 * ignoring case, list sales years and split or test strings. None keeps state between calls, and
 * the table opened for counting is closed before return.
 */
#include "data/functions.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "base/strings.h"
#include "data/dbstandard.h"
#include "paths.h"

namespace zentor::data {

bool WAIT4LOCK(dbf::Table& t, const std::function<void()>& pendingEvents, const std::function<bool()>& cancel,
               dbf::Status* error) {
  // A closed table or one past its last record has nothing to lock.
  if (!t.isOpen() || t.eof()) return false;
  for (;;) {
    const dbf::Status s = t.tryLock();
    if (s.ok()) return true;
    // Only another station's lock is worth waiting for; a disk that refuses the pending write
    // would refuse it for ever.
    if (!s.isLocked()) {
      if (error) *error = s;
      return false;
    }
    // Cancel is asked before each retry, so a lock held elsewhere can be given up; events run
    // between the 1 ms waits.
    if (cancel && cancel()) return false;
    if (pendingEvents) pendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool WAIT4LOCK(DBSTANDARD& t, const std::function<void()>& pendingEvents, const std::function<bool()>& cancel,
               dbf::Status* error) {
  return t.ok() && WAIT4LOCK(t.table(), pendingEvents, cancel, error);
}

base::Result<uint32_t> GETRECCOUNT(const Env& env, const std::string& name) {
  if (!env.session) return base::Status::InvalidArgument("no table session to count " + name);
  std::string path = detail::resolveFile(*env.session, detail::withDbfExtension(name));
  // A table file that cannot be found counts as zero records, not as an error.
  if (path.empty()) return 0u;
  auto t = dbf::Table::open(*env.session, path, dbf::OpenOptions{true, true});
  if (!t.ok()) return t.status();
  uint32_t n = t.value()->recCount();
  t.value()->close().ignoreError();  // only read
  return n;
}

std::string findFileIn(dbf::FileSystem& fs, const std::string& dir, const std::string& name) {
  // The exact name is tried first, which spares the listing when the case already matches; dir is
  // prefixed directly, so it must end in its separator.
  if (fs.exists(dir + name)) return dir + name;
  auto entries = fs.list(dir);
  if (!entries.ok()) return {};
  const std::string wanted = base::upperAscii(name);
  for (const auto& e : entries.value())
    if (base::upperAscii(e) == wanted) return dir + e;
  return {};
}

std::vector<std::string> GETUMSARR(const Env& env) {
  std::vector<std::string> years;
  if (!env.session) return years;
  auto entries = env.session->fs().list(env.dataDir);
  if (!entries.ok()) return years;
  for (const std::string& e : entries.value()) {
    // Only names of the form UMS, four characters, .DBF fit the 3 + 4 + 4 = 11 characters; those
    // four are taken as they stand.
    if (e.size() != 11) continue;
    const std::string upper = base::upperAscii(e);
    if (upper.compare(0, 3, "UMS") == 0 && upper.compare(7, 4, ".DBF") == 0) years.push_back(e.substr(3, 4));
  }
  return years;
}

std::string TOKEN(std::string_view text, int n, char delimiter) {
  if (n < 1) return {};
  // TOKEN("a;b;c", 2, ';') counts 3 fields, drops "a;" once and returns "b"; any n above the field
  // count gives an empty string.
  const auto fields = std::count(text.begin(), text.end(), delimiter) + 1;
  if (fields < n) return {};
  for (int i = 1; i < n; ++i) text.remove_prefix(text.find(delimiter) + 1);
  return std::string(text.substr(0, text.find(delimiter)));
}

std::vector<std::string> STRING2ARRAY(std::string_view text, std::string_view delimiter) {
  std::vector<std::string> fields;
  if (!delimiter.empty()) {
    for (size_t at = text.find(delimiter); at != std::string_view::npos; at = text.find(delimiter)) {
      fields.emplace_back(text.substr(0, at));
      text.remove_prefix(at + delimiter.size());
    }
  }
  // The rest after the last delimiter becomes a field only if it holds a non-blank character, so
  // "a,b, " gives two fields.
  if (text.find_first_not_of(' ') != std::string_view::npos) fields.emplace_back(text);
  return fields;
}

bool CHKLOGIC(std::string_view text) {
  if (text.size() != 3) return false;
  return text[0] == '.' && std::toupper(static_cast<unsigned char>(text[1])) == 'T' && text[2] == '.';
}

}  // namespace zentor::data
