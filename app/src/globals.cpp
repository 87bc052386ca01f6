/*
 * Holds the application's shared state around one dbf::Session, which is set up once in the
 * constructor, and works out the program directory at startup. The program and data directories
 * are stored with a trailing separator. Whenever either one changes, both are pushed into the
 * session again: the program directory becomes its default directory and the data directory its
 * only search path. findProgramDirectory prefers a fixed marker directory, then the executable's
 * own directory taken from the command line, then the working directory.
 */
#include "app/globals.h"

#include "base/format.h"
#include "base/strings.h"
#include "os/files.h"

namespace zentor::app {

Globals::Globals(dbf::FileSystem& fs) : session_(std::make_unique<dbf::Session>(fs)) {
  session_->setDeletedHidden(true);
  session_->setSoftSeek(true);
  // The settings are read, changed in one field and written back, so the session's other
  // expression settings keep their values.
  dbf::ExprSettings expr = session_->exprSettings();
  expr.centuryWindowStart = base::kCenturyWindowStart;
  session_->setExprSettings(expr);
}

Globals::~Globals() = default;

void Globals::setProgramDirectory(std::string dir) {
  programDir_ = os::withTrailingSeparator(dir);
  // Each setter ends in updateSession, which re-applies both directories, so the two setters can
  // be called in either order.
  updateSession();
}

void Globals::setDataDirectory(std::string dir) {
  dataDir_ = os::withTrailingSeparator(dir);
  updateSession();
}

void Globals::updateSession() {
  session_->setDefaultDirectory(programDir_);
  // An empty data directory clears the search path instead of adding an empty entry to it.
  session_->setSearchPath(dataDir_.empty() ? std::vector<std::string>{} : std::vector<std::string>{dataDir_});
}

void SETGLOBALSAPP(Globals& g) {
  g.gaBelegArten = {{"Rechnung", "R"}, {"Gutschrift", "G"}, {"Angebot", "A"}};
  g.gaFarben = {Rgb{0, 0, 0}, Rgb{255, 0, 0}};
}

namespace {

std::string withSeparator(std::string dir, char sep) {
  // An empty directory stays empty, so an unknown directory never turns into a bare separator.
  if (!dir.empty() && dir.back() != sep) dir += sep;
  return dir;
}

bool isNameBoundary(char c) { return c == '\\' || c == '/' || c == ':' || c == '"'; }

std::string windowsDirectory(std::string_view commandLine) {
  const std::string upper = base::upperAscii(commandLine);
  constexpr std::string_view kExe = "ZENTOR.EXE";
  for (size_t pos = upper.find(kExe); pos != std::string::npos; pos = upper.find(kExe, pos + 1)) {
    if (pos > 0 && !isNameBoundary(upper[pos - 1])) continue;
    std::string_view dir = commandLine.substr(0, pos);
    if (!dir.empty() && dir.front() == '"') dir.remove_prefix(1);
    return std::string(dir);
  }
  return {};
}

// The first word of a command line: up to the closing quote when it starts with one, else up to
// the first blank.
std::string_view firstWord(std::string_view commandLine) {
  if (!commandLine.empty() && commandLine.front() == '"') {
    const auto close = commandLine.find('"', 1);
    return commandLine.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  }
  return commandLine.substr(0, commandLine.find(' '));
}

std::string posixDirectory(std::string_view commandLine, std::string_view cwd) {
  const std::string_view exe = firstWord(commandLine);
  const auto slash = exe.find_last_of('/');
  const std::string name = base::upperAscii(slash == std::string_view::npos ? exe : exe.substr(slash + 1));
  // A bare name without a slash gives an empty result, so the caller falls back to the working
  // directory. A relative name such as "bin/zentor" run from "/home/u" becomes "/home/u/bin/".
  if ((name != "ZENTOR" && name != "ZENTOR.EXE") || slash == std::string_view::npos) return {};
  std::string dir(exe.substr(0, slash + 1));
  if (dir.front() != '/') dir = withSeparator(std::string(cwd), '/') + dir;
  return dir;
}

}  // namespace

std::string findProgramDirectory(PathStyle style, bool markerExists, std::string_view commandLine,
                                 std::string_view workingDirectory) {
  const char sep = style == PathStyle::kWindows ? '\\' : '/';
  if (markerExists) {
    return std::string(style == PathStyle::kWindows ? kWindowsMarkerDirectory : kPosixMarkerDirectory);
  }
  std::string dir =
      style == PathStyle::kWindows ? windowsDirectory(commandLine) : posixDirectory(commandLine, workingDirectory);
  // The working directory is the fallback when the command line names no usable executable.
  if (dir.empty()) dir = workingDirectory;
  return withSeparator(std::move(dir), sep);
}

}  // namespace zentor::app
