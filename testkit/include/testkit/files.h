// Whole files read and written behind the program's back, as another program (or a damaged disk)
// would leave them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zentor::testkit {

// The file's bytes; "" (or no bytes) when it cannot be read.
std::string readFile(const std::string& path);
std::vector<unsigned char> readFileBytes(const std::string& path);

// Replaces the file with `bytes`; fails the calling test when that does not work.
void writeFile(const std::string& path, std::string_view bytes);
void writeFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);

bool fileExists(const std::string& path);

// Copies the folder `from` with everything below it into `to` (made where missing), file by file,
// overwriting what is there: the Windows build's std::filesystem::copy refuses a folder that
// exists. The first failure, or none.
std::error_code copyTree(const std::string& from, const std::string& to);
// 0 when the file is missing.
uint64_t fileSize(const std::string& path);

}  // namespace zentor::testkit
