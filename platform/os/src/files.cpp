/*
 * Platform-independent file helpers. One normalises a directory's trailing separator. One checks
 * for well-formed UTF-8, to spot text saved in the wrong encoding. One looks up a directory entry
 * ignoring case, built on the platform's listDirectory.
 */
#include "os/files.h"

#include <cstdint>

#include "base/strings.h"

namespace zentor::os {

std::string withTrailingSeparator(std::string_view dir) {
  std::string out(dir);
  if (out.empty()) return out;
  // Collapses repeated trailing separators to one: "a//" becomes "a/", "a" becomes "a/", and "/"
  // stays "/".
  while (out.size() > 1 && out.back() == kPathSeparator && out[out.size() - 2] == kPathSeparator) {
    out.pop_back();
  }
  if (out.back() != kPathSeparator) out.push_back(kPathSeparator);
  return out;
}

bool looksLikeUtf8(std::string_view bytes) {
  bool multibyte = false;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > bytes.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    multibyte = true;
    i += len;
  }
  // Pure ASCII gives false: it is valid UTF-8, but shows no sign of having been saved as UTF-8.
  return multibyte;
}

std::optional<std::string> findIgnoringCase(const std::string& dir, std::string_view name) {
  std::optional<std::string> found;
  const std::string wanted = base::upperAscii(name);
  for (auto& entry : listDirectory(dir)) {
    // An exact match returns at once; otherwise the first case-insensitive match in listing order
    // is kept.
    if (entry == name) return entry;
    if (!found && base::upperAscii(entry) == wanted) found = std::move(entry);
  }
  return found;
}

}  // namespace zentor::os
