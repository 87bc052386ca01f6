/*
 * Writes text files as Windows-1252 or UTF-8 with CR LF line ends, and reads such files back as
 * UTF-8 lines. TextFileWriter gathers the encoded bytes in memory: line and text both feed append,
 * which decodes each UTF-8 character and encodes or replaces it. Along the way it records a
 * TextProblem, with line and column, for each unmappable character, malformed byte or break inside
 * a line. commit writes the bytes once, or refuses the whole file if problems were found and the
 * options ask for refusal. decodeTextFile refuses UTF-16 and UTF-32, removes a mark and a trailing
 * end-of-file byte, and then chooses between UTF-8 and Windows-1252.
 */
#include "exports/text_file.h"

#include <cstdio>
#include <utility>

#include "dbf/codepage.h"
#include "os/files.h"
#include "utf8.h"

namespace zentor::exports {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string codePointName(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// decodeUtf8 always advances i, so this loop ends on any input.
bool wellFormedUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (detail::decodeUtf8(s, i) == detail::kMalformed) return false;
  }
  return true;
}

// Splits decoded text at CR LF, LF and lone CR.
std::vector<std::string> splitLines(std::string_view s) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r' && s[i] != '\n') continue;
    lines.emplace_back(s.substr(start, i - start));
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A last line without a break is kept, and text that ends in a break adds no empty last line.
  if (start < s.size()) lines.emplace_back(s.substr(start));
  return lines;
}

}  // namespace

std::string describe(const TextProblem& p) {
  std::string what;
  switch (p.kind) {
    case TextProblem::Kind::kUnmappable:
      what = codePointName(p.character) + " has no Windows-1252 byte";
      break;
    case TextProblem::Kind::kLineBreak:
      what = "line break inside a line";
      break;
    case TextProblem::Kind::kMalformed:
      what = "byte " + codePointName(p.character).substr(2) + " is not well-formed UTF-8";
      break;
  }
  // Lines and columns start at 1: problem stores lines_ + 1, and column_ is raised before a
  // problem is recorded.
  return "line " + std::to_string(p.line) + ", column " + std::to_string(p.column) + ": " + what;
}

TextFileWriter::TextFileWriter(std::string path, TextFileOptions options) : path_(std::move(path)), options_(options) {
  if (options_.encoding == Encoding::kUtf8 && options_.byteOrderMark) bytes_.append(kBom);
}

void TextFileWriter::line(std::string_view utf8) {
  pendingCr_ = false;  // a line of its own: a leading LF is a break inside it, not the end of a CR
  append(utf8, false);
  endLine();
}

void TextFileWriter::text(std::string_view utf8) { append(utf8, true); }

void TextFileWriter::endLine() {
  bytes_.append(kCrLf);
  ++lines_;
  column_ = 0;
}

void TextFileWriter::problem(TextProblem::Kind kind, char32_t character) {
  problems_.push_back({kind, lines_ + 1, column_, character});
}

void TextFileWriter::append(std::string_view s, bool breaksAllowed) {
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    // A CR at the end of one text call sets pendingCr_, so an LF at the start of the next call is
    // swallowed instead of ending a second line.
    if (pendingCr_) {
      pendingCr_ = false;
      if (c == '\n') {  // the LF of a CR LF split across two calls
        ++i;
        continue;
      }
    }
    if (c == '\r' || c == '\n') {
      if (breaksAllowed) {
        endLine();
        if (c == '\r') {
          if (i + 1 < s.size() && s[i + 1] == '\n')
            ++i;
          else if (i + 1 == s.size())
            pendingCr_ = true;
        }
        ++i;
        continue;
      }
      // Inside line, a break becomes a single space and is reported; a CR LF pair is reported once
      // and also yields one space.
      ++column_;
      problem(TextProblem::Kind::kLineBreak, static_cast<unsigned char>(c));
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      bytes_.push_back(' ');
      ++i;
      continue;
    }
    const auto b = static_cast<unsigned char>(c);
    ++column_;
    if (b < 0x80) {
      bytes_.push_back(c);
      ++i;
      continue;
    }
    const size_t start = i;
    const char32_t cp = detail::decodeUtf8(s, i);
    // decodeUtf8 moved i forward by one byte, so each bad byte gets its own problem and its own
    // replacement.
    if (cp == detail::kMalformed) {
      problem(TextProblem::Kind::kMalformed, b);
      bytes_.push_back(options_.replacement);
      continue;
    }
    const std::string_view one = s.substr(start, i - start);
    if (options_.encoding == Encoding::kUtf8) {
      bytes_.append(one);
    } else if (dbf::representable(one, dbf::CodePage::kCp1252)) {
      bytes_.append(dbf::fromUtf8(one, dbf::CodePage::kCp1252));
    } else {
      problem(TextProblem::Kind::kUnmappable, cp);
      bytes_.push_back(options_.replacement);
    }
  }
}

dbf::Status TextFileWriter::refusal() const {
  // Problems stop the write only under kRefuse; otherwise the file is written with replacements
  // and the problems are left for the caller.
  if (problems_.empty() || options_.unmappable != Unmappable::kRefuse) return dbf::Status::OK();
  std::string msg = path_ + ": not written, " + describe(problems_.front());
  if (problems_.size() > 1) msg += " (and " + std::to_string(problems_.size() - 1) + " more)";
  return dbf::Status::InvalidArgument(std::move(msg));
}

dbf::Status TextFileWriter::commit() {
  // committed_ is set before the write, so a second call fails even when the first one failed.
  if (committed_) return dbf::Status::InvalidArgument(path_ + ": written already");
  committed_ = true;
  if (dbf::Status s = refusal(); !s.ok()) return s;
  return writeFileAtomically(path_, bytes_);
}

dbf::Status writeFileAtomically(const std::string& path, std::string_view bytes) {
  // The settings-file writer already names the file in its statuses and keeps a failed write
  // from touching the target; one implementation of that is enough.
  return os::replaceFileAtomically(path, bytes);
}

dbf::Result<TextFileContent> decodeTextFile(std::string_view bytes, const std::string& nameForMessages) {
  TextFileContent content;
  // These marks are refused rather than misread as Windows-1252. The little-endian UTF-32 mark
  // begins with the UTF-16 LE bytes, so the first test catches it.
  if (bytes.starts_with(std::string_view("\xFF\xFE", 2)) || bytes.starts_with(std::string_view("\xFE\xFF", 2)) ||
      bytes.starts_with(std::string_view("\x00\x00\xFE\xFF", 4))) {
    return dbf::Status::NotSupported(nameForMessages + ": UTF-16 or UTF-32 text; expected Windows-1252 or UTF-8");
  }
  if (bytes.starts_with(kBom)) {
    content.byteOrderMark = true;
    bytes.remove_prefix(kBom.size());
  }
  if (!bytes.empty() && bytes.back() == '\x1A') bytes.remove_suffix(1);

  // A mark in front of text that is not UTF-8 lies; the bytes themselves decide then, and no
  // malformed UTF-8 ever reaches the program.
  const bool utf8 = content.byteOrderMark ? wellFormedUtf8(bytes) : os::looksLikeUtf8(bytes);
  if (utf8) {
    content.encoding = Encoding::kUtf8;
    content.lines = splitLines(bytes);
  } else {
    content.encoding = Encoding::kWindows1252;
    // Windows-1252 text is converted before splitting, so callers always receive UTF-8 lines.
    content.lines = splitLines(dbf::toUtf8(bytes, dbf::CodePage::kCp1252));
  }
  return content;
}

dbf::Result<TextFileContent> readTextFile(const std::string& path) {
  auto bytes = os::readWholeFile(path);
  if (!bytes.ok()) return bytes.status();
  return decodeTextFile(bytes.value(), path);
}

}  // namespace zentor::exports
