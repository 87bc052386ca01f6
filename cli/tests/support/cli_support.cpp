#include "support/cli_support.h"

#include <sstream>
#include <string>

namespace zentor::cli::test {

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops each LF and keeps a last line that has none, and a trailing LF adds no empty
  // line: "a\nb\n" gives {"a", "b"}.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> cols;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    // Each tab starts a new column, so "a\t\tb" gives three columns with an empty middle one, and
    // an empty line gives one empty column.
    cols.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return cols;
    start = tab + 1;
  }
}

namespace {

// Covers code points up to 0xFFFF, which is all four hex digits can hold: 0xE4 gives 0xC3 0xA4.
void appendUtf8(std::string& s, unsigned cp) {
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// i must point at the opening quote on entry; on return it points just past the closing quote,
// where the caller goes on.
std::string parseString(const std::string& line, size_t& i) {
  std::string s;
  ++i;  // opening quote
  while (i < line.size() && line[i] != '"') {
    char c = line[i++];
    if (c != '\\') {
      s += c;
      continue;
    }
    char e = line[i++];
    switch (e) {
      case 'n':
        s += '\n';
        break;
      case 'r':
        s += '\r';
        break;
      case 't':
        s += '\t';
        break;
      case 'b':
        s += '\b';
        break;
      case 'f':
        s += '\f';
        break;
      case 'u': {
        unsigned cp = static_cast<unsigned>(std::stoul(line.substr(i, 4), nullptr, 16));
        i += 4;
        appendUtf8(s, cp);
        break;
      }
      default:
        s += e;  // \" \\ \/
    }
  }
  ++i;  // closing quote
  return s;
}

}  // namespace

JsonRecord parseJsonLine(const std::string& line) {
  JsonRecord rec;
  // Starts just past the first brace; each round then skips separators and reads one key and its
  // value.
  size_t i = line.find('{') + 1;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ',' || line[i] == ' ')) ++i;
    if (i >= line.size() || line[i] == '}') break;
    std::string key = parseString(line, i);
    while (line[i] == ':' || line[i] == ' ') ++i;
    std::string value;
    if (line[i] == '"') {
      value = parseString(line, i);
    } else {
      // Numbers and true/false are kept as written: from "12.5," the value is "12.5", and i stops
      // on the comma.
      size_t end = line.find_first_of(",}", i);
      value = line.substr(i, end - i);
      i = end;
    }
    rec.emplace_back(std::move(key), std::move(value));
  }
  return rec;
}

}  // namespace zentor::cli::test
