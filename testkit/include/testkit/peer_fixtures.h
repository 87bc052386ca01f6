// The tables written by an independent engine (tests/fixtures/peer-cdx), copied where a test may
// change them.
#pragma once

#include <string>
#include <vector>

namespace zentor::testkit {

// Directory of the tables written by the independent engine.
std::string peerFixtureDir();
// Copies the files of table `name` (DBF, and FPT/CDX when present) into `dir`.
void copyPeerTable(const std::string& name, const std::string& dir);
// Copies the named files of the fixtures into `dir` as writable copies.
void copyPeerFiles(const std::string& dir, const std::vector<std::string>& names);

}  // namespace zentor::testkit
