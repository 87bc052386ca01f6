// A fresh directory under the system's temporary directory, removed with everything in it when
// the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zentor::testkit {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The directory without a trailing '/'.
  const std::string& path() const { return path_; }
  // The directory with a trailing '/', as the program keeps its program and data directories.
  std::string dir() const { return path_ + "/"; }
  std::string file(std::string_view name) const { return dir() + std::string(name); }

  // Writes `text` into the file `name` of the directory (replacing it) and returns its path.
  std::string write(std::string_view name, std::string_view text) const;
  // Creates the file `name` holding one line end and returns its path.
  std::filesystem::path touch(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace zentor::testkit
