#include "logic/backup.h"

#include <map>
#include <memory>
#include <set>

#include "base/strings.h"
#include "data/catalogue.h"
#include "data/functions.h"
#include "dbf/table.h"
#include "os/files.h"

namespace zentor::logic {
namespace {

std::string withSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/x/FIRMA01/" -> "FIRMA01"; the root gives "root" so that every copy has a folder.
std::string lastComponent(const std::string& dir) {
  std::string d = dir;
  while (!d.empty() && d.back() == '/') d.pop_back();
  std::string name = nameOf(d);
  return name.empty() ? std::string("root") : name;
}

bool hasExtension(const std::string& name, const char* ext) {
  const std::string upper = base::upperAscii(name);
  const std::string e = ext;
  return upper.size() > e.size() && upper.compare(upper.size() - e.size(), e.size(), e) == 0;
}

base::Result<uint64_t> fileSize(dbf::FileSystem& fs, const std::string& path) {
  auto f = fs.open(path, dbf::FileOpenOptions{true, false, false, dbf::FileOpenOptions::Share::kNone});
  if (!f.ok()) return f.status();
  uint64_t size = 0;
  if (base::Status st = f.value()->size(&size); !st.ok()) return st;
  return size;
}

// Copies `from` to `to` (created or emptied) and forces the copy to the disk.
base::Status copyFile(dbf::FileSystem& fs, const std::string& from, const std::string& to) {
  auto in = fs.open(from, dbf::FileOpenOptions{true, false, false, dbf::FileOpenOptions::Share::kNone});
  if (!in.ok()) return in.status();
  auto out = fs.open(to, dbf::FileOpenOptions{false, true, true, dbf::FileOpenOptions::Share::kNone});
  if (!out.ok()) return out.status();
  std::vector<char> buf(1 << 20);
  uint64_t off = 0;
  for (;;) {
    size_t got = 0;
    if (base::Status st = in.value()->read(off, buf.data(), buf.size(), &got); !st.ok()) return st;
    if (got == 0) break;
    if (base::Status st = out.value()->write(off, buf.data(), got); !st.ok()) return st;
    off += got;
    if (got < buf.size()) break;
  }
  return out.value()->sync();
}

base::Status writeText(dbf::FileSystem& fs, const std::string& path, const std::string& text) {
  const std::string tmp = path + ".TMP";
  {
    auto out = fs.open(tmp, dbf::FileOpenOptions{false, true, true, dbf::FileOpenOptions::Share::kNone});
    if (!out.ok()) return out.status();
    if (base::Status st = out.value()->write(0, text.data(), text.size()); !st.ok()) return st;
    if (base::Status st = out.value()->sync(); !st.ok()) return st;
  }
  return fs.rename(tmp, path);
}

base::Result<std::string> readText(dbf::FileSystem& fs, const std::string& path) {
  auto in = fs.open(path, dbf::FileOpenOptions{true, false, false, dbf::FileOpenOptions::Share::kNone});
  if (!in.ok()) return in.status();
  uint64_t size = 0;
  if (base::Status st = in.value()->size(&size); !st.ok()) return st;
  std::string text(size, '\0');
  size_t got = 0;
  if (base::Status st = in.value()->read(0, text.data(), text.size(), &got); !st.ok()) return st;
  text.resize(got);
  return text;
}

// A folder below `root` not used before: the day, then the first free running number.
base::Result<std::string> newFolder(dbf::FileSystem& fs, const std::string& root, const dbf::Date& day) {
  if (base::Status st = fs.makeDirectory(root); !st.ok()) return st;
  const std::string stem = day.dtos() + "_";
  for (int n = 1; n < 10000; ++n) {
    const std::string dir = root + stem + std::to_string(n);
    if (fs.exists(dir)) continue;
    if (base::Status st = fs.makeDirectory(dir); !st.ok()) return st;
    return dir + "/";
  }
  return base::Status::IoError(root + ": no free backup folder for " + day.dtos());
}

// The manifest: one line per file, "size<TAB>copy<TAB>original".
std::string manifestText(const std::vector<BackupFile>& files) {
  std::string text;
  for (const auto& f : files) text += std::to_string(f.size) + "\t" + f.copy + "\t" + f.original + "\n";
  return text;
}

base::Result<std::vector<BackupFile>> parseManifest(const std::string& text, const std::string& where) {
  std::vector<BackupFile> files;
  size_t pos = 0;
  int line = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string row = text.substr(pos, end - pos);
    pos = end + 1;
    ++line;
    if (row.empty()) continue;
    const size_t t1 = row.find('\t');
    const size_t t2 = t1 == std::string::npos ? t1 : row.find('\t', t1 + 1);
    BackupFile f;
    try {
      if (t2 == std::string::npos) throw std::invalid_argument("fields");
      size_t used = 0;
      f.size = std::stoull(row.substr(0, t1), &used);
      if (used != t1) throw std::invalid_argument("size");
    } catch (const std::exception&) {
      return base::Status::Corruption(where + ": line " + std::to_string(line) + " is not size, copy and original");
    }
    f.copy = row.substr(t1 + 1, t2 - t1 - 1);
    f.original = row.substr(t2 + 1);
    // An original is a full path of this system: "C:/..." or "\\server\..." on Windows.
    if (f.copy.empty() || f.copy.find("..") != std::string::npos || !os::isAbsolutePath(f.original))
      return base::Status::Corruption(where + ": line " + std::to_string(line) + " names no usable file");
    files.push_back(std::move(f));
  }
  if (files.empty()) return base::Status::Corruption(where + ": lists no files");
  return files;
}

}  // namespace

std::vector<std::string> tableFiles(const data::Env& env, const std::vector<std::string>& tables) {
  std::vector<std::string> files;
  if (!env.session) return files;
  dbf::FileSystem& fs = env.session->fs();
  for (const std::string& table : tables) {
    const data::TableDef* def = data::findTableDef(table);
    const std::string dir =
        withSlash(def && def->directory == data::DirectoryKind::kCustomer ? env.customerDir : env.dataDir);
    const std::string stem = base::upperAscii(table);
    for (const char* ext : {".DBF", ".FPT", ".CDX"}) {
      std::string path = data::findFileIn(fs, dir, stem + ext);
      if (!path.empty()) files.push_back(std::move(path));
    }
  }
  return files;
}

base::Result<Backup> backupFiles(dbf::Session& session, const std::string& programDir, const dbf::Date& day,
                                 const std::vector<std::string>& files) {
  dbf::FileSystem& fs = session.fs();
  auto folder = newFolder(fs, withSlash(programDir) + kBackupFolder + "/", day);
  if (!folder.ok()) return folder.status();
  Backup backup;
  backup.dir = folder.value();

  // One subfolder per source directory, named after it; two directories of the same name get a
  // running number so that their files can never land on each other.
  std::map<std::string, std::string> subfolderOf;
  std::set<std::string> usedSubfolders;
  for (const std::string& original : files) {
    const std::string dir = directoryOf(original);
    auto known = subfolderOf.find(dir);
    if (known == subfolderOf.end()) {
      std::string sub = lastComponent(dir);
      for (int n = 2; usedSubfolders.count(base::upperAscii(sub)); ++n)
        sub = lastComponent(dir) + "_" + std::to_string(n);
      usedSubfolders.insert(base::upperAscii(sub));
      if (base::Status st = fs.makeDirectory(backup.dir + sub); !st.ok()) return st;
      known = subfolderOf.emplace(dir, sub).first;
    }
    BackupFile f;
    f.original = original;
    f.copy = known->second + "/" + nameOf(original);
    auto size = fileSize(fs, original);
    if (!size.ok()) return size.status();
    f.size = size.value();
    if (base::Status st = copyFile(fs, original, backup.dir + f.copy); !st.ok()) return st;
    backup.files.push_back(std::move(f));
  }

  for (const BackupFile& f : backup.files) {
    auto size = fileSize(fs, backup.dir + f.copy);
    if (!size.ok()) return size.status();
    // The original is read again: a station writing meanwhile would make the copy a mix of two states.
    auto now = fileSize(fs, f.original);
    if (!now.ok()) return now.status();
    if (size.value() != f.size || now.value() != f.size) {
      return base::Status::IoError(backup.dir + f.copy + ": " + std::to_string(size.value()) + " bytes copied from " +
                                   f.original + " of " + std::to_string(now.value()) + " bytes");
    }
  }
  for (const BackupFile& f : backup.files) {
    if (!hasExtension(f.copy, ".DBF")) continue;
    const std::vector<std::string> problems = dbf::checkTableFile(session, backup.dir + f.copy);
    if (!problems.empty()) return base::Status::Corruption(backup.dir + f.copy + ": " + problems.front());
  }
  for (const auto& [dir, sub] : subfolderOf) fs.syncDirectory(backup.dir + sub).ignoreError();  // best effort
  if (base::Status st = writeText(fs, backup.dir + kBackupManifest, manifestText(backup.files)); !st.ok()) return st;
  // Without the folder's entry on the disk the list might vanish with a power cut; the copy is
  // still good for everything until then.
  fs.syncDirectory(backup.dir).ignoreError();
  return backup;
}

std::string backupNotice(const Backup& backup) {
  std::string dir = backup.dir;
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return "Die Daten wurden vorher gesichert in " + dir;
}

std::string backupFailure(const base::Status& why) {
  return "Die Daten konnten nicht gesichert werden, es wurde nichts verändert (" + why.toString() + ")";
}

base::Result<std::vector<BackupFile>> restoreBackup(dbf::Session& session, const std::string& dirGiven) {
  dbf::FileSystem& fs = session.fs();
  const std::string dir = withSlash(dirGiven);
  auto text = readText(fs, dir + kBackupManifest);
  if (!text.ok())
    return base::Status::NotFound(dir + ": no backup list " + kBackupManifest + " (" + text.status().toString() + ")");
  auto files = parseManifest(text.value(), dir + kBackupManifest);
  if (!files.ok()) return files.status();

  for (const BackupFile& f : files.value()) {
    auto size = fileSize(fs, dir + f.copy);
    if (!size.ok()) return size.status();
    if (size.value() != f.size)
      return base::Status::Corruption(dir + f.copy + ": " + std::to_string(size.value()) + " bytes, the list says " +
                                      std::to_string(f.size));
  }
  for (const BackupFile& f : files.value()) {
    if (!hasExtension(f.original, ".DBF") || !fs.exists(f.original)) continue;
    auto t = dbf::Table::open(session, f.original, dbf::OpenOptions{false, false});
    if (!t.ok()) return t.status();
    t.value()->close().ignoreError();  // only asked whether anybody has it
  }
  // A table's files go back together in one switch, the one a pack uses: put back one after the
  // other, a kill between them would leave a table beside the index of its later state. Other
  // files (the settings file) go back each through a temporary file beside it.
  std::set<std::string> listed;
  for (const BackupFile& f : files.value()) listed.insert(base::upperAscii(f.original));
  auto stemOf = [](const std::string& path) { return base::upperAscii(path.substr(0, path.size() - 4)); };
  std::set<std::string> inTableSwitch;
  for (const BackupFile& table : files.value()) {
    if (!hasExtension(table.original, ".DBF")) continue;
    std::vector<const BackupFile*> group;
    for (const BackupFile& f : files.value())
      if ((hasExtension(f.original, ".DBF") || hasExtension(f.original, ".FPT") || hasExtension(f.original, ".CDX")) &&
          stemOf(f.original) == stemOf(table.original))
        group.push_back(&f);
    // Held alone from before its new files are written until they are in place.
    std::unique_ptr<dbf::Table> held;
    if (fs.exists(table.original)) {
      auto t = dbf::Table::open(session, table.original, dbf::OpenOptions{false, false});
      if (!t.ok()) return t.status();
      held = std::move(t).value();
    }
    std::vector<std::string> replaced, dropped;
    for (const BackupFile* f : group) {
      const std::string ext = f->original.substr(f->original.size() - 4);
      const std::string to = dbf::replacementFile(table.original, ext);
      if (base::Status st = copyFile(fs, dir + f->copy, to); !st.ok()) return st;
      replaced.push_back(f->original);
      inTableSwitch.insert(base::upperAscii(f->original));
    }
    const std::string stem = nameOf(table.original).substr(0, nameOf(table.original).size() - 4);
    const std::string cdx = data::findFileIn(fs, directoryOf(table.original), stem + ".CDX");
    // An index built after the copy was taken (a conversion indexes tables that had none) would
    // describe records that are no longer there; without it the table classes build a fresh one.
    if (!cdx.empty() && !listed.count(base::upperAscii(cdx))) dropped.push_back(cdx);
    // The journal of the index being replaced describes pages of that index only.
    const std::string cdj = data::findFileIn(fs, directoryOf(table.original), stem + ".CDJ");
    if (!cdj.empty()) dropped.push_back(cdj);
    if (base::Status st = dbf::replaceTableFiles(session, table.original, replaced, dropped); !st.ok()) return st;
  }
  for (const BackupFile& f : files.value()) {
    if (inTableSwitch.count(base::upperAscii(f.original))) continue;
    const std::string tmp = f.original + ".RST";
    if (base::Status st = copyFile(fs, dir + f.copy, tmp); !st.ok()) {
      fs.remove(tmp).ignoreError();  // the original is untouched; the leftover is of no use
      return st;
    }
    if (base::Status st = fs.rename(tmp, f.original); !st.ok()) return st;
  }
  std::set<std::string> dirs;
  for (const BackupFile& f : files.value()) dirs.insert(directoryOf(f.original));
  for (const std::string& d : dirs) fs.syncDirectory(d).ignoreError();  // best effort, the files are synced
  return files;
}

}  // namespace zentor::logic
