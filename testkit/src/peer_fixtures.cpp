#include "testkit/peer_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zentor::testkit {
namespace {

namespace fs = std::filesystem;

// A copy of a read-only checkout stays read-only; the tests write into theirs.
void copyWritable(const fs::path& from, const fs::path& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace

std::string peerFixtureDir() { return std::string(ZENTOR_FIXTURES_DIR) + "/peer-cdx"; }

void copyPeerTable(const std::string& name, const std::string& dir) {
  for (const char* ext : {".DBF", ".FPT", ".CDX"}) {
    const fs::path from = peerFixtureDir() + "/" + name + ext;
    // Only a table with memo fields has an FPT; the table and its index must be there.
    if (!fs::exists(from)) {
      if (std::string(ext) != ".FPT") ADD_FAILURE() << "fixture missing: " << from;
      continue;
    }
    copyWritable(from, dir + "/" + name + ext);
  }
}

void copyPeerFiles(const std::string& dir, const std::vector<std::string>& names) {
  for (const auto& n : names) copyWritable(fs::path(peerFixtureDir()) / n, fs::path(dir) / n);
}

}  // namespace zentor::testkit
