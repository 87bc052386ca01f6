/*
 * Checks the UTF-8/UTF-16 conversions and the extended-length path helper through case tables.
 * Valid text must convert both ways and round-trip, including empty input and a surrogate pair;
 * malformed UTF-8 must decode to U+FFFD.
 */
#include "base/utf16.h"

#include <gtest/gtest.h>

namespace zentor::base {
namespace {

struct Case {
  const char* what;
  std::string utf8;
  std::wstring utf16;
};

TEST(Utf16, ConvertsBothWaysAndRoundTrips) {
  const Case cases[] = {
      {"ascii", "FIRMA01/KUNDEN.DBF", L"FIRMA01/KUNDEN.DBF"},
      {"umlauts, two bytes each",
       "M\xC3\xBC"
       "ller \xC3\x84rger \xC3\x9F",
       L"M\u00FCller \u00C4rger \u00DF"},
      {"euro sign, three bytes", "\xE2\x82\xAC", L"\u20AC"},
      {"beyond the first plane: a surrogate pair", "\xF0\x9F\x98\x80", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
      {"empty", "", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(toUtf16(c.utf8), c.utf16);
    EXPECT_EQ(fromUtf16(c.utf16), c.utf8);
  }
}

// These cases expect one U+FFFD per bad byte: the cut-off lead byte gives one, the overlong slash
// two and the encoded surrogate three.
TEST(Utf16, MalformedInputBecomesReplacementCharacters) {
  const Case cases[] = {
      {"a lone Windows-1252 umlaut", "M\xFCller", L"M\uFFFDller"},
      {"a sequence cut short by the end", "ab\xC3", L"ab\uFFFD"},
      {"an overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
      {"an encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(toUtf16(c.utf8), c.utf16);
  }
  // An unpaired high surrogate between two letters encodes as the three-byte UTF-8 replacement
  // character.
  EXPECT_EQ(fromUtf16(std::wstring{L'a', wchar_t(0xD800), L'b'}),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(Utf16, ExtendedLengthPathPrefixesFullPathsOnly) {
  const struct {
    std::wstring in, out;
  } cases[] = {
      {L"C:\\Daten\\FIRMA01\\KUNDEN.DBF", L"\\\\?\\C:\\Daten\\FIRMA01\\KUNDEN.DBF"},
      {L"z:/work/FIRMA01/A.DBF", L"\\\\?\\z:\\work\\FIRMA01\\A.DBF"},
      {L"\\\\server\\share\\zentor\\FIRMEN.TXT", L"\\\\?\\UNC\\server\\share\\zentor\\FIRMEN.TXT"},
      {L"\\\\?\\C:\\already", L"\\\\?\\C:\\already"},
      {L"relative\\A.DBF", L"relative\\A.DBF"},
      {L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fromUtf16(c.in));
    EXPECT_EQ(extendedLengthPath(c.in), c.out);
  }
}

}  // namespace
}  // namespace zentor::base
