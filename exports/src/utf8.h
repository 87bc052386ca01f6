// Strict UTF-8 decoding for the writers: they must know each character to judge it, and a
// malformed sequence is a fault of the caller's text, not something to guess about.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zentor::exports::detail {

inline constexpr char32_t kMalformed = 0xFFFFFFFF;

// Decodes the character at s[i] and advances i past it. A malformed, overlong or surrogate
// sequence yields kMalformed and advances i by one byte.
inline char32_t decodeUtf8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  size_t len = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1Fu;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0Fu;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07u;
  } else {
    ++i;
    return kMalformed;
  }
  if (i + len > s.size()) {
    ++i;
    return kMalformed;
  }
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kMalformed;
    }
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kMalformed;
  }
  i += len;
  return cp;
}

}  // namespace zentor::exports::detail
