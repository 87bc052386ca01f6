#include "testkit/scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <stdexcept>

namespace zentor::testkit {

ScratchDir::ScratchDir() {
  // A random name that create_directory claims atomically (it reports whether it made the
  // directory), so parallel tests never share one; the same code on every platform.
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  const std::filesystem::path tmp = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "zentor-test-";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    std::error_code ec;
    if (std::filesystem::create_directory(tmp / name, ec)) {
      path_ = (tmp / name).generic_string();  // '/' throughout, as dir() and file() add it
      return;
    }
  }
  // Without its directory no test could go on; a throw fails the test that wanted one.
  throw std::runtime_error("cannot create a scratch directory in " + tmp.string());
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::write(std::string_view name, std::string_view text) const {
  const std::string p = file(name);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) ADD_FAILURE() << "cannot write " << p;
  return p;
}

std::filesystem::path ScratchDir::touch(std::string_view name) const { return write(name, "\n"); }

}  // namespace zentor::testkit
