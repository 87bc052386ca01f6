#include "app/company.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include "data/catalogue.h"
#include "data/tables.h"
#include "logic/backup.h"
#include "testkit/faultfs.h"
#include "testkit/files.h"
#include "testkit/rival.h"
#include "testkit/scratch_dir.h"

namespace zentor::app {
namespace {

using testkit::fileExists;
using testkit::ScratchDir;

// An installation below a "winapps" directory (so the exit maintenance applies) with company 1.
struct Installation {
  explicit Installation(dbf::FileSystem& fs = dbf::FileSystem::defaultFileSystem()) : g(fs) {
    programDir = root.dir() + "winapps/zentor/";
    dataDir = programDir + "FIRMA01/";
    std::filesystem::create_directories(dataDir);
    g.setProgramDirectory(programDir);
    g.setDataDirectory(dataDir);
  }
  ScratchDir root;
  std::string programDir, dataDir;
  Globals g;
  base::RecordingMessageService messages;

  data::Env env() { return companyEnv(g); }
  // The line the conversion adds about its safety copy, the first of the day.
  std::string backupNotice() const {
    return "Die Daten wurden vorher gesichert in " + programDir + "Sicherung/" + dbf::Date::today().dtos() + "_1";
  }
  // Every table file of both directories passes the engine's integrity check.
  void expectSoundFiles() {
    for (const std::string& dir : {programDir, dataDir}) {
      for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".DBF") continue;
        EXPECT_EQ(dbf::checkTableFile(g.session(), e.path().string()), std::vector<std::string>{}) << e.path();
      }
    }
  }
};

// The catalogue's fields of `table` with one field changed (or removed when width is 0).
std::vector<dbf::FieldDef> olderLayout(const char* table, const char* field, int width, int decimals = 0) {
  std::vector<dbf::FieldDef> out;
  for (dbf::FieldDef f : data::tableDef(table).fields) {
    if (f.name == field) {
      if (width == 0) continue;
      f.width = width;
      f.decimals = decimals;
    }
    out.push_back(f);
  }
  return out;
}

void createOld(Installation& in, const std::string& dir, const char* file, const std::vector<dbf::FieldDef>& fields,
               const std::vector<std::vector<std::pair<std::string, dbf::Value>>>& records, int deletedRecord = 0) {
  ASSERT_TRUE(dbf::Table::create(in.g.session(), dir + file, fields).ok());
  auto t = dbf::Table::open(in.g.session(), dir + file);
  ASSERT_TRUE(t.ok());
  int n = 0;
  for (const auto& r : records) {
    ASSERT_TRUE(t.value()->append().ok());
    for (const auto& [name, v] : r) ASSERT_TRUE(t.value()->put(name, v).ok()) << name;
    if (++n == deletedRecord) t.value()->deleteRecord();
    ASSERT_TRUE(t.value()->commit().ok());
  }
  t.value()->close();
}

const dbf::FieldDef* fieldOf(Installation& in, const std::string& path, const char* name) {
  static std::vector<dbf::FieldDef> fields;
  auto t = dbf::Table::open(in.g.session(), path, dbf::OpenOptions{true, true});
  if (!t.ok()) return nullptr;
  fields = t.value()->fields();
  for (const auto& f : fields)
    if (f.name == name) return &f;
  return nullptr;
}

uint32_t records(Installation& in, const std::string& path) {
  auto t = dbf::Table::open(in.g.session(), path, dbf::OpenOptions{true, true});
  return t.ok() ? t.value()->recCount() : 0;
}

TEST(Setglobalsfnr, FreshCompanyGetsSettingsAndAllTables) {
  Installation in;
  SETGLOBALSFNR(in.g);
  std::ifstream ini(in.dataDir + "FDT.INI", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "[ZENTOR]\r\nVersion=1.5\r\n");
  EXPECT_EQ(in.g.gcKndPfad, in.programDir);
  for (const char* t : {"KND", "KGR", "LND"}) {
    EXPECT_TRUE(fileExists(in.programDir + t + ".DBF")) << t;
    EXPECT_TRUE(fileExists(in.programDir + t + ".CDX")) << t;
  }
  for (const char* t : {"ART", "AGR", "MWS", "TXT", "AKO", "APO", "AKOREF", "MAHNPOS", "MAHNSPER", "AKOMAIL"}) {
    EXPECT_TRUE(fileExists(in.dataDir + t + ".DBF")) << t;
    EXPECT_TRUE(fileExists(in.dataDir + t + ".CDX")) << t;
  }
  EXPECT_TRUE(fileExists(in.dataDir + "MAHNNR.DBF"));
  EXPECT_TRUE(fileExists(in.dataDir + "APO.FPT"));
  EXPECT_TRUE(fileExists(in.dataDir + "ERECHEIN.DBF"));  // the incoming-invoice book, no index
  EXPECT_TRUE(fileExists(in.dataDir + "ARTNRMAX.DBF"));
  EXPECT_TRUE(fileExists(in.programDir + "KNDNRMAX.DBF"));  // beside KND
  EXPECT_FALSE(fileExists(in.dataDir + "KRS.DBF"));         // created with the first number
  EXPECT_TRUE(CHKUPGRADE(in.g, in.messages));
  EXPECT_TRUE(in.messages.messages.empty());  // no conversion question for new data
  in.expectSoundFiles();
}

// A company of an earlier version, prepared already, gains the table of the credit notes'
// invoice references at its next opening; its other tables stay as they are.
TEST(Setglobalsfnr, APreparedCompanyGainsTheInvoiceReferenceTable) {
  Installation in;
  SETGLOBALSFNR(in.g);
  ASSERT_TRUE(std::filesystem::remove(in.dataDir + "AKOREF.DBF"));
  std::filesystem::remove(in.dataDir + "AKOREF.CDX");
  const auto akoBefore = std::filesystem::last_write_time(in.dataDir + "AKO.DBF");
  SETGLOBALSFNR(in.g);
  EXPECT_TRUE(fileExists(in.dataDir + "AKOREF.DBF"));
  EXPECT_TRUE(fileExists(in.dataDir + "AKOREF.CDX"));
  EXPECT_EQ(std::filesystem::last_write_time(in.dataDir + "AKO.DBF"), akoBefore);
}

// A company of an earlier version gains the dunning tables the same way, with no run counted yet.
TEST(Setglobalsfnr, APreparedCompanyGainsTheDunningTables) {
  Installation in;
  SETGLOBALSFNR(in.g);
  for (const char* f : {"MAHNPOS.DBF", "MAHNPOS.CDX", "MAHNNR.DBF", "MAHNSPER.DBF", "MAHNSPER.CDX"})
    std::filesystem::remove(in.dataDir + f);
  SETGLOBALSFNR(in.g);
  for (const char* f : {"MAHNPOS.DBF", "MAHNPOS.CDX", "MAHNNR.DBF", "MAHNSPER.DBF", "MAHNSPER.CDX"})
    EXPECT_TRUE(fileExists(in.dataDir + f)) << f;
  EXPECT_EQ(records(in, in.dataDir + "MAHNNR.DBF"), 1u);
  in.expectSoundFiles();
}

// The same for the log of documents sent by e-mail.
TEST(Setglobalsfnr, APreparedCompanyGainsTheMailLog) {
  Installation in;
  SETGLOBALSFNR(in.g);
  ASSERT_TRUE(std::filesystem::remove(in.dataDir + "AKOMAIL.DBF"));
  std::filesystem::remove(in.dataDir + "AKOMAIL.CDX");
  SETGLOBALSFNR(in.g);
  EXPECT_TRUE(fileExists(in.dataDir + "AKOMAIL.DBF"));
  EXPECT_TRUE(fileExists(in.dataDir + "AKOMAIL.CDX"));
}

TEST(Setglobalsfnr, CustomerTablesOfTheCompanyDirectory) {
  Installation in;
  ASSERT_TRUE(dbf::Table::create(in.g.session(), in.dataDir + "KND.DBF", data::tableDef("KND").fields).ok());
  SETGLOBALSFNR(in.g);
  EXPECT_EQ(in.g.gcKndPfad, in.dataDir);
  EXPECT_TRUE(fileExists(in.dataDir + "KND.CDX"));
  EXPECT_TRUE(fileExists(in.dataDir + "KGR.DBF"));
  EXPECT_FALSE(fileExists(in.programDir + "KND.DBF"));
}

// Data of an older version: the tables as the steps find them.
struct OldData : Installation {
  explicit OldData(const char* version, dbf::FileSystem& fs = dbf::FileSystem::defaultFileSystem()) : Installation(fs) {
    if (version) {
      os::INIFILE ini(dataDir + "FDT.INI");
      ini.WRITESTRING("ZENTOR", "Version", version);
    } else {
      os::INIFILE ini(dataDir + "FDT.INI");
      ini.WRITESTRING("SONSTIGES", "BtoNto", "N");
    }
    g.goIni = std::make_unique<os::INIFILE>(dataDir + "FDT.INI");
    g.gcKndPfad = programDir;
  }
};

TEST(Chkupgrade, CurrentDataAskNothing) {
  OldData in("1.5");
  EXPECT_TRUE(CHKUPGRADE(in.g, in.messages));
  EXPECT_TRUE(in.messages.messages.empty());
}

TEST(Chkupgrade, RefusedConversionChangesNothing) {
  OldData in("1.4");
  createOld(in, in.programDir, "KND.DBF", olderLayout("KND", "VORNAME", 20), {{{"KNDNR", 1}}});
  in.messages.answers.push_back(false);
  EXPECT_FALSE(CHKUPGRADE(in.g, in.messages));
  ASSERT_EQ(in.messages.messages.size(), 1u);
  EXPECT_EQ(in.messages.messages[0].text,
            "Neue Programmversion (V1.4/1.50) - sollen die Daten umgestellt werden \r\n"
            "(Dazu darf auf anderen PC's nicht im Programm gearbeitet werden)?");
  EXPECT_EQ(in.messages.messages[0].title, "Lumo-Zentor");
  EXPECT_EQ(in.messages.messages[0].icon, base::MessageIcon::kQuestion);
  EXPECT_EQ(in.messages.messages[0].owner, nullptr);
  EXPECT_EQ(fieldOf(in, in.programDir + "KND.DBF", "VORNAME")->width, 20);
  EXPECT_EQ(in.g.goIni->GETSTRING("ZENTOR", "Version"), "1.4");
}

// A settings file that no older version can have written (empty, binary, garbled) is not taken
// for data without a version: nothing is asked, backed up or converted, the file keeps its bytes,
// and the message names the file and what is wrong with it.
TEST(Chkupgrade, ADamagedSettingsFileIsReportedAndNothingIsConverted) {
  std::string binary;
  for (int i = 0; i < 600; ++i) binary += static_cast<char>((i * 73 + 11) % 256);
  const struct {
    const char* name;
    std::string bytes;
    std::string why;  // empty: an old file that is converted
  } cases[] = {
      {"empty", "", "sie ist leer"},
      {"only line ends", "\r\n\r\n", "sie ist leer"},
      {"binary", binary, "sie enthält Binärdaten statt Text"},
      {"garbled text", "[ZENTOR]\r\nVersion=1.4\r\nxq7 zzk lorem\r\n",
       "Zeile 3 ist weder ein Abschnitt noch ein Eintrag"},
      {"keys before any section", "Version=1.4\r\n[BELEG]\r\n", "Zeile 1 steht vor dem ersten Abschnitt"},
      {"broken section", "[ZENTOR\r\nVersion=1.4\r\n", "Zeile 1 ist kein gültiger Abschnittsname"},
      {"version no number", "[ZENTOR]\r\nVersion=abc\r\n", "die Versionsangabe \"abc\" ist keine Zahl"},
      {"version empty", "[ZENTOR]\r\nVersion=\r\n", "die Versionsangabe \"\" ist keine Zahl"},
      {"old file without version", "; alt\r\n[BELEG]\r\nBank1=Sparkasse \xFF Konto 1\r\n\x1A", ""},
      {"old version", "[ZENTOR]\r\nVersion=1.4\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OldData in("1.5");
    {
      std::ofstream f(in.dataDir + "FDT.INI", std::ios::binary | std::ios::trunc);
      f << c.bytes;
    }
    EXPECT_EQ(settingsFileDamage(in.dataDir + "FDT.INI"), c.why);
    in.messages.answers.push_back(true);
    const bool converted = CHKUPGRADE(in.g, in.messages);
    ASSERT_FALSE(in.messages.messages.empty());
    if (c.why.empty()) {
      EXPECT_TRUE(converted);
      EXPECT_EQ(in.messages.messages[0].icon, base::MessageIcon::kQuestion);
      continue;
    }
    EXPECT_FALSE(converted);
    ASSERT_EQ(in.messages.messages.size(), 1u) << "no question";
    EXPECT_EQ(in.messages.messages[0].text, "Die Einstellungsdatei " + in.dataDir + "FDT.INI ist beschädigt (" + c.why +
                                                ").\r\nDie Daten wurden nicht umgestellt und nicht verändert. Bitte "
                                                "spielen Sie die Datei aus einer Datensicherung zurück.");
    EXPECT_EQ(in.messages.messages[0].icon, base::MessageIcon::kError);
    EXPECT_EQ(testkit::readFile(in.dataDir + "FDT.INI"), c.bytes);
    EXPECT_FALSE(fileExists(in.programDir + "Sicherung")) << "nothing backed up for a conversion";
  }
}

// An old company gets the number marks, each at the highest number its table held, deleted
// records included: the rebuild of KND leaves the deleted customer behind, not its number.
TEST(Chkupgrade, TheConversionAddsTheNumberMarks) {
  OldData in("1.4");
  createOld(in, in.programDir, "KND.DBF", olderLayout("KND", "VORNAME", 20), {{{"KNDNR", 1}}, {{"KNDNR", 7}}}, 2);
  createOld(in, in.dataDir, "ART.DBF", data::tableDef("ART").fields, {{{"ARTNR", 30}}, {{"ARTNR", 4}}});
  in.messages.answers.push_back(true);
  ASSERT_TRUE(CHKUPGRADE(in.g, in.messages));
  EXPECT_EQ(records(in, in.programDir + "KND.DBF"), 1u);
  const std::pair<std::string, double> marks[] = {{in.dataDir + "ARTNRMAX.DBF", 30},
                                                  {in.programDir + "KNDNRMAX.DBF", 7}};
  for (const auto& [path, highest] : marks) {
    SCOPED_TRACE(path);
    auto t = dbf::Table::open(in.g.session(), path, dbf::OpenOptions{true, true});
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.value()->goTop().ok());
    EXPECT_EQ(t.value()->getNumber("NR"), highest);
  }
}

TEST(Chkupgrade, FromVersionOnePointFourOnlyTheLastStepRuns) {
  OldData in("1.4");
  createOld(in, in.programDir, "KND.DBF", olderLayout("KND", "VORNAME", 20),
            {{{"KNDNR", 1}, {"VORNAME", "Anna"}}, {{"KNDNR", 2}}, {{"KNDNR", 3}, {"VORNAME", "Berta"}}}, 2);
  // An old ART layout that step 1.1 would rebuild: untouched from 1.4 on.
  createOld(in, in.dataDir, "ART.DBF", olderLayout("ART", "VKMENGE", 8, 0), {{{"ARTNR", 1}}});
  in.messages.answers.push_back(true);
  EXPECT_TRUE(CHKUPGRADE(in.g, in.messages));
  EXPECT_EQ(in.messages.texts().back(), "Datenumstellung durchgeführt\r\n" + in.backupNotice());
  EXPECT_EQ(in.messages.messages.back().icon, base::MessageIcon::kInformation);
  EXPECT_EQ(fieldOf(in, in.programDir + "KND.DBF", "VORNAME")->width, 25);
  EXPECT_EQ(records(in, in.programDir + "KND.DBF"), 2u);  // the deleted customer is gone
  EXPECT_EQ(fieldOf(in, in.dataDir + "ART.DBF", "VKMENGE")->decimals, 0);
  EXPECT_FALSE(fileExists(in.programDir + "TMP.DBF"));
  EXPECT_EQ(in.g.goIni->GETSTRING("ZENTOR", "Version"), "1.5");
  data::DBKND knd(in.env());
  knd->selectTag("KNDNR");
  knd->goBottom();
  EXPECT_EQ(knd->getString("VORNAME"), "Berta" + std::string(20, ' '));
  in.expectSoundFiles();
}

TEST(Chkupgrade, MissingVersionRunsEveryStepAndLeavesCurrentTablesAlone) {
  OldData in(nullptr);
  // Current layouts with their index files and a deleted record each: a rebuild would drop it.
  for (const char* name : {"ART", "AKO"}) {
    std::unique_ptr<data::CatalogueTable> t;
    if (std::string(name) == "ART")
      t = std::make_unique<data::DBART>(in.env());
    else
      t = std::make_unique<data::DBAKO>(in.env());
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(t->table().append().ok());
      if (i == 0) t->table().deleteRecord();
      ASSERT_TRUE(t->table().commit().ok());
    }
  }
  in.messages.answers.push_back(true);
  EXPECT_TRUE(CHKUPGRADE(in.g, in.messages));
  EXPECT_EQ(in.messages.messages[0].text.substr(0, 27), "Neue Programmversion (V /1.");
  EXPECT_EQ(records(in, in.dataDir + "ART.DBF"), 2u);
  EXPECT_EQ(records(in, in.dataDir + "AKO.DBF"), 2u);
  EXPECT_EQ(in.g.goIni->GETSTRING("ZENTOR", "Version"), "1.5");
}

TEST(Chkupgrade, BelowOnePointOneRebuildsPositionsWithTheCurrentLayoutAtOnce) {
  OldData in("1.0");
  // Positions of a quotation without SORT and ZUSATZ, quantities without decimals.
  auto old = olderLayout("APO", "MENGE", 7, 0);
  std::erase_if(old, [](const dbf::FieldDef& f) { return f.name == "SORT" || f.name == "ZUSATZ"; });
  createOld(in, in.dataDir, "APO.DBF", old, {{{"AUFTRAG", 1}, {"ARTNR", 7}, {"MENGE", 3}}});
  createOld(in, in.dataDir, "AKO.DBF", data::tableDef("AKO").fields, {{{"AUFTRAG", 1}, {"TYP", "A"}}});
  createOld(in, in.dataDir, "ART.DBF", data::tableDef("ART").fields, {{{"ARTNR", 7}, {"ZUSATZ", "Langtext"}}});
  in.messages.answers.push_back(true);
  EXPECT_TRUE(CHKUPGRADE(in.g, in.messages));
  EXPECT_EQ(fieldOf(in, in.dataDir + "APO.DBF", "MENGE")->decimals, 1);
  ASSERT_NE(fieldOf(in, in.dataDir + "APO.DBF", "ZUSATZ"), nullptr);
  data::DBAPO apo(in.env());
  apo->goTop();
  EXPECT_DOUBLE_EQ(apo->getNumber("MENGE"), 3);
  // Step 1.4 found ZUSATZ already there, so the memo fill did not run.
  EXPECT_EQ(apo->getString("ZUSATZ"), "");
  in.expectSoundFiles();
}

TEST(Chkupgrade, OnePointThreeFillsQuotationTextsFromTheArticles) {
  OldData in("1.3");
  createOld(in, in.dataDir, "APO.DBF", olderLayout("APO", "ZUSATZ", 0),
            {{{"AUFTRAG", 1}, {"ARTNR", 7}, {"SORT", 10}},
             {{"AUFTRAG", 1}, {"ARTNR", 0}, {"SORT", 20}},
             {{"AUFTRAG", 2}, {"ARTNR", 7}, {"SORT", 10}}});
  createOld(in, in.dataDir, "AKO.DBF", data::tableDef("AKO").fields,
            {{{"AUFTRAG", 1}, {"TYP", "A"}}, {{"AUFTRAG", 2}, {"TYP", "R"}}});
  createOld(in, in.dataDir, "ART.DBF", data::tableDef("ART").fields, {{{"ARTNR", 7}, {"ZUSATZ", "Zu Artikel 7"}}});
  in.messages.answers.push_back(true);
  EXPECT_TRUE(CHKUPGRADE(in.g, in.messages));
  data::DBAPO apo(in.env());
  std::vector<std::string> texts;
  apo->eval([&](dbf::Table& t) {
    texts.push_back(t.getString("ZUSATZ"));
    return true;
  });
  // The article's text is taken as the field holds it, blanks to its width included.
  EXPECT_EQ(texts, (std::vector<std::string>{"Zu Artikel 7" + std::string(288, ' '), "", ""}));
  in.expectSoundFiles();
}

// The disk fills at every write to the positions in turn: a failure while the quotation texts are
// filled in is reported with its own message and is never taken for a finished conversion.
TEST(Chkupgrade, AQuotationTextFillTheDiskRefusesIsReported) {
  bool fillFailureSeen = false;
  for (int writes = 0; writes < 400; ++writes) {
    SCOPED_TRACE("disk full after " + std::to_string(writes) + " writes");
    testkit::SelectiveFaultFileSystem fs;
    OldData in("1.3", fs);
    createOld(in, in.dataDir, "APO.DBF", olderLayout("APO", "ZUSATZ", 0),
              {{{"AUFTRAG", 1}, {"ARTNR", 7}, {"SORT", 10}}});
    createOld(in, in.dataDir, "AKO.DBF", data::tableDef("AKO").fields, {{{"AUFTRAG", 1}, {"TYP", "A"}}});
    createOld(in, in.dataDir, "ART.DBF", data::tableDef("ART").fields, {{{"ARTNR", 7}, {"ZUSATZ", "Zu Artikel 7"}}});
    fs.failWritesTo = "APO.DBF";
    fs.writesBeforeFailure = writes;
    in.messages.answers.push_back(true);
    if (CHKUPGRADE(in.g, in.messages)) {
      fs.failWritesTo.clear();
      data::DBAPO apo(in.env());
      ASSERT_TRUE(apo->goTop().ok());
      EXPECT_EQ(apo->getString("ZUSATZ"), "Zu Artikel 7" + std::string(288, ' '));
      break;
    }
    const std::string text = in.messages.texts().back();
    if (text.find("Zusatztexte") != std::string::npos) {
      fillFailureSeen = true;
      EXPECT_EQ(text.rfind("Datenumstellung nicht durchführbar\r\nDie Zusatztexte der Angebotspositionen konnten "
                           "nicht aus den Artikeln übernommen werden (",
                           0),
                0u)
          << text;
      EXPECT_EQ(in.g.goIni->GETSTRING("ZENTOR", "Version"), "1.3");
    }
  }
  EXPECT_TRUE(fillFailureSeen);
}

TEST(Chkupgrade, VatRatesMoveFromTheSettingsIntoTheirTable) {
  OldData in("1.2");
  in.g.goIni->WRITESTRING("SONSTIGES", "Mwst1", "16");
  in.g.goIni->WRITESTRING("SONSTIGES", "Mwst2", "7");
  in.messages.answers.push_back(true);
  EXPECT_TRUE(CHKUPGRADE(in.g, in.messages));
  data::DBMWS mws(in.env());
  std::vector<std::tuple<double, bool, bool>> rates;
  mws->selectTag("");
  mws->eval([&](dbf::Table& t) {
    rates.emplace_back(t.getNumber("MWST"), t.getLogical("DEFAULT"), t.getLogical("AKTIV"));
    return true;
  });
  EXPECT_EQ(rates, (std::vector<std::tuple<double, bool, bool>>{{16, true, true}, {7, false, true}, {0, false, true}}));
  EXPECT_EQ(in.g.goIni->GETSTRING("SONSTIGES", "Mwst1"), " ");
  EXPECT_EQ(in.g.goIni->GETSTRING("SONSTIGES", "Mwst2"), " ");
}

// Another station with a table open (shared) until it is told to close it. Arguments: the table,
// the pipe it says 'o' on once the table is open, the pipe that tells it to close.
ZENTOR_RIVAL(holdTableOpen) {
  testkit::Pipe opened(args.at(1)), done(args.at(2));
  dbf::Session s;
  auto t = dbf::Table::open(s, args.at(0));
  if (!t.ok()) {
    opened.send('x');
    return 1;
  }
  opened.send('o');
  done.wait();
  return 0;
}

TEST(Chkupgrade, TableOpenElsewhereMakesTheConversionFail) {
  OldData in("1.4");
  createOld(in, in.programDir, "KND.DBF", olderLayout("KND", "VORNAME", 20), {{{"KNDNR", 1}}});
  testkit::Pipe opened, done;
  testkit::Rival rival =
      testkit::startRival("holdTableOpen", {in.programDir + "KND.DBF", opened.token(), done.token()});
  ASSERT_EQ(opened.wait(), 'o');
  in.messages.answers.push_back(true);
  EXPECT_FALSE(CHKUPGRADE(in.g, in.messages));
  done.send('d');
  EXPECT_EQ(testkit::join(rival), 0);
  EXPECT_EQ(in.messages.texts().back(), "Datenumstellung nicht durchführbar\r\n" + in.backupNotice());
  EXPECT_EQ(in.messages.messages.back().icon, base::MessageIcon::kError);
  EXPECT_EQ(in.g.goIni->GETSTRING("ZENTOR", "Version"), "1.4");
  EXPECT_EQ(fieldOf(in, in.programDir + "KND.DBF", "VORNAME")->width, 20);
  EXPECT_EQ(records(in, in.programDir + "KND.DBF"), 1u);
}

std::string fileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The conversion rewrites tables in place, so a copy it cannot trust stops it before any step.
TEST(Chkupgrade, ABackupThatFailsStopsTheConversionWithNothingChanged) {
  struct Case {
    const char* what;
    std::function<void(OldData&)> arrange;
  };
  const Case cases[] = {
      {"the backup folder cannot be made", [](OldData& in) { testkit::writeFile(in.programDir + "Sicherung", "x"); }},
      {"a damaged table",
       [](OldData& in) {
         testkit::writeFile(in.dataDir + "AGR.DBF", testkit::readFile(in.dataDir + "AGR.DBF") + "Rest");
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    OldData in("1.4");
    createOld(in, in.programDir, "KND.DBF", olderLayout("KND", "VORNAME", 20), {{{"KNDNR", 1}}, {{"KNDNR", 2}}}, 2);
    createOld(in, in.dataDir, "AGR.DBF", data::tableDef("AGR").fields, {{{"AGRNR", 1}}});
    k.arrange(in);
    const std::string knd = fileBytes(in.programDir + "KND.DBF");
    const std::string agr = fileBytes(in.dataDir + "AGR.DBF");
    in.messages.answers.push_back(true);
    EXPECT_FALSE(CHKUPGRADE(in.g, in.messages));
    const std::string text = in.messages.texts().back();
    EXPECT_EQ(text.rfind("Datenumstellung nicht durchführbar\r\nDie Daten konnten nicht gesichert werden, es wurde "
                         "nichts verändert (",
                         0),
              0u)
        << text;
    EXPECT_EQ(in.messages.messages.back().icon, base::MessageIcon::kError);
    EXPECT_EQ(fileBytes(in.programDir + "KND.DBF"), knd);
    EXPECT_EQ(fileBytes(in.dataDir + "AGR.DBF"), agr);
    EXPECT_EQ(in.g.goIni->GETSTRING("ZENTOR", "Version"), "1.4");
  }
}

TEST(Chkupgrade, TheBackupGivesTheOldDataBack) {
  OldData in("1.4");
  createOld(in, in.programDir, "KND.DBF", olderLayout("KND", "VORNAME", 20),
            {{{"KNDNR", 1}, {"VORNAME", "Anna"}}, {{"KNDNR", 2}}}, 2);
  const std::string knd = fileBytes(in.programDir + "KND.DBF");
  const std::string ini = fileBytes(in.dataDir + "FDT.INI");
  in.messages.answers.push_back(true);
  ASSERT_TRUE(CHKUPGRADE(in.g, in.messages));
  ASSERT_NE(fileBytes(in.programDir + "KND.DBF"), knd);
  in.g.goIni.reset();

  auto restored = logic::restoreBackup(in.g.session(), in.programDir + "Sicherung/" + dbf::Date::today().dtos() + "_1");
  ASSERT_TRUE(restored.ok()) << restored.status().toString();
  EXPECT_EQ(fileBytes(in.programDir + "KND.DBF"), knd);
  EXPECT_EQ(fileBytes(in.dataDir + "FDT.INI"), ini);
  EXPECT_EQ(fieldOf(in, in.programDir + "KND.DBF", "VORNAME")->width, 20);
  // The old table had no index; the one the conversion built must not stay beside it.
  EXPECT_FALSE(fileExists(in.programDir + "KND.CDX"));
  in.expectSoundFiles();
}

// The new table cannot take the old records (the disk fills at every point of the rebuild in
// turn, until the rebuild needs fewer writes than the disk allows): the old table is back as it
// was, TMP.* is gone, and the message says so.
TEST(Chkupgrade, AFailedRebuildPutsTheOldTableBack) {
  int failures = 0;
  // The first write to a file of that name is the safety copy's (Sicherung/.../KND.DBF), whose
  // failure stops the conversion before any step: ABackupThatFailsStopsTheConversion... has it.
  for (int writes = 1; writes < 200; ++writes) {
    SCOPED_TRACE("disk full after " + std::to_string(writes) + " writes");
    testkit::SelectiveFaultFileSystem fs;
    OldData in("1.4", fs);
    createOld(in, in.programDir, "KND.DBF", olderLayout("KND", "VORNAME", 20),
              {{{"KNDNR", 1}, {"VORNAME", "Anna"}}, {{"KNDNR", 2}}, {{"KNDNR", 3}, {"VORNAME", "Berta"}}});
    fs.failWritesTo = "KND.DBF";
    fs.writesBeforeFailure = writes;
    in.messages.answers.push_back(true);
    if (CHKUPGRADE(in.g, in.messages)) {
      // Past the rebuild's last write: it went through, so every earlier point has been tried.
      EXPECT_EQ(fieldOf(in, in.programDir + "KND.DBF", "VORNAME")->width, 25);
      EXPECT_EQ(records(in, in.programDir + "KND.DBF"), 3u);
      break;
    }
    ++failures;
    fs.failWritesTo.clear();
    const std::string text = in.messages.texts().back();
    EXPECT_EQ(text.rfind("Datenumstellung nicht durchführbar\r\nDie Tabelle KND konnte nicht umgestellt werden", 0), 0u)
        << text;
    EXPECT_NE(text.find("Die alte Tabelle wurde unverändert wiederhergestellt."), std::string::npos) << text;
    EXPECT_EQ(fieldOf(in, in.programDir + "KND.DBF", "VORNAME")->width, 20);
    EXPECT_EQ(records(in, in.programDir + "KND.DBF"), 3u);
    for (const char* ext : {".DBF", ".FPT", ".CDX", ".NAM"})
      EXPECT_FALSE(fileExists(in.programDir + "TMP" + ext)) << ext;
    EXPECT_EQ(in.g.goIni->GETSTRING("ZENTOR", "Version"), "1.4");

    // With room on the disk the next start converts the same data.
    in.messages.answers.push_back(true);
    EXPECT_TRUE(CHKUPGRADE(in.g, in.messages));
    EXPECT_EQ(fieldOf(in, in.programDir + "KND.DBF", "VORNAME")->width, 25);
    EXPECT_EQ(records(in, in.programDir + "KND.DBF"), 3u);
    data::DBKND knd(in.env());
    knd->selectTag("KNDNR");
    knd->goBottom();
    EXPECT_EQ(knd->getString("VORNAME"), "Berta" + std::string(20, ' '));
    knd.close();
    in.expectSoundFiles();
  }
  // Each record, the header and the end marker are separate writes: a handful of points at least.
  EXPECT_GE(failures, 5);
}

// A rebuild cut off by a crash left the only full copy of the customers in TMP.DBF, and a new,
// half-filled KND.DBF. The next conversion puts the old table back and converts it.
TEST(Chkupgrade, ALeftoverOfACrashedRebuildIsPutBackNotDeleted) {
  OldData in("1.4");
  createOld(in, in.programDir, "TMP.DBF", olderLayout("KND", "VORNAME", 20),
            {{{"KNDNR", 1}, {"VORNAME", "Anna"}}, {{"KNDNR", 2}}, {{"KNDNR", 3}}});
  createOld(in, in.programDir, "KND.DBF", data::tableDef("KND").fields, {{{"KNDNR", 1}}});
  testkit::writeFile(in.programDir + "TMP.NAM", "KND");
  in.messages.answers.push_back(true);
  EXPECT_TRUE(CHKUPGRADE(in.g, in.messages)) << in.messages.texts().back();
  EXPECT_EQ(records(in, in.programDir + "KND.DBF"), 3u);
  EXPECT_EQ(fieldOf(in, in.programDir + "KND.DBF", "VORNAME")->width, 25);
  for (const char* ext : {".DBF", ".NAM"}) EXPECT_FALSE(fileExists(in.programDir + "TMP" + ext)) << ext;
  in.expectSoundFiles();
}

// A TMP.DBF that no rebuild of ours explains may be the only copy of anything: it stays, and the
// conversion stops with a message instead of deleting it.
TEST(Chkupgrade, AnUnexplainedTmpFileIsNeverDeleted) {
  OldData in("1.4");
  createOld(in, in.programDir, "KND.DBF", olderLayout("KND", "VORNAME", 20), {{{"KNDNR", 1}}});
  createOld(in, in.programDir, "TMP.DBF", olderLayout("KND", "VORNAME", 20), {{{"KNDNR", 7}}, {{"KNDNR", 8}}});
  const std::string tmp = fileBytes(in.programDir + "TMP.DBF");
  in.messages.answers.push_back(true);
  EXPECT_FALSE(CHKUPGRADE(in.g, in.messages));
  const std::string text = in.messages.texts().back();
  EXPECT_NE(text.find("TMP.DBF aus einer früheren Umstellung"), std::string::npos) << text;
  EXPECT_NE(text.find("nicht gelöscht"), std::string::npos) << text;
  EXPECT_EQ(fileBytes(in.programDir + "TMP.DBF"), tmp);
  EXPECT_EQ(fieldOf(in, in.programDir + "KND.DBF", "VORNAME")->width, 20);
  EXPECT_EQ(in.g.goIni->GETSTRING("ZENTOR", "Version"), "1.4");
}

void positionsWithDeleted(Installation& in, int deleted) {
  data::DBAPO apo(in.env());
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(apo->append().ok());
    apo->put("AUFTRAG", dbf::Value(1));
    apo->put("SORT", dbf::Value(i));
    apo->put("ZUSATZ", dbf::Value("Text " + std::to_string(i)));
    if (i < deleted) apo->deleteRecord();
    apo->commit();
  }
}

TEST(Chkaporeindex, CompactsFromTwentyDeletedPositions) {
  for (const auto& [deleted, expected] : {std::pair{19, 30u}, std::pair{20, 10u}}) {
    Installation in;
    SETGLOBALSFNR(in.g);
    positionsWithDeleted(in, deleted);
    CHKAPOREINDEX(in.g);
    EXPECT_EQ(records(in, in.dataDir + "APO.DBF"), expected) << deleted;
    EXPECT_TRUE(fileExists(in.dataDir + "APO.CDX"));
    in.expectSoundFiles();
  }
}

TEST(Chkaporeindex, SkippedWhileAnotherProcessHasThePositionsOpen) {
  Installation in;
  SETGLOBALSFNR(in.g);
  positionsWithDeleted(in, 25);
  testkit::Pipe opened, done;
  testkit::Rival rival = testkit::startRival("holdTableOpen", {in.dataDir + "APO.DBF", opened.token(), done.token()});
  ASSERT_EQ(opened.wait(), 'o');
  CHKAPOREINDEX(in.g);
  done.send('d');
  EXPECT_EQ(testkit::join(rival), 0);
  EXPECT_EQ(records(in, in.dataDir + "APO.DBF"), 30u);
}

TEST(Chkaporeindex, OnlyBelowProgrammeOrWinapps) {
  Installation in;
  in.g.setProgramDirectory(in.root.dir() + "elsewhere/");
  std::filesystem::create_directories(in.root.dir() + "elsewhere/");
  SETGLOBALSFNR(in.g);
  positionsWithDeleted(in, 25);
  CHKAPOREINDEX(in.g);
  EXPECT_EQ(records(in, in.dataDir + "APO.DBF"), 30u);
}

}  // namespace
}  // namespace zentor::app
