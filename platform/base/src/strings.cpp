#include "base/strings.h"

namespace zentor::base {

std::string_view trimLeft(std::string_view s, std::string_view blanks) {
  const size_t b = s.find_first_not_of(blanks);
  return b == std::string_view::npos ? std::string_view() : s.substr(b);
}

std::string_view trimRight(std::string_view s, std::string_view blanks) {
  const size_t e = s.find_last_not_of(blanks);
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

std::string_view trim(std::string_view s, std::string_view blanks) { return trimLeft(trimRight(s, blanks), blanks); }

void trimLeftInPlace(std::string& s, std::string_view blanks) { s.erase(0, s.size() - trimLeft(s, blanks).size()); }
void trimRightInPlace(std::string& s, std::string_view blanks) { s.resize(trimRight(s, blanks).size()); }
void trimInPlace(std::string& s, std::string_view blanks) {
  trimRightInPlace(s, blanks);
  trimLeftInPlace(s, blanks);
}

std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upperAscii(c);
  return out;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  }
  return true;
}

void upperUtf8InPlace(std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 'a' && c <= 'z') {
      s[i] = static_cast<char>(c - 0x20);
    } else if (c == 0xC3 && i + 1 < s.size()) {
      // ä ö ü are U+00E4, U+00F6, U+00FC: C3 A4 / C3 B6 / C3 BC; upper case is 0x20 less in the
      // second byte. Skipping that byte keeps a continuation byte from being read as a letter.
      const auto d = static_cast<unsigned char>(s[i + 1]);
      if (d == 0xA4 || d == 0xB6 || d == 0xBC) s[i + 1] = static_cast<char>(d - 0x20);
      ++i;
    }
  }
}

void lowerUtf8InPlace(std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 'A' && c <= 'Z') {
      s[i] = static_cast<char>(c + 0x20);
    } else if (c == 0xC3 && i + 1 < s.size()) {
      const auto d = static_cast<unsigned char>(s[i + 1]);
      if (d == 0x84 || d == 0x96 || d == 0x9C) s[i + 1] = static_cast<char>(d + 0x20);
      ++i;
    }
  }
}

std::string upperUtf8(std::string_view s) {
  std::string out(s);
  upperUtf8InPlace(out);
  return out;
}

std::string lowerUtf8(std::string_view s) {
  std::string out(s);
  lowerUtf8InPlace(out);
  return out;
}

}  // namespace zentor::base
