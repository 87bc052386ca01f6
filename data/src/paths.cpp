/*
 * Path helpers on '/'-separated names that locate table files and their companion files, matching
 * a name exactly first and then ignoring case. A name with a directory is looked for only there;
 * otherwise the session's default directory is tried, then its search path in order.
 */
#include "paths.h"

#include <algorithm>
#include <cctype>

#include "base/strings.h"

namespace zentor::data::detail {
namespace {

bool hasDirectory(const std::string& name) { return name.find('/') != std::string::npos; }

}  // namespace

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + '/' + name;
}

std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // Keeps the trailing slash, so "a/b.DBF" gives "a/" and a bare name gives an empty string.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string withoutExtension(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "d.x/tab" stays whole.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string findInDirectory(dbf::FileSystem& fs, const std::string& dir, const std::string& name) {
  std::string exact = joinPath(dir, name);
  if (fs.exists(exact)) return exact;
  // An empty directory is listed as "." but joined as empty, so the result stays relative.
  auto entries = fs.list(dir.empty() ? std::string(".") : dir);
  if (!entries.ok()) return {};
  for (const std::string& e : entries.value())
    if (base::equalsIgnoringCase(e, name)) return joinPath(dir, e);
  return {};
}

std::string resolveFile(dbf::Session& s, const std::string& name) {
  if (hasDirectory(name)) {
    size_t slash = name.rfind('/');
    return findInDirectory(s.fs(), name.substr(0, slash + 1), name.substr(slash + 1));
  }
  std::string hit = findInDirectory(s.fs(), s.defaultDirectory(), name);
  for (size_t i = 0; hit.empty() && i < s.searchPath().size(); ++i)
    hit = findInDirectory(s.fs(), s.searchPath()[i], name);
  return hit;
}

std::string siblingFile(dbf::FileSystem& fs, const std::string& path, const std::string& ext) {
  std::string stem = withoutExtension(path);
  size_t slash = stem.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : stem.substr(0, slash + 1);
  // E.g. "d/APO.DBF" with ".CDX" looks for "APO.CDX" in "d/", ignoring case.
  return findInDirectory(fs, dir, stem.substr(dir.size()) + ext);
}

std::string withDbfExtension(const std::string& name) {
  size_t slash = name.rfind('/');
  size_t dot = name.rfind('.');
  // Any extension is kept as given; only a name without one gets .DBF.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return name;
  return name + ".DBF";
}

}  // namespace zentor::data::detail
