// Helpers of the zentorctl tests: running the built program and reading its output and the
// fixtures' JSON lines.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zentor::cli::test {

struct RunResult {
  int exitCode = -1;  // -1 when the program did not exit normally (killed)
  // The standard streams as text: zentorctl writes them in text mode, which ends lines with CR LF on
  // Windows; they arrive here with "\n" alone on every system, so one expectation fits both. A file
  // zentorctl writes keeps its bytes, CR LF where the format has them.
  std::string out;
  std::string err;
};

struct RunOptions {
  // Set in the child's environment only (the crash hooks, for instance).
  std::vector<std::pair<std::string, std::string>> environment;
  // The child's standard output fails every write, as a full disk or a reader gone away does.
  bool failingOutput = false;
};

// Runs the built zentorctl with `args` as a child process and waits for it. The child's standard
// input is empty and no terminal, so no question waits for a person.
RunResult runZentorctl(const std::vector<std::string>& args, const RunOptions& options = {});

std::vector<std::string> splitLines(const std::string& text);  // without the line ends
// The page count pdfinfo reads from a PDF; -1 when it cannot be read.
int pdfPages(const std::string& path);
// The text pdftotext reads from a PDF, laid out as on the page; empty when it cannot be read.
std::string pdfText(const std::string& path);
// What a shell command writes to its standard output (Linux only; empty on Windows).
std::string captureOutput(const std::string& command);
std::vector<std::string> splitTabs(const std::string& line);

// One flat JSON object of the fixtures' *.records.jsonl: every value as text (strings decoded,
// numbers and true/false as written), in file order.
using JsonRecord = std::vector<std::pair<std::string, std::string>>;
JsonRecord parseJsonLine(const std::string& line);

}  // namespace zentor::cli::test
