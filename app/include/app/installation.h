// Where the program finds its pieces when it is installed like any other program rather than
// unpacked into one directory: the files shipped with it (report files, help pages) beside or below
// its executable, and the data folder that each user chose at the first start, remembered in the
// user's own settings file. The data folder is then the program directory of the run: it holds
// FIRMEN.TXT, the company directories and what the program writes, so several workstations that
// name one shared folder work on the same companies, and the installed files are only read.
#pragma once

#include <optional>
#include <string>

#include "app/registry.h"
#include "base/status.h"

namespace zentor::app {

// --- files shipped with the program ---------------------------------------------------------

enum class Shipped { kReports, kHelp };

// The directory of the shipped files of `what` for the executable `executablePath`, ending with
// '/': the first of these that holds AUFTRAG.RPT (report files) or index.html (help pages), names
// in any case; empty when none does.
//   <prefix>/share/zentor/reports/ and .../help/ for an executable in <prefix>/bin/ (the package);
//   reports/ and help/ beside the executable (an unpacked download, the program of a build tree);
//   for report files also the executable's own directory (an installation in one directory) and
//   <build>/reports/ (and <build>/help/) for a tool in <build>/cli/.
std::string shippedDirectory(Shipped what, const std::string& executablePath);

// --- the user's data folder ------------------------------------------------------------------

// The user's own settings file of the program: $XDG_CONFIG_HOME/zentor/zentor.conf, else
// $HOME/.config/zentor/zentor.conf (Windows: %APPDATA%/zentor/zentor.conf). Empty when the
// environment names no such place.
std::string userSettingsFile();

// The data folder chosen at an earlier start (ending with '/'), or nothing when none was chosen or
// the settings file cannot be read. The file is UTF-8 text with the line "DATENORDNER=<folder>".
std::optional<std::string> rememberedDataFolder(const std::string& settingsFile);
// Remembers `folder` for the next starts of this user; creates the settings file's directory.
// The file is replaced atomically, so a start at the same moment reads the old or the new choice.
base::Status rememberDataFolder(const std::string& settingsFile, const std::string& folder);

// Where the program directory of a run comes from.
enum class HomeSource {
  kGiven,          // --home names it
  kBesideProgram,  // FIRMEN.TXT lies in the directory found from the executable (or marker icon)
  kRemembered,     // the user's data folder, which holds FIRMEN.TXT
  kAsk,            // no company list anywhere: the user chooses the data folder
};
struct HomeDecision {
  HomeSource source = HomeSource::kAsk;
  std::string directory;    // the program directory; empty for kAsk
  std::string unreachable;  // kAsk: the remembered folder that holds no company list now
};
// `given`: the --home directory; `besideProgram`: detectProgramDirectory(); `remembered`: the
// user's data folder. A build tree or an installation in one directory keeps working as it did:
// its FIRMEN.TXT beside the program wins over any remembered folder.
HomeDecision decideProgramDirectory(const std::optional<std::string>& given, const std::string& besideProgram,
                                    const std::optional<std::string>& remembered);

// What a folder offered as data folder holds.
enum class FolderState {
  kMissing,        // nothing exists under the name
  kNotADirectory,  // a file
  kEmpty,          // an empty directory
  kOtherFiles,     // a directory with entries but no company list
  kRegistry,       // a directory with FIRMEN.TXT (in any case)
};
FolderState inspectDataFolder(const std::string& folder);

// True when `folder` lies in the program's installed files (/usr, /bin, /etc, ...), which the
// program never writes; a data folder there is refused.
bool isInstallationFolder(const std::string& folder);

// Makes `folder` (an existing directory without a company list) a data folder with one company:
// FIRMEN.TXT in multi-company mode with company 1, client 1, named `name`, whose directory
// FIRMA01 the start-up prepares when the company is chosen. Further companies are added with
// `zentorctl company add`.
std::optional<RegistryError> createFirstCompany(const std::string& folder, const std::string& name);

}  // namespace zentor::app
