/*
 * Tests the writer and reader of line-based text files. A TextFileWriter collects lines or free
 * text in memory, encoded as Windows-1252 or UTF-8 with CR LF line ends, and records each
 * character it cannot hold as a TextProblem with line, column and code point; on commit it refuses
 * the whole file or writes it with replacements, depending on its options. Cases that never commit
 * use paths under /nowhere and check bytes() directly, while file cases use a ScratchDir. A
 * separate rival process rewrites one file in a loop and is killed at varying moments, so the test
 * can show the file is always complete. decodeTextFile and readTextFile detect the encoding and a
 * byte order mark and split any mix of line ends, and a round trip checks them against the writer.
 */
#include "exports/text_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testkit/files.h"
#include "testkit/rival.h"
#include "testkit/scratch_dir.h"

namespace zentor::exports {
namespace {

using testkit::fileExists;
using testkit::readFile;
using testkit::ScratchDir;
using testkit::writeFile;
using Kind = TextProblem::Kind;

// Lists the bare file names in a directory, so a test can show that a failed commit left nothing
// next to its target.
std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

// The expected bytes include the CR LF that the writer appends; the problems are listed in the
// order they must be recorded.
struct EncodeCase {
  const char* what;
  std::string line;     // handed to line()
  std::string refused;  // bytes with kReplace (CR LF included)
  std::vector<TextProblem> problems;
};

TEST(TextFileWriterTest, EncodesLinesAsWindows1252AndCatchesWhatItCannotHold) {
  const std::vector<EncodeCase> cases = {
      {"umlauts and sharp s",
       "Müller & Söhne, Straße",
       "M\xFCller & S\xF6hne, Stra\xDF"
       "e\r\n",
       {}},
      {"the characters of 0x80-0x9F", "€ „Zitat“ – Œuvre ž …", "\x80 \x84Zitat\x93 \x96 \x8Cuvre \x9E \x85\r\n", {}},
      {"an empty line", "", "\r\n", {}},
      {"Hungarian double acute", "Erdős", "Erd?s\r\n", {{Kind::kUnmappable, 1, 4, 0x151}}},
      {"CJK and emoji, columns count characters",
       "中a😀",
       "?a?\r\n",
       {{Kind::kUnmappable, 1, 1, 0x4E2D}, {Kind::kUnmappable, 1, 3, 0x1F600}}},
      {"LF inside a field", "Zusatz\nzweite Zeile", "Zusatz zweite Zeile\r\n", {{Kind::kLineBreak, 1, 7, '\n'}}},
      {"CR LF inside a field is one break", "a\r\nb", "a b\r\n", {{Kind::kLineBreak, 1, 2, '\r'}}},
      {"a truncated sequence", "Gr\xC3", "Gr?\r\n", {{Kind::kMalformed, 1, 3, 0xC3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Options are, in order, the encoding, what to do with unmappable characters, the replacement
    // character and, as the later test shows, whether to write a byte order mark. The path is
    // never committed, so only the buffer is checked.
    TextFileWriter w("/nowhere/X.DAT", {Encoding::kWindows1252, Unmappable::kReplace, '?'});
    w.line(c.line);
    EXPECT_EQ(w.bytes(), c.refused);
    // Asserting on the size first keeps the loop below from indexing past the shorter vector.
    ASSERT_EQ(w.problems().size(), c.problems.size());
    // Columns are 1-based counts of characters, not bytes: in "中a😀" the emoji is column 3, though
    // it starts at byte 5. An LF inside a line becomes a space and is reported at its column, and
    // CR LF counts as one break, reported at the CR.
    for (size_t k = 0; k < c.problems.size(); ++k) {
      EXPECT_EQ(w.problems()[k].kind, c.problems[k].kind);
      EXPECT_EQ(w.problems()[k].line, c.problems[k].line);
      EXPECT_EQ(w.problems()[k].column, c.problems[k].column);
      EXPECT_EQ(w.problems()[k].character, c.problems[k].character);
    }
  }
}

TEST(TextFileWriterTest, RefusingWritesNothingAndNamesFileLineAndCharacter) {
  ScratchDir dir;
  const std::string path = dir.file("MAILING.DAT");
  writeFile(path, "old content\r\n");
  // With the default options, any character that Windows-1252 cannot hold makes commit fail.
  TextFileWriter w(path);  // refusing is the default
  w.line("Anrede|Zuname");
  w.line("Herr|Erdős");
  w.line("Frau|中");
  const auto st = w.commit();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.code(), dbf::Status::Code::kInvalidArgument);
  EXPECT_EQ(st.message(), path + ": not written, line 2, column 9: U+0151 has no Windows-1252 byte (and 1 more)");
  EXPECT_EQ(readFile(path), "old content\r\n");
  // Shows that a refused commit leaves no temporary file behind, only the untouched target.
  EXPECT_EQ(entriesOf(dir.dir()), std::vector<std::string>{"MAILING.DAT"});  // no temporary file left
}

TEST(TextFileWriterTest, ReplacingWritesTheFileAndKeepsTheProblemsForTheCaller) {
  ScratchDir dir;
  const std::string path = dir.file("UMSAETZE.DAT");
  TextFileWriter w(path, {Encoding::kWindows1252, Unmappable::kReplace, '_'});
  w.line("Datum|Name");
  w.line("05.03.2009|Łukasz");
  ASSERT_TRUE(w.commit().ok());
  // The writer replaces Ł with the chosen '_'. The commit still succeeds, and the problem stays
  // readable afterwards.
  EXPECT_EQ(readFile(path), "Datum|Name\r\n05.03.2009|_ukasz\r\n");
  EXPECT_EQ(w.lineCount(), 2u);
  ASSERT_EQ(w.problems().size(), 1u);
  // "05.03.2009|" is 11 characters, so Ł is column 12.
  EXPECT_EQ(describe(w.problems()[0]), "line 2, column 12: U+0141 has no Windows-1252 byte");
}

TEST(TextFileWriterTest, DocumentTextGetsCrLfWhateverItsLineEnds) {
  TextFileWriter w("/nowhere/doc.xml", {Encoding::kUtf8});
  // LF, CR LF and a lone CR each become CR LF. The trailing "d" has no line end yet, so the "x"
  // from the next call joins it as "dx".
  w.text("a\nb\r\nc\rd");
  w.text("x\r");  // a CR LF split across two calls stays one line end
  w.text("\ny\n");
  EXPECT_EQ(w.bytes(), "a\r\nb\r\nc\r\ndx\r\ny\r\n");
  // The five lines are a, b, c, dx and y.
  EXPECT_EQ(w.lineCount(), 5u);
  EXPECT_TRUE(w.problems().empty());
  w.text("z\r");
  w.line("\nq");  // a line of its own: its LF is no part of the CR before it
  // That LF counts as a line break inside the line, which is the only problem here.
  ASSERT_EQ(w.problems().size(), 1u);
  EXPECT_EQ(w.problems()[0].kind, Kind::kLineBreak);

  // The fourth option writes a UTF-8 byte order mark before the first line. UTF-8 can encode every
  // character, so refusing finds nothing.
  TextFileWriter bom("/nowhere/b.txt", {Encoding::kUtf8, Unmappable::kRefuse, '?', true});
  bom.line("Grüße 中");
  EXPECT_EQ(bom.bytes(), "\xEF\xBB\xBFGrüße 中\r\n");
  EXPECT_TRUE(bom.problems().empty());
}

TEST(TextFileWriterTest, FailedWriteNamesTheFileAndCommitIsOnce) {
  ScratchDir dir;
  // The parent directory does not exist, so the commit must fail with a message that names the
  // path.
  const std::string path = dir.file("missing/Debitor.txt");
  TextFileWriter w(path);
  w.line("20000;5;");
  const auto st = w.commit();
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.message().find(dir.file("missing")), std::string::npos) << st.message();

  TextFileWriter twice(dir.file("a.txt"));
  ASSERT_TRUE(twice.commit().ok());
  // A writer commits at most once: the second call fails even after a first success.
  EXPECT_FALSE(twice.commit().ok());
}

// Builds exactly what one pass of rewriteForever commits: 5000 copies of a line, each ending in CR
// LF.
std::string repeated(const std::string& line) {
  std::string s;
  for (int k = 0; k < 5000; ++k) s += line + "\r\n";
  return s;
}

// The two lines differ, so a file that mixed passes would match neither full version.
const std::string kLineA(200, 'A'), kLineB(200, 'B');

// Writes the file again and again, A lines and B lines by turns, until it is killed.
// Argument: the file.
ZENTOR_RIVAL(rewriteForever) {
  // Each pass builds a new writer and commits a whole file, alternating A and B lines on odd and
  // even k.
  for (int k = 0;; ++k) {
    TextFileWriter w(args.at(0));
    for (int n = 0; n < 5000; ++n) w.line(k % 2 ? kLineB : kLineA);
    // Status 3 tells the test that the process stopped by itself instead of being killed.
    if (!w.commit().ok()) return 3;
  }
}

// A writer killed at any moment leaves the old file or the new one, never a mix or a stub.
TEST(TextFileWriterTest, KilledWriterLeavesACompleteFile) {
  ScratchDir dir;
  const std::string path = dir.file("Eurobu.txt");
  const std::string a = repeated(kLineA), b = repeated(kLineB);
  for (int round = 0; round < 4; ++round) {
    // Removing the file first makes the wait below last until this round's rival has committed at
    // least once.
    std::filesystem::remove(path);
    testkit::Rival writer = testkit::startRival("rewriteForever", {path});
    // Polls up to 20000 times at 1 ms, so the wait gives up after roughly 20 seconds.
    for (int wait = 0; wait < 20000 && !fileExists(path); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Waits 5, 18, 31 and 44 ms in rounds 0 to 3, so the kill lands at different points of a
    // rewrite.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 13 * round));
    const int status = testkit::kill(writer);
    // The test treats -1 as meaning the kill ended the rival; any exit status, such as 3, means it
    // stopped on its own.
    ASSERT_EQ(status, -1) << "the writer stopped by itself, status " << status;
    const std::string got = readFile(path);
    // Only a byte-exact old or new file passes; a stub, an empty file or a mix fails.
    EXPECT_TRUE(got == a || got == b) << "round " << round << ": " << got.size() << " bytes";
  }
}

struct DecodeCase {
  const char* what;
  std::string bytes;
  Encoding encoding;
  // Whether a byte order mark was found. The expected lines carry no line ends.
  bool bom;
  std::vector<std::string> lines;
};

TEST(TextFileReadTest, DetectsEncodingAndSplitsAnyLineEnds) {
  const std::vector<DecodeCase> cases = {
      {"Windows-1252 with CR LF", "Gr\xFC\xDF Gott\r\nzwei\r\n", Encoding::kWindows1252, false, {"Grüß Gott", "zwei"}},
      {"the euro byte", "\x80 12,50", Encoding::kWindows1252, false, {"€ 12,50"}},
      {"UTF-8 with mark and LF", "\xEF\xBB\xBFGrüß\nzwei\n", Encoding::kUtf8, true, {"Grüß", "zwei"}},
      {"UTF-8 without mark, lone CR", "Grüß\rzwei", Encoding::kUtf8, false, {"Grüß", "zwei"}},
      {"ASCII only", "a;b;\r\n", Encoding::kWindows1252, false, {"a;b;"}},
      {"empty lines inside stay", "a\r\n\r\n\nb", Encoding::kWindows1252, false, {"a", "", "", "b"}},
      {"no end after the last line", "abc", Encoding::kWindows1252, false, {"abc"}},
      {"an empty file", "", Encoding::kWindows1252, false, {}},
      {"DOS end-of-file mark", "a\r\n\x1A", Encoding::kWindows1252, false, {"a"}},
      {"a mark before Windows-1252 text", "\xEF\xBB\xBFM\xFCller", Encoding::kWindows1252, true, {"Müller"}},
  };
  // Valid UTF-8 with non-ASCII characters or a mark reads as UTF-8, and pure ASCII reports
  // Windows-1252. A mark before bytes that are not UTF-8 is still reported, but the text decodes
  // as Windows-1252. Empty lines are kept, a missing final line end still yields the last line,
  // the DOS end-of-file mark is dropped, and empty input gives no lines.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = decodeTextFile(c.bytes, "K.DAT");
    ASSERT_TRUE(got.ok()) << got.status().toString();
    EXPECT_EQ(got->encoding, c.encoding);
    EXPECT_EQ(got->byteOrderMark, c.bom);
    EXPECT_EQ(got->lines, c.lines);
  }
}

TEST(TextFileReadTest, RefusesUtf16AndMissingFilesByName) {
  // The literal is split so that the 'a' is not read as another hex digit of the escape. The
  // explicit length 4 keeps the NUL that would otherwise end the string.
  auto utf16 = decodeTextFile(std::string("\xFF\xFE"
                                          "a\0",
                                          4),
                              "KUNDEN.TXT");
  ASSERT_FALSE(utf16.ok());
  EXPECT_EQ(utf16.status().code(), dbf::Status::Code::kNotSupported);
  // Refusals name the file given as the second argument.
  EXPECT_NE(utf16.status().message().find("KUNDEN.TXT"), std::string::npos);

  ScratchDir dir;
  auto missing = readTextFile(dir.file("Eurobu.txt"));
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.status().isNotFound()) << missing.status().toString();
}

TEST(TextFileReadTest, ReadsBackWhatTheWriterWrote) {
  ScratchDir dir;
  const std::string path = dir.file("Debitor.txt");
  // Includes an empty line, and characters whose Windows-1252 bytes lie above 0x7F. The default
  // writer encodes them, and the reader must detect Windows-1252 again.
  const std::vector<std::string> lines = {"20000;5;;;;Dr. Müller Jörg;Hauptstraße 1;Wien;", "", "€;„“;"};
  TextFileWriter w(path);
  for (const auto& l : lines) w.line(l);
  ASSERT_TRUE(w.commit().ok());
  auto back = readTextFile(path);
  ASSERT_TRUE(back.ok()) << back.status().toString();
  EXPECT_EQ(back->encoding, Encoding::kWindows1252);
  EXPECT_EQ(back->lines, lines);
}

}  // namespace
}  // namespace zentor::exports
