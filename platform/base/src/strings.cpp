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

namespace {

// The phone-book form: lower case, umlauts as their base letter, "ß" as "ss". Other characters
// stay as they are.
std::string germanKey(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c + 0x20);
      continue;
    }
    if (c == 0xC3 && i + 1 < s.size()) {
      const auto d = static_cast<unsigned char>(s[i + 1]);
      const char* folded = nullptr;
      switch (d) {
        case 0x84:  // Ä
        case 0xA4:  // ä
          folded = "a";
          break;
        case 0x96:  // Ö
        case 0xB6:  // ö
          folded = "o";
          break;
        case 0x9C:  // Ü
        case 0xBC:  // ü
          folded = "u";
          break;
        case 0x9F:  // ß
          folded = "ss";
          break;
        default:
          break;
      }
      if (folded != nullptr) {
        out += folded;
        ++i;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

int threeWay(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

}  // namespace

int germanCompare(std::string_view a, std::string_view b) {
  if (const int c = germanKey(a).compare(germanKey(b)); c != 0) return threeWay(c);
  // Equal as a reader sees them: "Muller" before "Müller" (the UTF-8 bytes of an umlaut lie above
  // every ASCII letter), then lower case before upper, then the bytes.
  const std::string la = lowerUtf8(a), lb = lowerUtf8(b);
  if (const int c = la.compare(lb); c != 0) return threeWay(c);
  return threeWay(-a.compare(b));
}

}  // namespace zentor::base
