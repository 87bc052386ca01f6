/*
 * Converts between UTF-8 and UTF-16 held in wchar_t strings and prepares Windows paths for the
 * extended-length form. Malformed input does not stop a conversion: bad UTF-8 sequences and
 * unpaired surrogates become U+FFFD and reading goes on with the next unit.
 */
#include "base/utf16.h"

#include <cstdint>

#include "base/codepage.h"

namespace zentor::base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The next code point of `s` from `i`, advancing `i`; kReplacement for a malformed sequence, which
// consumes one byte so that the text after it is read normally.
char32_t nextCodePoint(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  int extra;
  char32_t cp;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    ++i;
    return kReplacement;
  }
  // The continuation bytes must all be present before they are read; a truncated sequence gives
  // one replacement per byte, since each leftover continuation byte is then invalid as a lead.
  if (i + static_cast<size_t>(extra) >= s.size()) {  // cut short by the end of the text
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, e.g. C0 80 decodes to 0, below the two-byte minimum 0x80, as well as
  // values past U+10FFFF and the surrogate range.
  if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

}  // namespace

std::wstring toUtf16(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const char32_t cp = nextCodePoint(utf8, i);
    // Code points above U+FFFF become a surrogate pair: U+1F600 gives 0xD83D then 0xDE00.
    if (cp >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
}

std::string fromUtf16(std::wstring_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    // Going through uint16_t keeps only the low 16 bits of each unit, whatever the width of
    // wchar_t.
    const auto u = static_cast<char32_t>(static_cast<uint16_t>(utf16[i]));
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size()) {
      const auto low = static_cast<char32_t>(static_cast<uint16_t>(utf16[i + 1]));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A high surrogate without a following low one, or a stray low surrogate, becomes U+FFFD.
    appendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
  }
  return out;
}

std::wstring extendedLengthPath(std::wstring_view fullPath) {
  std::wstring p(fullPath);
  if (p.rfind(L"\\\\?\\", 0) == 0) return p;
  for (wchar_t& c : p)
    if (c == L'/') c = L'\\';
  const bool drive = p.size() >= 3 && p[1] == L':' && p[2] == L'\\' &&
                     ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z'));
  if (drive) return L"\\\\?\\" + p;
  // A UNC path \\server\share becomes \\?\UNC\server\share; the \\. and \\? device forms are
  // excluded.
  if (p.rfind(L"\\\\", 0) == 0 && p.size() > 2 && p[2] != L'.' && p[2] != L'?') return L"\\\\?\\UNC\\" + p.substr(2);
  // Relative and other paths come back exactly as given, without the slash conversion.
  return std::wstring(fullPath);
}

}  // namespace zentor::base
