// The rivals of record_lock_test and wine_mix: a process that tries a record lock and says by its
// exit status what it got, and one that holds a record lock while a flag file exists.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "testkit/rival.h"

namespace zentor::dbf {

// Arguments: the table, the record number. Exits with one of the kProbe codes.
inline constexpr const char* kProbeRival = "probeRecordLock";
inline constexpr int kProbeRefused = 10;
inline constexpr int kProbeGranted = 11;
inline constexpr int kProbeCannotOpen = 12;

// Arguments: the table, the record number, the flag file. Creates the flag once it holds the lock
// and keeps the lock until the flag is gone; exits 0, or 3 when it could not get the lock.
inline constexpr const char* kHoldRival = "holdRecordLock";

// Arguments: the table, the flag file. Holds the table open exclusively while the flag exists (it
// creates it once the table is open); exits 0, or 3 when it could not open it.
inline constexpr const char* kHoldExclusiveRival = "holdTableExclusively";

// A table of ten records in `dir`, with a structural CDX (and so the FoxPro lock bytes) or without.
std::string makeLockTable(const std::string& dir, bool indexed);
// Waits up to a minute (a process under Wine may take seconds to start) for `path` to appear.
bool waitForFile(const std::string& path);
void removeFile(const std::string& path);

// Starts a rival of ours (the process itself, or the Windows build under Wine).
using StartRival = std::function<testkit::Rival(const std::string& name, const std::vector<std::string>& args)>;
// The name the rival knows one of our paths by.
using TheirPath = std::function<std::string(const std::string&)>;

// On a fresh table in `dir`: while this process holds a record, the rival is refused it and gets
// another; while the rival holds one, this process is refused it until the rival lets go.
void expectRecordLocksExcludeEachOther(const std::string& dir, bool indexed, const StartRival& start,
                                       const TheirPath& theirs);

}  // namespace zentor::dbf
