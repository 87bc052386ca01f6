/*
 * Plain helpers that read, write, measure and copy files on the real disk through the standard
 * library, bypassing the program's own file layer. Failed writes are reported to the running test
 * without stopping it.
 */
#include "testkit/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace zentor::testkit {

std::error_code copyTree(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  const fs::path source(from);
  std::error_code ec;
  fs::create_directories(to, ec);
  // The recursive iterator yields a directory before its entries, so each target folder exists
  // before its files are copied. The loop stops at the first error, which is returned.
  for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path target = fs::path(to) / fs::relative(it->path(), source);
    if (it->is_directory()) {
      fs::create_directories(target, ec);
    } else {
      fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
    }
    if (ec) break;
  }
  return ec;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<unsigned char> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that failed to open yields no characters, so a missing file gives an empty vector.
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // ADD_FAILURE marks the test as failed but lets it continue.
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

void writeFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  // Paths are UTF-8 here as in the program; a narrow string would be read in Windows' ANSI code page.
  return std::filesystem::exists(std::filesystem::path(std::u8string(path.begin(), path.end())), ec);
}

uint64_t fileSize(const std::string& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(path, ec);
  // A missing or unreadable file and an empty file all give 0.
  return ec ? 0 : n;
}

}  // namespace zentor::testkit
