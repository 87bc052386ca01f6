// Helpers of the zentorctl tests: running the built program and reading its output and the
// fixtures' JSON lines.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zentor::cli::test {

struct RunResult {
  int exitCode = -1;  // -1 when the program did not exit normally (killed by a signal)
  std::string out;
  std::string err;
};

// Runs the built zentorctl with `args` as a child process and waits for it.
RunResult runZentorctl(const std::vector<std::string>& args);

std::vector<std::string> splitLines(const std::string& text);  // without the line ends
// The page count pdfinfo reads from a PDF; -1 when it cannot be read.
int pdfPages(const std::string& path);
std::vector<std::string> splitTabs(const std::string& line);

// One flat JSON object of the fixtures' *.records.jsonl: every value as text (strings decoded,
// numbers and true/false as written), in file order.
using JsonRecord = std::vector<std::pair<std::string, std::string>>;
JsonRecord parseJsonLine(const std::string& line);

}  // namespace zentor::cli::test
