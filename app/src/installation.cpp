/*
 * Supports the startup decision about where the program's data lives. Shipped report and help
 * folders are located relative to the executable. One data folder per user is read from and
 * written to a small key=value settings file. decideProgramDirectory chooses between a folder
 * given by the caller, the program's own folder, the remembered folder, or asking the user, in
 * that order. inspectDataFolder, isInstallationFolder and createFirstCompany serve the asking
 * path: they judge a folder the user proposes and write a first company registry into it.
 */
#include "app/installation.h"

#include <array>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "installation_platform.h"
#include "os/files.h"

namespace zentor::app {

namespace {

// Compared against the trimmed, upper-cased left side of a line, so the key matches in any case.
constexpr std::string_view kFolderKey = "DATENORDNER";

// `path` without its last name: "/usr/bin/zentor" -> "/usr/bin/", "/usr/bin/" -> "/usr/".
std::string parentOf(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Trailing slashes go first, so "/usr/bin/" trims to "/usr/bin" and cuts at index 4 to "/usr/".
  // A name without any slash gives an empty string. "/" stays "/".
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The names of `path` with "." and ".." resolved as text; the links of the file system are not
// followed (a data folder is named as the user sees it).
std::vector<std::string> normalisedNames(std::string_view path) {
  // "/usr/./lib/../bin" gives {"usr", "bin"}. A ".." at the top is dropped, so "/../etc" gives
  // {"etc"}.
  std::vector<std::string> names;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.emplace_back(name);
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return names;
}

}  // namespace

std::string shippedDirectory(Shipped what, const std::string& executablePath) {
  const std::string exeDir = parentOf(executablePath);
  // A bare executable name without a directory yields no shipped folder at all.
  if (exeDir.empty()) return {};
  // For "/usr/bin/zentor", exeDir is "/usr/bin/" and prefix is "/usr/", so reports are looked for
  // first in "/usr/share/zentor/reports/". Candidates are tried in list order and the first one
  // holding the marker wins.
  const std::string prefix = parentOf(exeDir);
  std::vector<std::string> candidates;
  std::string_view marker;
  if (what == Shipped::kReports) {
    marker = "AUFTRAG.RPT";
    candidates = {prefix + "share/zentor/reports/", exeDir + "reports/", exeDir, prefix + "reports/"};
  } else {
    marker = "index.html";
    candidates = {prefix + "share/zentor/help/", exeDir + "help/", prefix + "help/"};
  }
  for (const std::string& dir : candidates) {
    // When the executable's directory is relative and has no parent, only the candidates inside
    // exeDir are tried. The prefix-based ones would otherwise resolve against the working
    // directory.
    if (!prefix.empty() || dir.rfind(exeDir, 0) == 0) {
      if (os::existsIgnoringCase(dir, marker)) return dir;
    }
  }
  return {};
}

std::string userSettingsFile() {
  const std::string dir = detail::userConfigDirectory();
  return dir.empty() ? std::string() : dir + "/zentor/zentor.conf";
}

// The first line whose key matches decides the result. An empty value there gives nullopt even if
// a later line has a value. Lines without '=' and CR before LF are tolerated.
std::optional<std::string> rememberedDataFolder(const std::string& settingsFile) {
  if (settingsFile.empty()) return std::nullopt;
  auto content = os::readWholeFile(settingsFile);
  if (!content.ok()) return std::nullopt;
  std::string_view text = content.value();
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto eq = line.find('=');
    if (eq != std::string_view::npos &&
        base::upperAscii(base::trim(line.substr(0, eq), base::kBlankOrTab)) == kFolderKey) {
      const std::string folder(base::trim(line.substr(eq + 1), base::kBlankOrTab));
      if (folder.empty()) return std::nullopt;
      return os::withTrailingSeparator(folder);
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return std::nullopt;
}

base::Status rememberDataFolder(const std::string& settingsFile, const std::string& folder) {
  // Newlines are refused because the stored value must stay on the single key line that
  // rememberedDataFolder reads back.
  if (settingsFile.empty()) return base::Status::NotFound("no place for the user's settings (HOME is not set)");
  if (folder.empty() || folder.find_first_of("\r\n") != std::string::npos) {
    return base::Status::InvalidArgument("a data folder must be one line of text");
  }
  if (base::Status s = detail::makeDirectories(parentOf(settingsFile)); !s.ok()) return s;
  // The whole file is rewritten with one comment and the key line, so any other lines in it are
  // not kept.
  const std::string content = "; Lumo-Zentor: der Datenordner dieses Benutzers\n" + std::string(kFolderKey) + "=" +
                              os::withTrailingSeparator(folder) + "\n";
  return os::replaceFileAtomically(settingsFile, content);
}

HomeDecision decideProgramDirectory(const std::optional<std::string>& given, const std::string& besideProgram,
                                    const std::optional<std::string>& remembered) {
  // A given folder is taken without checking for the registry file. The other two sources count
  // only when that file exists there in any case. Otherwise the remembered folder is handed on as
  // the suggestion for asking.
  if (given) return {HomeSource::kGiven, *given, {}};
  if (!besideProgram.empty() && os::existsIgnoringCase(besideProgram, kRegistryFileName)) {
    return {HomeSource::kBesideProgram, besideProgram, {}};
  }
  if (remembered && os::existsIgnoringCase(*remembered, kRegistryFileName)) {
    return {HomeSource::kRemembered, *remembered, {}};
  }
  return {HomeSource::kAsk, {}, remembered.value_or(std::string())};
}

FolderState inspectDataFolder(const std::string& folder) {
  if (!os::pathExists(folder)) return FolderState::kMissing;
  if (!detail::isDirectory(folder)) return FolderState::kNotADirectory;
  // The registry check comes before the emptiness check, so a folder holding the registry file is
  // reported as such and never as containing other files.
  if (os::existsIgnoringCase(folder, kRegistryFileName)) return FolderState::kRegistry;
  return os::listDirectory(folder).empty() ? FolderState::kEmpty : FolderState::kOtherFiles;
}

bool isInstallationFolder(const std::string& folder) {
  static constexpr std::array<std::string_view, 12> kSystem = {"usr", "bin",  "sbin", "lib", "lib32", "lib64",
                                                               "etc", "boot", "proc", "sys", "dev",   "run"};
  if (folder.empty() || folder.front() != '/') return false;
  // Only the first name after resolving "." and ".." counts, and it is compared case-sensitively.
  // "/home/../usr/x" is refused, while "/home/u/bin" is accepted. Relative paths are never judged
  // to be system folders.
  const std::vector<std::string> names = normalisedNames(folder);
  if (names.empty()) return true;  // the root itself
  for (std::string_view s : kSystem) {
    if (names.front() == s) return true;
  }
  return false;
}

std::optional<RegistryError> createFirstCompany(const std::string& folder, const std::string& name) {
  CompanyRegistry registry(RegistryMode::kMulti);
  // The first company is number 1 with mandant 1 in multi-company mode. A name that add refuses is
  // returned without writing anything.
  if (auto refused = registry.add({1, 1, name})) return refused;
  return registry.save(os::withTrailingSeparator(folder));
}

}  // namespace zentor::app
