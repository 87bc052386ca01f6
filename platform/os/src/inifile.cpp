/*
 * Reads and writes settings files of sections and key lines, and keeps every line a write does not
 * touch byte for byte. Each call reads the file again and caches nothing, so it sees changes from
 * other handles and programs. parse turns the bytes into UTF-8 Line records that keep their line
 * ends, and classify tags each record. Lookups take the first section and then the first key whose
 * name matches, ignoring case. Writes edit the line list, serialize it back in the file's own
 * encoding and replace the file atomically, holding a DirectoryLock for the whole
 * read-modify-write.
 */
#include "os/inifile.h"

#include <optional>

#include "base/codepage.h"
#include "base/strings.h"
#include "os/files.h"

namespace zentor::os {
namespace {

// The line end given to every line this code adds, and the one recorded for lines read with CR LF.
constexpr std::string_view kCrLf = "\r\n";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// One code point of UTF-8 text at `i` (advancing it); a malformed byte stands for itself.
uint32_t nextCodePoint(std::string_view s, size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length, e.g. 0xC3 matches 110xxxxx and gives 2; a continuation byte
  // used as a lead falls to 1.
  size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  // A sequence cut short by the end of the text yields its lead byte alone and advances by one.
  if (len == 1 || i + len > s.size()) {
    ++i;
    return c;
  }
  // This keeps only the payload bits of the lead byte, e.g. 0x7F >> 2 = 0x1F for two bytes; C3 A4
  // becomes (0x03 << 6) | 0x24 = 0xE4.
  uint32_t cp = c & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return c;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += len;
  return cp;
}

// Case folding of the letters of Windows-1252, as the system's case-insensitive comparison sees
// them.
uint32_t fold(uint32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 0x20;
  // This maps 0xE0..0xFE down by 0x20 (0xE4 ä to 0xC4 Ä) but leaves 0xF7; 0xFF has its own case
  // below.
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;
  switch (cp) {
    case 0x0161:
      return 0x0160;  // š
    case 0x0153:
      return 0x0152;  // œ
    case 0x017E:
      return 0x017D;  // ž
    case 0x00FF:
      return 0x0178;  // ÿ
    default:
      return cp;
  }
}

// Names are compared code point by code point after folding, so "EINGERÜCKT" matches "Eingerückt";
// if one name runs out first, they differ.
bool sameName(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (fold(nextCodePoint(a, i)) != fold(nextCodePoint(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

// This counts code points, with each malformed byte counted as one.
size_t characters(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) nextCodePoint(s, i);
  return n;
}

// The cut always falls on a code point boundary: 1024 "ä" of two bytes each, cut to 1023, keep
// 2046 bytes.
std::string_view firstCharacters(std::string_view s, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < s.size(); ++n) nextCodePoint(s, i);
  return s.substr(0, i);
}

// The file is handled as UTF-8 text: a Windows-1252 file is converted when read and back when
// written (every byte survives that round trip); a file that an editor saved as UTF-8 (with a
// byte-order mark, or without one but unmistakably UTF-8) stays UTF-8.
struct Line {
  enum class Kind { kOther, kSection, kKey };
  std::string text;  // UTF-8, without the line end
  std::string eol;   // "\r\n", "\n" or "" (last line without line end)
  Kind kind = Kind::kOther;
  std::string name;   // section or key name, trimmed
  std::string value;  // key lines: the raw value, trimmed
};

// classify must run again whenever text changes, so that kind, name and value stay in step with
// it.
void classify(Line& line) {
  const std::string_view t = base::trim(line.text, base::kBlankOrTab);
  line.kind = Line::Kind::kOther;
  line.name.clear();
  line.value.clear();
  if (t.empty() || t.front() == ';') return;
  if (t.front() == '[') {
    std::string_view inner = t.substr(1);
    const auto close = inner.find(']');
    // Without a ']' the whole rest of the line is the section name.
    if (close != std::string_view::npos) inner = inner.substr(0, close);
    line.kind = Line::Kind::kSection;
    line.name = base::trim(inner, base::kBlankOrTab);
    return;
  }
  // The first '=' splits, so "a=b=c" has key "a" and value "b=c".
  const auto eq = t.find('=');
  if (eq == std::string_view::npos) return;
  const std::string_view key = base::trim(t.substr(0, eq), base::kBlankOrTab);
  if (key.empty()) return;
  line.kind = Line::Kind::kKey;
  line.name = key;
  line.value = base::trim(t.substr(eq + 1), base::kBlankOrTab);
}

struct Document {
  enum class Encoding { kCp1252, kUtf8, kUtf8WithBom };
  std::vector<Line> lines;
  Encoding encoding = Encoding::kCp1252;
};

Document parse(std::string_view bytes) {
  Document doc;
  std::string text;
  // A BOM wins, then plausible UTF-8; anything else is read as Windows-1252 and turned into UTF-8,
  // so all comparisons see one encoding.
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    doc.encoding = Document::Encoding::kUtf8WithBom;
    text = bytes.substr(kUtf8Bom.size());
  } else if (looksLikeUtf8(bytes)) {
    doc.encoding = Document::Encoding::kUtf8;
    text = bytes;
  } else {
    text = base::toUtf8(bytes, base::CodePage::kCp1252);
  }
  const std::string_view all = text;
  size_t pos = 0;
  // Empty input gives no lines, and a final "\n" adds no empty line after it.
  while (pos < all.size()) {
    const auto nl = all.find('\n', pos);
    Line line;
    if (nl == std::string_view::npos) {
      line.text = all.substr(pos);
      pos = all.size();
    } else {
      std::string_view body = all.substr(pos, nl - pos);
      // Only a CR right before the LF counts as part of the line end; a lone CR stays in the text.
      if (!body.empty() && body.back() == '\r') {
        body.remove_suffix(1);
        line.eol = kCrLf;
      } else {
        line.eol = "\n";
      }
      line.text = body;
      pos = nl + 1;
    }
    classify(line);
    doc.lines.push_back(std::move(line));
  }
  return doc;
}

// Text plus its recorded line end restores the lines, and the encoding chosen by parse decides the
// bytes that go out.
std::string serialize(const Document& doc) {
  std::string out;
  for (const auto& l : doc.lines) {
    out += l.text;
    out += l.eol;
  }
  switch (doc.encoding) {
    case Document::Encoding::kUtf8WithBom:
      return std::string(kUtf8Bom) + out;
    case Document::Encoding::kUtf8:
      return out;
    case Document::Encoding::kCp1252:
      break;
  }
  return base::fromUtf8(out, base::CodePage::kCp1252);
}

// end is the index of the next section header, or lines.size().
struct SectionRange {
  size_t header;  // index of the "[section]" line
  size_t end;     // one past its last line
};

// The first section of that name; the system functions never look past it.
std::optional<SectionRange> findSection(const std::vector<Line>& lines, std::string_view name) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != Line::Kind::kSection || !sameName(lines[i].name, name)) continue;
    size_t end = i + 1;
    while (end < lines.size() && lines[end].kind != Line::Kind::kSection) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

// Only lines inside the range are searched, and the first key that matches wins.
std::optional<size_t> findKey(const std::vector<Line>& lines, SectionRange s, std::string_view key) {
  for (size_t i = s.header + 1; i < s.end; ++i) {
    if (lines[i].kind == Line::Kind::kKey && sameName(lines[i].name, key)) return i;
  }
  return std::nullopt;
}

bool hasLineBreak(std::string_view s) {
  // The explicit length 3 keeps the NUL in the set, so CR, LF and NUL all count.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The reading rules drop one pair of matching quotes around a value.
std::string_view unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// Quotes are added only when reading would change the value: outer blanks would be trimmed or one
// quote pair dropped. So "\"zitiert\"" is written as ""zitiert"" and reads back unchanged.
std::string encodeValue(std::string_view v) {
  const bool altered = !v.empty() && (isBlank(v.front()) || isBlank(v.back()) || unquote(v).size() != v.size());
  if (!altered) return std::string(v);
  return "\"" + std::string(v) + "\"";
}

void appendLine(std::vector<Line>& lines, size_t at, std::string text) {
  // A last line without a line end gets CR LF first; otherwise the new line would join onto it.
  if (at > 0 && lines[at - 1].eol.empty()) lines[at - 1].eol = kCrLf;
  Line line;
  line.text = std::move(text);
  line.eol = kCrLf;
  classify(line);
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

std::string directoryPart(const std::string& path) {
  const auto slash = path.find_last_of(kPathSeparator);
  // The trailing separator is kept, and "." is used when the path has none.
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

INIFILE::INIFILE(std::string fileName) {
  const auto slash = fileName.find_last_of(kPathSeparator);
  const std::string_view base =
      slash == std::string::npos ? std::string_view(fileName) : std::string_view(fileName).substr(slash + 1);
  // ".INI" is added only when the final name has no dot, so "/opt/a.b/FDT" still gets it.
  if (base.find('.') == std::string_view::npos) fileName += ".INI";
  // A relative name is fixed against the directory current at construction; later changes of
  // directory do not move the file.
  if (!isAbsolutePath(fileName)) fileName = withTrailingSeparator(workingDirectory()) + fileName;
  path_ = std::move(fileName);
  dir_ = directoryPart(path_);
}

bool INIFILE::EXISTS() const { return pathExists(path_); }

std::string INIFILE::GETSTRING(std::string_view section, std::string_view key) const {
  const auto content = readWholeFile(path_);
  // A missing file, section or key all give one blank, unlike the "" of a key that is present but
  // empty.
  if (!content.ok()) return " ";
  const Document doc = parse(content.value());
  const auto sec = findSection(doc.lines, base::trim(section, base::kBlankOrTab));
  if (!sec) return " ";
  const auto k = findKey(doc.lines, *sec, base::trim(key, base::kBlankOrTab));
  if (!k) return " ";
  // One pair of quotes is removed first, then the value is cut to kMaxValueLength characters, not
  // bytes.
  return std::string(firstCharacters(unquote(doc.lines[*k].value), kMaxValueLength));
}

bool INIFILE::GETLOGIC(std::string_view section, std::string_view key) const {
  // Only an exact ".T." after reading counts, so ".t." and a missing key are false.
  return GETSTRING(section, key) == ".T.";
}

bool INIFILE::WRITESTRING(std::string_view section, std::string_view key, std::string_view value) {
  const std::string sec(base::trim(section, base::kBlankOrTab));
  const std::string k(base::trim(key, base::kBlankOrTab));
  if (sec.empty() || k.empty() || hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) {
    return false;
  }
  // These names would read back differently: a ']' ends the section name, an '=' splits the key,
  // and ';' or '[' makes a comment or a section line.
  if (sec.find(']') != std::string::npos || k.find('=') != std::string::npos || k.front() == ';' || k.front() == '[') {
    return false;
  }

  // The lock spans the read, the edit and the replacement, so writers in other processes cannot
  // lose each other's keys; it is released on every return.
  DirectoryLock lock(dir_);
  std::string before;
  if (auto content = readWholeFile(path_); content.ok()) {
    before = std::move(content.value());
  } else if (!content.status().isNotFound()) {
    return false;
  }
  Document doc = parse(before);
  auto& lines = doc.lines;
  if (const auto range = findSection(lines, sec)) {
    if (const auto at = findKey(lines, *range, k)) {
      // The key keeps its own spelling but loses its old spacing; later duplicates are left as
      // they are.
      lines[*at].text = lines[*at].name + "=" + encodeValue(value);
      classify(lines[*at]);
    } else {
      // A new key goes after the section's last key, or right after the header, so blank lines and
      // comments behind the keys stay behind it.
      size_t after = range->header;
      for (size_t i = range->header + 1; i < range->end; ++i) {
        if (lines[i].kind == Line::Kind::kKey) after = i;
      }
      appendLine(lines, after + 1, k + "=" + encodeValue(value));
    }
  } else {
    // One blank line separates a new section from earlier text, unless the file is empty or
    // already ends blank.
    if (!lines.empty() && !base::trim(lines.back().text, base::kBlankOrTab).empty())
      appendLine(lines, lines.size(), "");
    appendLine(lines, lines.size(), "[" + sec + "]");
    appendLine(lines, lines.size(), k + "=" + encodeValue(value));
  }
  const std::string after = serialize(doc);
  // If nothing changed, the file is not rewritten.
  if (after == before) return true;
  return replaceFileAtomically(path_, after).ok();
}

std::vector<std::string> INIFILE::GETSECTION(std::string_view section) const {
  std::vector<std::string> names;
  const auto content = readWholeFile(path_);
  if (!content.ok()) return names;
  const Document doc = parse(content.value());
  const auto sec = findSection(doc.lines, base::trim(section, base::kBlankOrTab));
  if (!sec) return names;
  // Each name costs its characters + 1, and the list stops at the first name that does not fit in
  // kSectionBuffer - 1. With 4096, as the tests set it, 409 names of nine characters use 4090, and
  // one of five characters would reach 4096.
  size_t used = 0;
  for (size_t i = sec->header + 1; i < sec->end; ++i) {
    if (doc.lines[i].kind != Line::Kind::kKey) continue;
    const std::string& name = doc.lines[i].name;
    bool duplicate = false;
    // A duplicate is checked against every name kept so far, ignoring case; the first spelling is
    // the one kept.
    for (const auto& seen : names) duplicate = duplicate || sameName(seen, name);
    if (duplicate) continue;
    const size_t cost = characters(name) + 1;
    if (used + cost > kSectionBuffer - 1) break;
    used += cost;
    names.push_back(name);
  }
  return names;
}

bool INIFILE::DELETEENTRY(std::string_view section, std::string_view key) {
  const std::string sec(base::trim(section, base::kBlankOrTab));
  const std::string k(base::trim(key, base::kBlankOrTab));
  DirectoryLock lock(dir_);
  auto content = readWholeFile(path_);
  // A missing file counts as done; any other read failure returns false.
  if (!content.ok()) return content.status().isNotFound();
  Document doc = parse(content.value());
  auto& lines = doc.lines;
  const auto range = findSection(lines, sec);
  if (!range) return true;
  bool removed = false;
  // Walking backwards keeps indices still to be visited valid after an erase; every matching key
  // in the first section goes.
  for (size_t i = range->end; i-- > range->header + 1;) {
    if (lines[i].kind == Line::Kind::kKey && sameName(lines[i].name, k)) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      removed = true;
    }
  }
  if (!removed) return true;
  return replaceFileAtomically(path_, serialize(doc)).ok();
}

}  // namespace zentor::os
