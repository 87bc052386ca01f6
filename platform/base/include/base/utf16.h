// Our strings are UTF-8; Windows takes file names in UTF-16. The conversions live here, free of
// any Windows header, so they are tested on every platform; the Windows sources of the engine and
// the services call them at their seam.
#pragma once

#include <string>
#include <string_view>

namespace zentor::base {

// UTF-16 code units in a wstring (what the wide Windows calls take). A byte that does not start or
// continue a well-formed sequence becomes U+FFFD: a file name that cannot be named is better
// reported as not found than cut short.
std::wstring toUtf16(std::string_view utf8);
// Back to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string fromUtf16(std::wstring_view utf16);

// A full Windows path in the form that lifts the 260-character limit: "C:\a" -> "\\?\C:\a",
// "\\server\share\a" -> "\\?\UNC\server\share\a", with every '/' turned into '\' (the prefixed form
// takes names literally). A path already prefixed, or not full, comes back unchanged.
std::wstring extendedLengthPath(std::wstring_view fullPath);

}  // namespace zentor::base
