// The sales list dialog through its controls: the year list and its dates, the lists per mode,
// the period check's messages and where the focus goes, the order lists reloaded on a change of
// year (with the events running and the notice shown while they load), the report called with
// the choices, and the sales file written in mode EXCEL.
#include "ui/reports/dlg_umsatz.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "data/tables.h"
#include "exports/sales_file.h"
#include "report/recording.h"
#include "support/company.h"
#include "support/qt_app.h"
#include "testkit/files.h"
#include "ui/reports/report_commands.h"

namespace zentor::ui::reports {
namespace {

using dbf::Date;
using dbf::Value;
using logic::testing::addRecord;

// Takes day, month and year in that order, which reads like the German dates below, and passes
// them to fromYmd in reverse.
Date d(int day, int month, int year) { return Date::fromYmd(year, month, day); }

// What a list's report object was told, kept when the dialog lets go of the object.
struct Printed {
  std::vector<report::RecordingRpReport::Call> calls;
  std::vector<std::pair<std::string, Value>> variables;
};

// Copies the recorded calls and variables into the given vector in its destructor. Tests can
// therefore inspect a report after the dialog has destroyed it.
class KeepingReport : public report::RecordingRpReport {
 public:
  explicit KeepingReport(std::vector<Printed>* out) : out_(out) {}
  ~KeepingReport() override { out_->push_back({calls(), variables()}); }

 private:
  std::vector<Printed>* out_;
};

class DlgUmsatzTest : public ::testing::Test {
 protected:
  // The data used below: two article groups (1 and 7), one posting in 2008 for order 40, and three
  // in 2009 for orders 1234, 99 and 1234.
  void SetUp() override {
    zentor::testing::ensureApplication();
    data::DBAGR agr(c.ctx.env);
    addRecord(agr.table(), {{"AGRNR", Value(1)}, {"TXT", Value("Massivholz")}});
    addRecord(agr.table(), {{"AGRNR", Value(7)}, {"TXT", Value("Beschläge")}});
    posting("2008", d(3, 4, 2008), 40);
    posting("2009", d(5, 3, 2009), 1234);
    posting("2009", d(6, 3, 2009), 99);
    posting("2009", d(7, 3, 2009), 1234);
  }

  // Writes into the sales table of the given year. TYPNR is always the order plus one, and article
  // 12, customer 3, quantity 2, net 150.5 and MWST 20 are the same in every posting; these values
  // reappear in the sales file checked below.
  void posting(const std::string& year, Date datum, uint32_t auftrag) {
    data::DBUMS ums(c.ctx.env, true, false, nullptr, 0, year);
    addRecord(ums.table(), {{"DATUM", Value(datum)},
                            {"AUFTRAG", Value(auftrag)},
                            {"TYPNR", Value(auftrag + 1)},
                            {"ARTNR", Value(12)},
                            {"KNDNR", Value(3)},
                            {"MENGE", Value(2.0)},
                            {"UMSNTO", Value(150.5)},
                            {"MWST", Value(20)}});
  }

  // The factory hands every report the dialog makes a pointer to reports, so each report it uses
  // is recorded there when it is destroyed.
  std::unique_ptr<DLGUMSATZ> open(const std::string& mode) {
    auto dlg = std::make_unique<DLGUMSATZ>(c.ctx, messages, "Tischlerei Holzer", nullptr, [this] {
      return std::unique_ptr<report::RpReport>(std::make_unique<KeepingReport>(&reports));
    });
    dlg->SETUP(mode);
    return dlg;
  }

  static QStringList texts(const QComboBox* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
    return out;
  }

  // Setting the index fires the dialog's year handling as a user's choice would. findText returns
  // -1 for a year that is not listed.
  void selectYear(DLGUMSATZ& dlg, const QString& year) { dlg.CMBJAHR->setCurrentIndex(dlg.CMBJAHR->findText(year)); }

  logic::testing::Company c;
  base::RecordingMessageService messages;
  std::vector<Printed> reports;
};

TEST_F(DlgUmsatzTest, OpensOnTheLastYearWithItsPeriodAndTheModesLists) {
  struct Case {
    std::string mode;
    QString from, to;
    QStringList entries;
  };
  // An unknown mode gets empty labels and empty lists.
  const Case cases[] = {
      {"VUMSAGR", "von Artikelgruppe", "bis Artikelgruppe", {"01 Massivholz", "07 Beschläge"}},
      {"DUMSAUF", "von Auftrag", "bis Auftrag", {"99", "1234"}},
      {"EXCEL", "von Auftrag", "bis Auftrag", {"99", "1234"}},
      {"NICHTS", "", "", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    auto dlg = open(k.mode);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Lumo-Zentor: Ausdruck Umsätze"));
    const QStringList years = texts(dlg->CMBJAHR);
    ASSERT_EQ(years.size(), 2);
    EXPECT_EQ(dlg->CMBJAHR->currentIndex(), 1) << "the last year found";
    const int y = dlg->CMBJAHR->currentText().toInt();
    EXPECT_EQ(dlg->SLEVONDATUM->dateValue(), d(1, 1, y));
    EXPECT_EQ(dlg->SLEBISDATUM->dateValue(), d(31, 12, y));
    EXPECT_EQ(dlg->TXTVON->text(), k.from);
    EXPECT_EQ(dlg->TXTBIS->text(), k.to);
    // The directory decides which year comes last; the lists of 2009 are the ones to check.
    selectYear(*dlg, "2009");
    EXPECT_EQ(texts(dlg->CMBVON), k.entries);
    EXPECT_EQ(texts(dlg->CMBBIS), k.entries);
    EXPECT_EQ(dlg->CMBVON->currentIndex(), k.entries.isEmpty() ? -1 : 0);
    // With no entries, size() - 1 is -1, which means no selection, the same as for CMBVON.
    EXPECT_EQ(dlg->CMBBIS->currentIndex(), k.entries.size() - 1);
  }
}

TEST_F(DlgUmsatzTest, AChangeOfYearReloadsTheOrderListsOnlyAndLetsEventsRun) {
  int events = 0;
  bool noticeShown = false, inputsLocked = false;
  DLGUMSATZ* seen = nullptr;
  // While loading, this hook records whether the loading notice is visible and OK is disabled. It
  // only looks at the dialog stored in seen, which is the order dialog.
  c.ctx.pendingEvents = [&] {
    ++events;
    if (seen) {
      noticeShown = noticeShown || !seen->TXTLADEN->isHidden();
      inputsLocked = inputsLocked || !seen->pshOk->isEnabled();
    }
  };
  auto groups = open("VUMSAGR");
  auto orders = open("VUMSAUF");
  seen = orders.get();
  for (DLGUMSATZ* dlg : {groups.get(), orders.get()}) {
    selectYear(*dlg, "2009");
    dlg->SLEVONDATUM->setDateValue(d(15, 3, 2009));
  }
  // The counts are taken after the change to 2009, so only the change to 2008 is measured.
  const int groupFills = groups->fills(), orderFills = orders->fills();
  events = 0;
  for (DLGUMSATZ* dlg : {groups.get(), orders.get()}) selectYear(*dlg, "2008");

  // The dates follow the year in every mode.
  for (DLGUMSATZ* dlg : {groups.get(), orders.get()}) {
    EXPECT_EQ(dlg->SLEVONDATUM->dateValue(), d(1, 1, 2008));
    EXPECT_EQ(dlg->SLEBISDATUM->dateValue(), d(31, 12, 2008));
  }
  EXPECT_EQ(groups->fills(), groupFills) << "group lists do not depend on the year";
  EXPECT_EQ(texts(groups->CMBVON), (QStringList{"01 Massivholz", "07 Beschläge"}));
  // Exactly one reload. 2008 holds only order 40, so the list shrinks to that one entry.
  EXPECT_EQ(orders->fills(), orderFills + 1);
  EXPECT_EQ(texts(orders->CMBVON), QStringList{"40"});
  EXPECT_EQ(orders->CMBBIS->currentText(), QStringLiteral("40"));
  EXPECT_GE(events, 1) << "events run while the orders load";
  EXPECT_TRUE(noticeShown);
  EXPECT_TRUE(inputsLocked);
  EXPECT_TRUE(orders->TXTLADEN->isHidden()) << "the notice goes when the lists are there";
  EXPECT_TRUE(orders->pshOk->isEnabled());
}

TEST_F(DlgUmsatzTest, PeriodCheckAndMissingEntriesRefuseWithTheirMessages) {
  struct Case {
    const char* what;
    std::string mode;
    Date from, to;
    bool clearLists;
    std::string message, focus;
  };
  // The focus rule of the period check: the to date when the end leaves the year, the from date
  // when the start lies before it. No customers exist in this data, so VUMSKND has empty lists.
  const Case cases[] = {
      {"period into the next year", "VUMSAGR", d(15, 3, 2009), d(10, 1, 2010), false,
       "Zeitraum muß im gewählten Jahr liegen", "SLEBISDATUM"},
      {"period from the year before", "DUMSKND", d(31, 12, 2008), d(10, 1, 2009), false,
       "Zeitraum muß im gewählten Jahr liegen", "SLEVONDATUM"},
      {"no entries to choose", "VUMSKND", d(1, 1, 2009), d(31, 12, 2009), false, "Noch nicht alle Werte eingegeben",
       "CMBVON"},
      {"entries cleared", "EXCEL", d(1, 1, 2009), d(31, 12, 2009), true, "Noch nicht alle Werte eingegeben", "CMBVON"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    messages.clear();
    reports.clear();
    auto dlg = open(k.mode);
    dlg->show();
    selectYear(*dlg, "2009");
    dlg->SLEVONDATUM->setDateValue(k.from);
    dlg->SLEBISDATUM->setDateValue(k.to);
    // An index of -1 stands for an entry the user has not chosen.
    if (k.clearLists) dlg->CMBVON->setCurrentIndex(-1);
    QTest::mouseClick(dlg->pshOk, Qt::LeftButton);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, k.message);
    EXPECT_EQ(messages.messages[0].title, "Ausdruck Umsätze");
    EXPECT_EQ(messages.messages[0].kind, base::MessageKind::kError);
    EXPECT_EQ(messages.messages[0].owner, nullptr);
    EXPECT_EQ(zentor::testing::focusName(*dlg), k.focus);
    EXPECT_TRUE(reports.empty()) << "nothing printed";
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->SLEVONDATUM->dateValue(), k.from) << "inputs stay as they were";
    // A refusal must not write the sales file either.
    EXPECT_FALSE(std::filesystem::exists(c.ctx.env.programDir + "UMSAETZE.DAT"));
  }
}

TEST_F(DlgUmsatzTest, OkPrintsTheModesReportAndStaysOpen) {
  auto dlg = open("DUMSAGR");
  dlg->show();
  selectYear(*dlg, "2009");
  dlg->SLEVONDATUM->setDateValue(d(1, 3, 2009));
  // Moves the upper end to row 0, so both ends are group 1, as the expected nVonGruppe and
  // nBisGruppe show.
  dlg->CMBBIS->setCurrentIndex(0);
  QTest::mouseClick(dlg->pshOk, Qt::LeftButton);
  ASSERT_EQ(reports.size(), 1u);
  // The first call's first argument is the report file, named after the mode in the program
  // directory.
  EXPECT_EQ(reports[0].calls.front().args.at(0), c.ctx.env.programDir + "DUMSAGR.RPT");
  // The variables are compared as an ordered vector, so the order in which they are set matters as
  // well.
  EXPECT_TRUE(reports[0].variables ==
              (std::vector<std::pair<std::string, Value>>{{"cFirma", Value("Tischlerei Holzer")},
                                                          {"dVonDatum", Value(d(1, 3, 2009))},
                                                          {"dBisDatum", Value(d(31, 12, 2009))},
                                                          {"nVonGruppe", Value(1)},
                                                          {"nBisGruppe", Value(1)}}));
  EXPECT_TRUE(messages.messages.empty());
  // Still open with the same choices, ready for the next list.
  EXPECT_TRUE(dlg->isVisible());
  EXPECT_EQ(dlg->CMBBIS->currentText(), QStringLiteral("01 Massivholz"));
  EXPECT_EQ(dlg->SLEVONDATUM->dateValue(), d(1, 3, 2009));
}

// Customers and articles are listed by number with their names, so two of one name can be told
// apart; the report gets the numbers of the chosen entries as its range, the texts only for its
// heading.
TEST_F(DlgUmsatzTest, CustomerAndArticleListsShowNumberAndNameAndPassTheNumbers) {
  {
    // The scope closes the tables before the dialog reads them.
    data::DBKND knd(c.ctx.env);
    addRecord(knd.table(), {{"KNDNR", Value(151)}, {"ZUNAME", Value("Schneider")}});
    addRecord(knd.table(), {{"KNDNR", Value(1)}, {"ZUNAME", Value("Pichler Bau GmbH")}});
    addRecord(knd.table(), {{"KNDNR", Value(40)}, {"ZUNAME", Value("Schneider")}});
    data::DBART art(c.ctx.env);
    addRecord(art.table(), {{"ARTNR", Value(1029)}, {"TXT", Value("Anker")}});
    addRecord(art.table(), {{"ARTNR", Value(1008)}, {"TXT", Value("Zange")}});
  }
  struct Case {
    std::string mode;
    QStringList entries;
    int from, to;  // rows chosen in the lists
    std::vector<std::pair<std::string, Value>> range;
  };
  // The customers are added as 151, 1, 40 but listed by number. The two named Schneider are told
  // apart by that number.
  const Case cases[] = {
      {"VUMSKND",
       {"1 Pichler Bau GmbH", "40 Schneider", "151 Schneider"},
       1,
       2,
       {{"nVonKunde", Value(40)},
        {"nBisKunde", Value(151)},
        {"cVonZuname", Value("40 Schneider")},
        {"cBisZuname", Value("151 Schneider")}}},
      {"DUMSART",
       {"1008 Zange", "1029 Anker"},
       0,
       1,
       {{"nVonArtikel", Value(1008)},
        {"nBisArtikel", Value(1029)},
        {"cVonTxt", Value("1008 Zange")},
        {"cBisTxt", Value("1029 Anker")}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    reports.clear();
    auto dlg = open(k.mode);
    dlg->show();
    selectYear(*dlg, "2009");
    EXPECT_EQ(texts(dlg->CMBVON), k.entries);
    EXPECT_EQ(texts(dlg->CMBBIS), k.entries);
    dlg->CMBVON->setCurrentIndex(k.from);
    dlg->CMBBIS->setCurrentIndex(k.to);
    QTest::mouseClick(dlg->pshOk, Qt::LeftButton);
    ASSERT_EQ(reports.size(), 1u);
    std::vector<std::pair<std::string, Value>> want = {{"cFirma", Value("Tischlerei Holzer")},
                                                       {"dVonDatum", Value(d(1, 1, 2009))},
                                                       {"dBisDatum", Value(d(31, 12, 2009))}};
    // The range variables follow the company and the two dates.
    want.insert(want.end(), k.range.begin(), k.range.end());
    EXPECT_TRUE(reports[0].variables == want) << ::testing::PrintToString(reports[0].variables.size());
    EXPECT_TRUE(messages.messages.empty());
  }
}

TEST_F(DlgUmsatzTest, ExcelWritesTheSalesFileAndSaysSo) {
  // Removing the index shows that writing the file builds it again.
  std::filesystem::remove(c.ctx.env.dataDir + "UMS2009.CDX");  // rebuilt before the file is written
  auto dlg = open("EXCEL");
  dlg->show();
  selectYear(*dlg, "2009");
  // Starting at order 1234 leaves out order 99. The upper end stays on the last entry, 1234, so
  // both 2009 postings of that order are written.
  dlg->CMBVON->setCurrentIndex(dlg->CMBVON->findText("1234"));
  QTest::mouseClick(dlg->pshOk, Qt::LeftButton);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, "Die Datei wurde als UMSAETZE.DAT erstellt");
  EXPECT_EQ(messages.messages[0].title, "Umsatzexport");
  EXPECT_EQ(messages.messages[0].kind, base::MessageKind::kInformation);
  EXPECT_TRUE(reports.empty());
  EXPECT_TRUE(std::filesystem::exists(c.ctx.env.dataDir + "UMS2009.CDX"));
  // Each line comes from posting(): the fields are fixed-width and separated by |, the amount uses
  // a decimal comma, and lines end with CR LF.
  EXPECT_EQ(testkit::readFile(c.ctx.env.programDir + "UMSAETZE.DAT"),
            std::string(exports::kSalesFileHeader) + "\r\n" +
                "05.03.2009|00001234|00001235|   12|    3|    2|    150,50|20\r\n"
                "07.03.2009|00001234|00001235|   12|    3|    2|    150,50|20\r\n");
  EXPECT_TRUE(dlg->isVisible());
}

// Without any sales table the year list and the dates are empty; the group lists are there, but
// there is nothing to print from, and no sales table may appear by asking.
TEST(DlgUmsatzWithoutSales, RefusesAndCreatesNoSalesTable) {
  zentor::testing::ensureApplication();
  logic::testing::Company c;
  {
    data::DBAGR agr(c.ctx.env);
    addRecord(agr.table(), {{"AGRNR", Value(1)}, {"TXT", Value("Massivholz")}});
  }
  base::RecordingMessageService messages;
  DLGUMSATZ dlg(c.ctx, messages, "Tischlerei Holzer");
  dlg.SETUP("VUMSAGR");
  dlg.show();
  EXPECT_EQ(dlg.CMBJAHR->count(), 0);
  EXPECT_TRUE(dlg.SLEVONDATUM->text().isEmpty());
  EXPECT_TRUE(dlg.SLEBISDATUM->text().isEmpty());
  // The group list still has its one group.
  EXPECT_EQ(dlg.CMBVON->count(), 1);
  QTest::mouseClick(dlg.pshOk, Qt::LeftButton);
  ASSERT_EQ(messages.texts(), std::vector<std::string>{"Noch nicht alle Werte eingegeben"});
  // Fails for every file in the data directory whose name starts with UMS; rfind(..., 0) == 0
  // tests for that prefix.
  for (const auto& e : std::filesystem::directory_iterator(c.ctx.env.dataDir)) {
    EXPECT_NE(e.path().filename().string().rfind("UMS", 0), 0u) << e.path();
  }
}

// Each menu command opens the dialog modally over the shell, in the mode of its list; the order
// lists' commands keep the menu's names (..AKO) for the report's mode (..AUF).
TEST_F(DlgUmsatzTest, MenuCommandsOpenTheDialogInTheirMode) {
  ui::shell::ShellSetup setup;
  setup.messages = &messages;
  setup.companyName = "Test";
  ui::shell::STANDARDSHELLWINDOW shell(setup);
  registerReportCommands(shell, c.ctx, messages, "Tischlerei Holzer");
  const std::pair<const char*, const char*> commands[] = {
      {"MNUSHELL_VUMSAGR", "VUMSAGR"}, {"MNUSHELL_VUMSKGR", "VUMSKGR"}, {"MNUSHELL_VUMSART", "VUMSART"},
      {"MNUSHELL_VUMSKND", "VUMSKND"}, {"MNUSHELL_VUMSAKO", "VUMSAUF"}, {"MNUSHELL_DUMSAGR", "DUMSAGR"},
      {"MNUSHELL_DUMSKGR", "DUMSKGR"}, {"MNUSHELL_DUMSART", "DUMSART"}, {"MNUSHELL_DUMSKND", "DUMSKND"},
      {"MNUSHELL_DUMSAKO", "DUMSAUF"}, {"MNUSHELL_EXPORT", "EXCEL"},
  };
  for (const auto& [command, mode] : commands) {
    SCOPED_TRACE(command);
    std::string seen;
    QWidget* parent = nullptr;
    bool modal = false;
    // A zero-time timer runs inside the modal dialog's own event loop. It reads the dialog's mode,
    // parent and modality, then cancels it so that runCommand returns.
    QTimer::singleShot(0, [&] {
      if (auto* dlg = qobject_cast<DLGUMSATZ*>(QApplication::activeModalWidget())) {
        seen = dlg->mode();
        parent = dlg->parentWidget();
        modal = dlg->isModal();
        dlg->PSHCANCEL();
      }
    });
    ASSERT_TRUE(shell.runCommand(command));
    EXPECT_EQ(seen, mode);
    EXPECT_EQ(parent, &shell);
    EXPECT_TRUE(modal);
  }
}

}  // namespace
}  // namespace zentor::ui::reports
