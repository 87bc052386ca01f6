// The safety copy taken before a run deletes or overwrites data in bulk (the data reset, the
// deletion of invoiced orders, the customer import that empties the customers first, the data
// conversion), and putting such a copy back.
//
// A run calls backupFiles with the files it is about to change, after it has taken its tables
// exclusively (so that nobody writes between the copy and the run), and goes on only when it
// returns a value: a copy that could not be written whole, or whose tables do not open sound, is no copy to
// trust, and the run must then change nothing. The copy goes to a folder of its own below
// `Sicherung` in the program directory, named after the day ("20250315_1", "20250315_2", ... so
// that no run overwrites an earlier copy); beside the files lies the list of where each came from,
// which is all the restore needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "data/env.h"
#include "dbf/filesystem.h"
#include "dbf/session.h"
#include "dbf/value.h"

namespace zentor::logic {

inline constexpr const char* kBackupFolder = "Sicherung";
// The list of the copied files inside a backup folder.
inline constexpr const char* kBackupManifest = "SICHERUNG.LST";

struct BackupFile {
  std::string original;  // full path the file was copied from and is restored to
  std::string copy;      // name inside the backup folder (a subfolder per source directory)
  uint64_t size = 0;
};

struct Backup {
  std::string dir;  // the backup folder, full path ending with '/'
  std::vector<BackupFile> files;
};

// The files of the named tables as they stand in their directories: the DBF with its FPT and CDX
// where they exist (KND, KGR and LND in the customer directory, the others in the data directory;
// "UMS2025" for a yearly sales table). Tables without a file are left out: there is nothing to
// lose.
std::vector<std::string> tableFiles(const data::Env& env, const std::vector<std::string>& tables);

// Copies `files` (full paths; a missing one is an error, not a gap in the copy) into a new dated
// folder below programDir + "Sicherung/", then checks the copy: every file as long as its
// original, every copied table opening sound with its memo and index file (the engine's check).
// An error names the file and what went wrong; the folder of a failed copy is left for inspection
// but holds no list, so it can never be restored by mistake.
base::Result<Backup> backupFiles(dbf::Session& session, const std::string& programDir, const dbf::Date& day,
                                 const std::vector<std::string>& files);

// What the program tells the user about a copy it took (the same sentence in the windows and on
// the terminal).
std::string backupNotice(const Backup& backup);
// The line a run adds to its refusal when the copy failed; `why` is the status backupFiles gave.
std::string backupFailure(const base::Status& why);

// Puts the backup in `dir` back: first checks that every listed file is there with its size and
// that none of the tables to be overwritten is open anywhere (an exclusive open is refused while
// any station has it), then copies each file over its original (through a temporary file beside
// it, so an interrupted restore never leaves half a file). Gives the files put back.
base::Result<std::vector<BackupFile>> restoreBackup(dbf::Session& session, const std::string& dir);

}  // namespace zentor::logic
