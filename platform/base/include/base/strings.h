// The program's text helpers: trimming, case rules and case-blind comparison, so that every module
// trims and upper-cases alike.
//
// Which characters count as blank depends on where a text comes from, and that choice is the
// caller's: field contents and dBase's trim() know only the blank (kBlank); lines people type into
// settings files, registries and number fields also lose tabs (kBlankOrTab); text read raw from a
// record can end in NUL padding (kBlankOrNul).
//
// Case rules: the *Ascii functions change only A-Z / a-z, whatever the C library's locale says
// (file names, field, tag and function names, keywords). The *Utf8 functions apply the national
// rules to UTF-8 text: a-z, ä -> Ä, ö -> Ö, ü -> Ü and back; everything else stays (ß, é, ø ...).
#pragma once

#include <string>
#include <string_view>

namespace zentor::base {

inline constexpr std::string_view kBlank = " ";
inline constexpr std::string_view kBlankOrTab = " \t";
inline constexpr std::string_view kBlankOrNul{" \0", 2};

// The text without leading and/or trailing characters of `blanks`. The result views `s`.
std::string_view trim(std::string_view s, std::string_view blanks = kBlank);
std::string_view trimLeft(std::string_view s, std::string_view blanks = kBlank);
std::string_view trimRight(std::string_view s, std::string_view blanks = kBlank);
// The same on a buffer that is reused (an expression evaluated once per record).
void trimInPlace(std::string& s, std::string_view blanks = kBlank);
void trimLeftInPlace(std::string& s, std::string_view blanks = kBlank);
void trimRightInPlace(std::string& s, std::string_view blanks = kBlank);

inline char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string upperAscii(std::string_view s);
std::string lowerAscii(std::string_view s);

// At least one character, and only 0-9 (no sign, no blanks).
bool allDigits(std::string_view s);

// Same length and the same letters, A-Z matching a-z.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

std::string upperUtf8(std::string_view s);
std::string lowerUtf8(std::string_view s);
// In place, for loops that reuse one buffer (a UTF-8 text keeps its length under these rules).
void upperUtf8InPlace(std::string& s);
void lowerUtf8InPlace(std::string& s);

// Three-way comparison of two UTF-8 texts the way German readers look a name up (a phone book):
// case aside, "Ä" with "A", "Ö" with "O", "Ü" with "U", "ß" as "ss"; where that makes two texts
// equal, the plain letter before the umlaut, lower case before upper, then byte order. <0, 0, >0.
// For lists the program sorts itself; index tags keep the engine's order (dbf/collation.h), which
// other programs reading our index files expect.
int germanCompare(std::string_view a, std::string_view b);
inline bool germanLess(std::string_view a, std::string_view b) { return germanCompare(a, b) < 0; }

}  // namespace zentor::base
