#include "base/strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace zentor::base {
namespace {

using namespace std::string_view_literals;

struct TrimCase {
  std::string_view text;
  std::string_view blanks;
  std::string_view both, left, right;
};

// Each flavour strips exactly its own characters and keeps the others, inside and at the ends.
TEST(Strings, TrimStripsOnlyTheCallersBlanks) {
  const TrimCase cases[] = {
      {"  ab c  ", kBlank, "ab c", "ab c  ", "  ab c"},
      {"\t ab \t", kBlank, "\t ab \t", "\t ab \t", "\t ab \t"},
      {"\t ab \t", kBlankOrTab, "ab", "ab \t", "\t ab"},
      {"ab \0\0"sv, kBlankOrNul, "ab", "ab \0\0"sv, "ab"},
      {" \0ab"sv, kBlankOrNul, "ab", "ab", " \0ab"sv},
      {"ab\r", kBlankOrTab, "ab\r", "ab\r", "ab\r"},
      {"    ", kBlank, "", "", ""},
      {"", kBlank, "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim(c.text, c.blanks), c.both) << c.text;
    EXPECT_EQ(trimLeft(c.text, c.blanks), c.left) << c.text;
    EXPECT_EQ(trimRight(c.text, c.blanks), c.right) << c.text;
    std::string s(c.text), l(c.text), r(c.text);
    trimInPlace(s, c.blanks);
    trimLeftInPlace(l, c.blanks);
    trimRightInPlace(r, c.blanks);
    EXPECT_EQ(s, c.both) << c.text;
    EXPECT_EQ(l, c.left) << c.text;
    EXPECT_EQ(r, c.right) << c.text;
  }
}

TEST(Strings, AsciiCaseLeavesEveryOtherByteAlone) {
  EXPECT_EQ(upperAscii("agr.dbf ä_1"), "AGR.DBF ä_1");
  EXPECT_EQ(lowerAscii("AGR.DBF Ä_1"), "agr.dbf Ä_1");
  EXPECT_TRUE(equalsIgnoringCase("Kunden.CDX", "kUNDEN.cdx"));
  EXPECT_FALSE(equalsIgnoringCase("KUNDE", "KUNDEN"));
  EXPECT_FALSE(equalsIgnoringCase("Ä", "ä"));  // not ASCII
  EXPECT_FALSE(equalsIgnoringCase("[", "{"));  // 0x5B and 0x7B differ by 0x20 but are no letters
}

TEST(Strings, AllDigitsWantsAtLeastOneDigitAndNothingElse) {
  EXPECT_TRUE(allDigits("0123456789"));
  for (const char* s : {"", " 1", "1 ", "-1", "+1", "1.0", "1,0", "١"}) EXPECT_FALSE(allDigits(s)) << s;
}

TEST(Strings, GermanCaseRulesOnUtf8) {
  EXPECT_EQ(upperUtf8("müller straße äö é"), "MÜLLER STRAßE ÄÖ é");
  EXPECT_EQ(lowerUtf8("MÜLLER STRAßE ÄÖ É"), "müller straße äö É");
  // A lone lead byte at the end and continuation bytes that look like letters stay as they are.
  EXPECT_EQ(upperUtf8("a\xC3"), "A\xC3");
  EXPECT_EQ(upperUtf8("\xC3\x61"), "\xC3\x61");
  std::string s = "öl";
  upperUtf8InPlace(s);
  EXPECT_EQ(s, "ÖL");
  lowerUtf8InPlace(s);
  EXPECT_EQ(s, "öl");
}

// Sorted as a German reader looks names up: umlauts with their base letter, "ß" as "ss", case
// aside; ties settled so that the order is total and the same on every system.
TEST(Strings, GermanCompareSortsLikeAPhoneBook) {
  std::vector<std::string> names = {"Zöhrer", "Ärztekammer", "Bauer",    "Öztürk",  "Adler",  "Strauß",
                                    "Straub", "Strasser",    "Müller",   "Mueller", "Muller", "müller",
                                    "Ulm",    "Übel",        "abendrot", "Ober"};
  std::sort(names.begin(), names.end(), germanLess);
  EXPECT_EQ(names, (std::vector<std::string>{"abendrot", "Adler", "Ärztekammer", "Bauer", "Mueller", "Muller", "müller",
                                             "Müller", "Ober", "Öztürk", "Strasser", "Straub", "Strauß", "Übel", "Ulm",
                                             "Zöhrer"}));
  const struct {
    const char *a, *b;
    int want;
  } cases[] = {
      {"Ä", "A", 1}, {"A", "Ä", -1}, {"Straße", "Strasse", 1}, {"Straße", "Strassf", -1}, {"", "", 0},
      {"x", "x", 0}, {"a", "B", -1}, {"Ä", "B", -1},           {"ß", "st", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(germanCompare(c.a, c.b), c.want) << c.a << " " << c.b;
}

}  // namespace
}  // namespace zentor::base
