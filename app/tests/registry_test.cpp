/*
 * Tests the company list kept in FIRMEN.TXT through CompanyRegistry: loading a hand-edited file,
 * the error kind, line and German message for each kind of damage, adding and renaming that refuse
 * bad input without changing the list, and saving that keeps comments, order and the file's
 * encoding. The start-up helpers work on the same registry: GETFIRMA picks a company and points
 * the Globals at its data directory, and CHKPROJECTDIR refuses data tables left in the program
 * directory. Each test works in its own ScratchDir, and a load result is read through ok(),
 * registry and error.
 */
#include "app/registry.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::app {
namespace {

using testkit::readFile;
using testkit::ScratchDir;
using testkit::writeFile;
using Kind = RegistryError::Kind;

TEST(Registry, LoadsAHandWrittenFileInOrder) {
  ScratchDir dir;
  // Blanks around '=' and ';' are trimmed, a leading zero is read away, semicolons after the
  // second one belong to the name, and a last line without a line break still counts.
  writeFile(dir.file("firmen.txt"),  // any case of the name
            "; Firmen\r\n"
            "modus = Mehrfirmen\r\n"
            "\r\n"
            "FIRMA=02;1;B\xE4"
            "ckerei Schmidt\r\n"
            "  Firma = 1 ; 3 ; Muster; GmbH & Co  \n"
            "FIRMA=10;0;Zehn");
  auto r = CompanyRegistry::load(dir.dir());
  ASSERT_TRUE(r.ok()) << registryErrorText(r.error);
  EXPECT_EQ(r.registry->mode(), RegistryMode::kMulti);
  // Entries stay in file order, not sorted by number.
  EXPECT_EQ(r.registry->entries(),
            (std::vector<CompanyEntry>{{2, 1, "Bäckerei Schmidt"}, {1, 3, "Muster; GmbH & Co"}, {10, 0, "Zehn"}}));
  // Display lines pad the number to two digits before the name.
  EXPECT_EQ(r.registry->displayLines(),
            (std::vector<std::string>{"02 Bäckerei Schmidt", "01 Muster; GmbH & Co", "10 Zehn"}));
}

struct BadFile {
  const char* content;
  Kind kind;
  int line;
  const char* text;  // the message shown to the user
};

class RegistryLoadErrorTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(RegistryLoadErrorTest, GivesAClearMessage) {
  ScratchDir dir;
  writeFile(dir.file("FIRMEN.TXT"), GetParam().content);
  const auto r = CompanyRegistry::load(dir.dir());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error.kind, GetParam().kind);
  EXPECT_EQ(r.error.line, GetParam().line);
  EXPECT_EQ(registryErrorText(r.error), GetParam().text);
}

// The cases show the order of checks: a file without any FIRMA line is kEmpty, mode or not, and
// only one with companies but no MODUS is kNoMode. Number 1 to 99 and Mandant 0 to 32767 are
// enforced, a Mandant that is no number gets the range message, 01 duplicates 1 and is quoted
// padded, and line numbers count comment and blank lines too.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryLoadErrorTest,
    ::testing::Values(
        BadFile{"", Kind::kEmpty, 0,
                "Es ist keine Firma eingerichtet: Die Firmenliste FIRMEN.TXT enthält keine Firma."},
        BadFile{"; nur Kommentar\r\nMODUS=MEHRFIRMEN\r\n", Kind::kEmpty, 0,
                "Es ist keine Firma eingerichtet: Die Firmenliste FIRMEN.TXT enthält keine Firma."},
        BadFile{"FIRMA=1;1;A\r\n", Kind::kNoMode, 0,
                "Die Firmenliste FIRMEN.TXT ist unvollständig: Es fehlt die Zeile MODUS=EINZELFIRMA oder "
                "MODUS=MEHRFIRMEN."},
        BadFile{"MODUS=MEHRFIRMEN\r\nFIRMA=1;1;A\r\nFirma 2\r\n", Kind::kDamaged, 3,
                "Die Firmenliste FIRMEN.TXT ist fehlerhaft (Zeile 3): Erwartet wird MODUS=… oder "
                "FIRMA=Nummer;Mandant;Name."},
        BadFile{"MODUS=MEHRFIRMEN\r\nFIRMA=100;1;A\r\n", Kind::kDamaged, 2,
                "Die Firmenliste FIRMEN.TXT ist fehlerhaft (Zeile 2): Die Firmennummer muss zwischen 1 und 99 liegen."},
        BadFile{"MODUS=MEHRFIRMEN\r\nFIRMA=0;1;A\r\n", Kind::kDamaged, 2,
                "Die Firmenliste FIRMEN.TXT ist fehlerhaft (Zeile 2): Die Firmennummer muss zwischen 1 und 99 liegen."},
        BadFile{"MODUS=MEHRFIRMEN\r\nFIRMA=1;x;A\r\n", Kind::kDamaged, 2,
                "Die Firmenliste FIRMEN.TXT ist fehlerhaft (Zeile 2): Die Mandantennummer muss zwischen 0 und 32767 "
                "liegen."},
        BadFile{"MODUS=MEHRFIRMEN\r\nFIRMA=1;1\r\n", Kind::kDamaged, 2,
                "Die Firmenliste FIRMEN.TXT ist fehlerhaft (Zeile 2): Erwartet wird FIRMA=Nummer;Mandant;Name."},
        BadFile{"MODUS=MEHRFIRMEN\r\nFIRMA=1;1;  \r\n", Kind::kDamaged, 2,
                "Die Firmenliste FIRMEN.TXT ist fehlerhaft (Zeile 2): Der Firmenname fehlt."},
        BadFile{"MODUS=MEHRFIRMEN\r\nFIRMA=1;1;A\r\nFIRMA=01;2;B\r\n", Kind::kDamaged, 3,
                "Die Firmenliste FIRMEN.TXT ist fehlerhaft (Zeile 3): Die Firmennummer 01 ist doppelt vergeben."},
        BadFile{
            "MODUS=ZWEI\r\nFIRMA=1;1;A\r\n", Kind::kDamaged, 1,
            "Die Firmenliste FIRMEN.TXT ist fehlerhaft (Zeile 1): Der Modus muss EINZELFIRMA oder MEHRFIRMEN sein."},
        BadFile{"MODUS=MEHRFIRMEN\r\nMODUS=MEHRFIRMEN\r\nFIRMA=1;1;A\r\n", Kind::kDamaged, 2,
                "Die Firmenliste FIRMEN.TXT ist fehlerhaft (Zeile 2): Die Zeile MODUS darf nur einmal vorkommen."},
        BadFile{"MODUS=EINZELFIRMA\r\n; x\r\nFIRMA=1;1;A\r\nFIRMA=2;1;B\r\n", Kind::kDamaged, 4,
                "Die Firmenliste FIRMEN.TXT ist fehlerhaft (Zeile 4): Im Einzelfirmenbetrieb darf nur eine Firma "
                "eingetragen sein."}));

// Without a company list the message names the directory as passed, trailing slash included.
TEST(Registry, MissingFileNamesTheDirectory) {
  ScratchDir dir;
  const auto r = CompanyRegistry::load(dir.dir());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error.kind, Kind::kMissing);
  EXPECT_EQ(
      registryErrorText(r.error),
      "Es ist keine Firma eingerichtet: Die Firmenliste FIRMEN.TXT fehlt im Programmverzeichnis " + dir.dir() + ".");
}

struct AddCase {
  CompanyEntry entry;
  std::optional<Kind> refused;
};

class RegistryAddTest : public ::testing::TestWithParam<AddCase> {};

// The list is seeded with number 5; a refused add must leave just that one entry.
TEST_P(RegistryAddTest, AcceptsOrRefusesWithoutChange) {
  CompanyRegistry reg(RegistryMode::kMulti);
  ASSERT_FALSE(reg.add({5, 1, "Fünf"}));
  const auto err = reg.add(GetParam().entry);
  EXPECT_EQ(err ? std::optional<Kind>(err->kind) : std::nullopt, GetParam().refused);
  EXPECT_EQ(reg.entries().size(), GetParam().refused ? 1u : 2u);
}

// Both ends of each range are accepted and the values just beyond refused; a name with a line
// break is refused like an empty one, and on a new list with no file behind it a name with Ł
// cannot be stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryAddTest,
    ::testing::Values(AddCase{{1, 0, "Eins"}, std::nullopt}, AddCase{{99, 32767, "X"}, std::nullopt},
                      AddCase{{5, 1, "Doppelt"}, Kind::kDuplicate}, AddCase{{0, 1, "Null"}, Kind::kOutOfRange},
                      AddCase{{100, 1, "Hundert"}, Kind::kOutOfRange}, AddCase{{7, -1, "X"}, Kind::kBadMandant},
                      AddCase{{7, 32768, "X"}, Kind::kBadMandant}, AddCase{{7, 1, "   "}, Kind::kEmptyName},
                      AddCase{{7, 1, "Zwei\r\nZeilen"}, Kind::kEmptyName},
                      AddCase{{7, 1, "Łódź GmbH"}, Kind::kUnstorableName}));

// add trims the name; in single-company mode a second add is refused; rename checks the new name
// as add does and names an unknown number padded, and neither refusal touches the stored name.
TEST(Registry, SingleCompanyTakesOneEntryAndRenameChecksNames) {
  CompanyRegistry reg(RegistryMode::kSingle);
  ASSERT_FALSE(reg.add({1, 1, "  Allein GmbH "}));
  EXPECT_EQ(reg.entries().front().cFirma, "Allein GmbH");
  const auto full = reg.add({2, 1, "Zweite"});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->kind, Kind::kSingleFull);
  EXPECT_EQ(registryErrorText(*full), "Im Einzelfirmenbetrieb kann nur eine Firma eingerichtet werden.");
  ASSERT_FALSE(reg.rename(1, "Neu & Co"));
  EXPECT_EQ(reg.entries().front().cFirma, "Neu & Co");
  EXPECT_EQ(reg.rename(1, "")->kind, Kind::kEmptyName);
  const auto missing = reg.rename(3, "X");
  EXPECT_EQ(registryErrorText(*missing), "Die Firma 03 ist nicht eingerichtet.");
  EXPECT_EQ(reg.entries().front().cFirma, "Neu & Co");
}

// Adding 03 before 01 shows that entries are written in the order added. A new file gets CR LF
// line ends and umlauts as single bytes; find rather than equality allows other lines around
// these.
TEST(Registry, NewRegistrySavesReadableWindowsFileAndLoadsBack) {
  ScratchDir dir;
  CompanyRegistry reg(RegistryMode::kMulti);
  ASSERT_FALSE(reg.add({3, 2, "Müller & Söhne"}));
  ASSERT_FALSE(reg.add({1, 1, "Erste"}));
  ASSERT_FALSE(reg.save(dir.dir()));
  const std::string bytes = readFile(dir.file("FIRMEN.TXT"));
  EXPECT_NE(bytes.find("MODUS=MEHRFIRMEN\r\nFIRMA=03;2;M\xFCller & S\xF6hne\r\nFIRMA=01;1;Erste\r\n"),
            std::string::npos)
      << bytes;
  const auto back = CompanyRegistry::load(dir.dir());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.registry->entries(), reg.entries());
  EXPECT_EQ(back.registry->mode(), RegistryMode::kMulti);
}

// Saving rewrites a renamed entry in its own line and puts a new entry right after the last FIRMA
// line, ahead of the trailing blank line and comment, which stay byte for byte.
TEST(Registry, SavingKeepsCommentsAndPlacesNewEntriesAfterTheLast) {
  ScratchDir dir;
  writeFile(dir.file("FIRMEN.TXT"),
            "; Verwaltet von Frau Meier\r\n"
            "MODUS=MEHRFIRMEN\r\n"
            "FIRMA=01;1;Alt\r\n"
            "; Filiale\r\n"
            "FIRMA=02;1;Filiale\r\n"
            "\r\n"
            "; Ende der Liste\r\n");
  auto r = CompanyRegistry::load(dir.dir());
  ASSERT_TRUE(r.ok());
  ASSERT_FALSE(r.registry->rename(1, "Neu"));
  ASSERT_FALSE(r.registry->add({7, 2, "Sieben"}));
  ASSERT_FALSE(r.registry->save(dir.dir()));
  EXPECT_EQ(readFile(dir.file("FIRMEN.TXT")),
            "; Verwaltet von Frau Meier\r\n"
            "MODUS=MEHRFIRMEN\r\n"
            "FIRMA=01;1;Neu\r\n"
            "; Filiale\r\n"
            "FIRMA=02;1;Filiale\r\n"
            "FIRMA=07;2;Sieben\r\n"
            "\r\n"
            "; Ende der Liste\r\n");
}

TEST(Registry, SaveIntoMissingDirectoryIsAnError) {
  ScratchDir dir;
  CompanyRegistry reg;
  ASSERT_FALSE(reg.add({1, 1, "A"}));
  // save does not create the directory; a missing one gives kUnwritable.
  const auto err = reg.save(dir.file("fehlt/"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind, Kind::kUnwritable);
}

// Builds a registry for the GETFIRMA tests; a fixture entry that add refuses fails the calling
// test.
CompanyRegistry registry(RegistryMode mode, std::vector<CompanyEntry> entries) {
  CompanyRegistry reg(mode);
  for (auto& e : entries) EXPECT_FALSE(reg.add(e));
  return reg;
}

// With one company in single mode the chooser is never called and the data directory is the
// program directory itself.
TEST(GetFirma, SingleCompanyUsesTheProgramDirectoryWithoutAsking) {
  Globals g;
  g.setProgramDirectory("/opt/zentor/");
  bool asked = false;
  const auto got = GETFIRMA(g, registry(RegistryMode::kSingle, {{4, 2, "Allein"}}), [&](const auto&) {
    asked = true;
    return std::optional<size_t>(0);
  });
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (CompanyEntry{4, 2, "Allein"}));
  EXPECT_FALSE(asked);
  EXPECT_EQ(g.dataDirectory(), "/opt/zentor/");
  EXPECT_EQ(g.gnFirma, 0);  // copied by start-up later
}

// In multi mode the chooser is shown the display lines even for one entry; the data directory
// becomes the program directory plus FIRMA and the two-digit number, and it alone makes up the
// session's search path.
TEST(GetFirma, MultiCompanyAsksEvenForOneEntry) {
  Globals g;
  g.setProgramDirectory("/opt/zentor/");
  std::vector<std::string> shown;
  const auto got = GETFIRMA(g, registry(RegistryMode::kMulti, {{4, 2, "Vier"}}), [&](const auto& lines) {
    shown = lines;
    return std::optional<size_t>(0);
  });
  EXPECT_EQ(shown, std::vector<std::string>{"04 Vier"});
  ASSERT_TRUE(got);
  EXPECT_EQ(g.dataDirectory(), "/opt/zentor/FIRMA04/");
  EXPECT_EQ(g.session().searchPath(), std::vector<std::string>{"/opt/zentor/FIRMA04/"});
}

TEST(GetFirma, CancelLeavesTheDataDirectory) {
  Globals g;
  g.setProgramDirectory("/opt/zentor/");
  g.setDataDirectory("/opt/zentor/FIRMA01/");
  const auto reg = registry(RegistryMode::kMulti, {{1, 1, "A"}, {2, 1, "B"}});
  // The chooser's result indexes the display lines from 0; cancel and an index past the end (2
  // with 2 entries) both return nothing and leave the data directory as set before.
  EXPECT_FALSE(GETFIRMA(g, reg, [](const auto&) { return std::optional<size_t>(); }));
  EXPECT_FALSE(GETFIRMA(g, reg, [](const auto&) { return std::optional<size_t>(2); }));  // out of range
  EXPECT_EQ(g.dataDirectory(), "/opt/zentor/FIRMA01/");
  const auto got = GETFIRMA(g, reg, [](const auto&) { return std::optional<size_t>(1); });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->cFirma, "B");
  EXPECT_EQ(g.dataDirectory(), "/opt/zentor/FIRMA02/");
}

// An existing company folder written in lower case is taken as it is, so the name is matched
// ignoring case.
TEST(GetFirma, UsesAnExistingCompanyDirectoryInAnyCase) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("firma03"));
  Globals g;
  g.setProgramDirectory(dir.dir());
  ASSERT_TRUE(
      GETFIRMA(g, registry(RegistryMode::kMulti, {{3, 1, "C"}}), [](const auto&) { return std::optional<size_t>(0); }));
  EXPECT_EQ(g.dataDirectory(), dir.dir() + "firma03/");
}

struct ProjectDirCase {
  std::vector<const char*> programFiles;
  bool multi;
  bool expected;
};

class ChkProjectDirTest : public ::testing::TestWithParam<ProjectDirCase> {};

// FIRMA01 always exists; in multi mode it is the data directory, in single mode the program
// directory is. A refusal is reported by exactly one error message with no owner window.
TEST_P(ChkProjectDirTest, RefusesDataFilesInTheProgramDirectory) {
  const auto& c = GetParam();
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("FIRMA01"));
  for (const char* f : c.programFiles) writeFile(dir.file(f), "x");
  Globals g;
  g.setProgramDirectory(dir.dir());
  g.setDataDirectory(c.multi ? dir.file("FIRMA01/") : dir.dir());
  base::RecordingMessageService messages;
  EXPECT_EQ(CHKPROJECTDIR(g, messages), c.expected);
  if (c.expected) {
    EXPECT_TRUE(messages.messages.empty());
  } else {
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "Datenfiles im Programmverzeichnis");
    EXPECT_EQ(messages.messages[0].title, "ZENTOR");
    EXPECT_EQ(messages.messages[0].icon, base::MessageIcon::kError);
    EXPECT_EQ(messages.messages[0].owner, nullptr);
  }
}

// Table names match in any case and with a year after UMS; index files and the shared tables are
// allowed, and in single-company mode nothing is refused because the data directory is the program
// directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChkProjectDirTest,
    ::testing::Values(
        ProjectDirCase{{}, true, true}, ProjectDirCase{{"AGR.DBF"}, true, false},
        ProjectDirCase{{"agr.dbf"}, true, false}, ProjectDirCase{{"Apo.Dbf"}, true, false},
        ProjectDirCase{{"UMS2024.DBF"}, true, false}, ProjectDirCase{{"ums.dbf"}, true, false},
        ProjectDirCase{{"fdt.ini"}, true, false},
        // customer tables, counters and VAT rates may be shared from the program directory
        ProjectDirCase{{"KND.DBF", "KGR.DBF", "LND.DBF", "MWS.DBF", "KRS.DBF", "AGR.CDX", "UMS2024.CDX"}, true, true},
        ProjectDirCase{{"AGR.DBF", "FDT.INI"}, false, true}));  // single company: data belong there

}  // namespace
}  // namespace zentor::app

namespace zentor::app {
namespace {

// Runs once with and once without a UTF-8 byte order mark. A file already holding UTF-8 stays
// UTF-8 on save: a name with Ł loads and is kept, Köln is added in UTF-8, the mark is kept only
// where it was, and 1 is rewritten as 01.
TEST(Registry, FileSavedAsUtf8ByAnEditorKeepsItsEncoding) {
  for (const std::string& bom : {std::string("\xEF\xBB\xBF"), std::string()}) {
    ScratchDir dir;
    writeFile(dir.file("FIRMEN.TXT"), bom + "; Fa. Müller\r\nMODUS=MEHRFIRMEN\r\nFIRMA=1;1;Bäckerei Łukasz\r\n");
    auto r = CompanyRegistry::load(dir.dir());
    ASSERT_TRUE(r.ok()) << registryErrorText(r.error);
    EXPECT_EQ(r.registry->entries().front().cFirma, "Bäckerei Łukasz");
    ASSERT_FALSE(r.registry->add({2, 1, "Köln"}));
    ASSERT_FALSE(r.registry->save(dir.dir()));
    EXPECT_EQ(readFile(dir.file("FIRMEN.TXT")),
              bom + "; Fa. Müller\r\nMODUS=MEHRFIRMEN\r\nFIRMA=01;1;Bäckerei Łukasz\r\nFIRMA=02;1;Köln\r\n");
  }
}

}  // namespace
}  // namespace zentor::app
