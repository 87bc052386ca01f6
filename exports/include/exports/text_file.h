// The text files the program hands to other programs (the mailing file, the sales file, the
// accounting files, XML documents), and reading such files back.
//
// Our export files are read by spreadsheets, mail merges and accounting programs that expect the
// Windows character set and CR LF line ends. The program itself works in UTF-8, so every export
// passes through here: characters Windows-1252 has no byte for are caught (refused or replaced, as
// the caller chooses) instead of turning silently into garbage, and the file appears all at once,
// so a crash, a full disk or a kill never leaves half an export for the accounting to read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/status.h"

namespace zentor::exports {

enum class Encoding { kWindows1252, kUtf8 };

// What becomes of a character the file cannot hold, and of a line break inside a line.
enum class Unmappable {
  kRefuse,   // commit() writes nothing and fails, naming the first such character
  kReplace,  // the character becomes `replacement`, a line break a blank; commit() succeeds
};

struct TextFileOptions {
  Encoding encoding = Encoding::kWindows1252;
  Unmappable unmappable = Unmappable::kRefuse;
  char replacement = '?';
  bool byteOrderMark = false;  // UTF-8 only: start the file with EF BB BF
};

// A character that could not be written as given. Callers report these as values; the windows
// turn them into German.
struct TextProblem {
  enum class Kind {
    kUnmappable,  // no byte for it in Windows-1252
    kLineBreak,   // CR or LF inside a line: the fields of our files are not quoted, so it would
                  // split one record into two
    kMalformed,   // the program's text was not well-formed UTF-8 (`character` is the byte)
  };
  Kind kind = Kind::kUnmappable;
  size_t line = 0;         // 1-based line of the file
  size_t column = 0;       // 1-based character position within that line
  char32_t character = 0;  // the code point
};

// "line 3, column 7: U+4E2D has no Windows-1252 byte" (English, for statuses and logs).
std::string describe(const TextProblem& problem);

// Collects a text file in memory and writes it in one go.
//
// Lines are taken in UTF-8 and encoded as they arrive; commit() then writes the bytes to a
// temporary file beside `path`, forces them to the disk and renames it over `path`. Until then,
// and whenever commit() fails, an existing file at `path` stays as it was. One writer writes one
// file once.
class TextFileWriter {
 public:
  explicit TextFileWriter(std::string path, TextFileOptions options = {});

  // Appends one line followed by CR LF. A line break inside `utf8` is a problem (kLineBreak).
  void line(std::string_view utf8 = {});
  // Appends text that carries its own line breaks (a document): LF, CR LF and a lone CR all
  // become CR LF. Text after the last break stays open for the next call.
  void text(std::string_view utf8);

  // Writes the file. InvalidArgument naming the file and the first problem when the options
  // refuse problems and there are some (nothing written); otherwise the status of the write
  // (NoSpace, IoError), naming the file. REQUIRES: not committed before.
  [[nodiscard]] dbf::Status commit();
  // What commit() would refuse with (the options refuse problems and there are some), else OK:
  // for callers that write bytes() themselves.
  [[nodiscard]] dbf::Status refusal() const;

  const std::string& path() const { return path_; }
  // Lines ended so far.
  size_t lineCount() const { return lines_; }
  // Every character refused or replaced so far, in file order.
  const std::vector<TextProblem>& problems() const { return problems_; }
  // The encoded bytes so far, as commit() would write them.
  const std::string& bytes() const { return bytes_; }

 private:
  void append(std::string_view utf8, bool breaksAllowed);
  void endLine();
  void problem(TextProblem::Kind kind, char32_t character);

  std::string path_;
  TextFileOptions options_;
  std::string bytes_;
  std::vector<TextProblem> problems_;
  size_t lines_ = 0;
  size_t column_ = 0;       // characters in the current line
  bool pendingCr_ = false;  // text() saw a CR as the last character: an LF next belongs to it
  bool committed_ = false;
};

// Replaces `path` by `bytes` atomically (temporary file beside it, flushed, renamed). The status
// names the file. For writers that produce their bytes themselves.
[[nodiscard]] dbf::Status writeFileAtomically(const std::string& path, std::string_view bytes);

// A text file read back, in the program's UTF-8.
struct TextFileContent {
  Encoding encoding = Encoding::kWindows1252;  // what the file turned out to be
  bool byteOrderMark = false;                  // it started with a UTF-8 byte-order mark
  std::vector<std::string> lines;              // without their line ends
};

// Decodes the bytes of a text file written by us or by another program. A UTF-8 byte-order mark,
// or well-formed UTF-8 holding characters beyond ASCII, means UTF-8; anything else is taken as
// Windows-1252 (every byte has a character there, so this never fails). Lines end at CR LF, LF or
// a lone CR; an end after the last line adds no empty line, and a DOS end-of-file mark (0x1A) at
// the very end is dropped. NotSupported for UTF-16 or UTF-32 (their byte-order marks), naming
// `nameForMessages`.
dbf::Result<TextFileContent> decodeTextFile(std::string_view bytes, const std::string& nameForMessages);

// Reads and decodes `path`: NotFound or IoError from reading, else as decodeTextFile.
dbf::Result<TextFileContent> readTextFile(const std::string& path);

}  // namespace zentor::exports
