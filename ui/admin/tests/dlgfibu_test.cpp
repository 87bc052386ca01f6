// The accounting transfer dialog through its controls: what it shows on opening, the refusal of an
// empty date, the question before existing files are replaced, the run and its list, and a
// transfer already running on another workstation.
#include "ui/admin/dlgfibu.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QTest>
#include <QTimer>

#include "data/tables.h"
#include "logic/fibu.h"
#include "logic/fibu_run.h"
#include "support/company.h"
#include "support/qt_app.h"
#include "testkit/company/scratch_company.h"
#include "testkit/datev_checker.h"
#include "testkit/faultfs.h"
#include "testkit/files.h"

namespace zentor::ui::admin {
namespace {

using dbf::Date;
using dbf::Value;
using logic::testing::addRecord;

struct Fixture {
  Fixture() {
    zentor::testing::ensureApplication();
    company.today = Date::fromYmd(2009, 3, 31);
    data::DBMWS mws(company.ctx.env);
    addRecord(mws.table(), {{"MWST", Value(20)}, {"FIBU", Value(4000)}});
    data::DBKND knd(company.ctx.env);
    addRecord(knd.table(), {{"KNDNR", Value(3)}, {"ZUNAME", "Huber"}, {"VORNAME", "Anna"}, {"ORT", "Wien"}});
  }
  void addInvoice(uint32_t auftrag, uint32_t typnr, Date date, double price, const char* typ = "R") {
    data::DBAKO ako(company.ctx.env);
    addRecord(ako.table(), {{"AUFTRAG", Value(auftrag)},
                            {"KNDNR", Value(3)},
                            {"TYP", typ},
                            {"TYPNR", Value(typnr)},
                            {"TYPDATUM", Value(date)},
                            {"NTOBTO", "N"},
                            {"MWST", Value(20)}});
    data::DBAPO apo(company.ctx.env);
    addRecord(apo.table(), {{"AUFTRAG", Value(auftrag)}, {"MENGE", Value(1.0)}, {"VKP", Value(price)}});
  }
  std::unique_ptr<DLGFIBU> open() {
    auto d = std::make_unique<DLGFIBU>(company.ctx, messages, 1);
    d->POSTINIT();
    return d;
  }
  std::vector<QStringList> rows(DLGFIBU& d) {
    std::vector<QStringList> out;
    for (int i = 0; i < d.LVWDATA->topLevelItemCount(); ++i) {
      QStringList cells;
      for (int c = 0; c < d.LVWDATA->columnCount(); ++c) cells << d.LVWDATA->topLevelItem(i)->text(c);
      out.push_back(cells);
    }
    return out;
  }
  exports::FibuFiles files() const { return exports::fibuFiles(company.ctx.env); }

  logic::testing::Company company;
  base::RecordingMessageService messages;
};

TEST(DlgFibu, OpensWithPathsTodayAndTheLastPostingFile) {
  Fixture f;
  {
    auto d = f.open();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Lumo-Zentor: Fibuüberleitung"));
    EXPECT_EQ(d->TXTINTRO2->text(), "DEBITOREN: " + QString::fromStdString(f.files().debtor));
    EXPECT_EQ(d->TXTINTRO3->text(), "BUCHUNGEN: " + QString::fromStdString(f.files().posting));
    EXPECT_EQ(d->SLEDATUM->text(), QStringLiteral("31.03.2009"));
    EXPECT_EQ(d->LVWDATA->headerItem()->text(1), QStringLiteral("Belegnr"));
    EXPECT_EQ(d->LVWDATA->topLevelItemCount(), 0);
    EXPECT_TRUE(d->TXTMSG->text().isEmpty());
    // Every heading is readable whole.
    for (int c = 0; c < d->LVWDATA->columnCount(); ++c) {
      EXPECT_GE(d->LVWDATA->columnWidth(c),
                d->LVWDATA->header()->fontMetrics().horizontalAdvance(d->LVWDATA->headerItem()->text(c)))
          << c;
    }
  }
  f.addInvoice(1, 567, Date::fromYmd(2009, 3, 1), 100);
  testkit::writeFile(f.files().posting,
                     "20000;4000;567;01032009;31032009;EUR;120,00;0,00;0,00;;;;0;AR;567;1;20;2;0;1;;;;AR 567;\r\n"
                     "4000;20000;0;01032009;;EUR;0,00;100,00;20,00;;;;0;AR;567;1;20;2;0;1;;;;AR 567;\r\n");
  data::DBKND knd(f.company.ctx.env);
  knd->goTop().ignoreError();
  knd->lock();
  knd->put("FIBU", Value(20000)).ignoreError();
  knd->commit().ignoreError();
  knd.close().ignoreError();
  auto d = f.open();
  EXPECT_EQ(d->TXTMSG->text(), QStringLiteral("Exportdateien mit folgendem Inhalt bereits vorhanden"));
  EXPECT_EQ(f.rows(*d), (std::vector<QStringList>{{"1", "567", "Rechnung", "Huber Anna Wien", "120,00"}}));
}

TEST(DlgFibu, RunsTheTransferAndListsWhatItHandedOver) {
  Fixture f;
  f.addInvoice(1, 567, Date::fromYmd(2009, 3, 1), 100);
  f.addInvoice(2, 568, Date::fromYmd(2009, 4, 1), 50);  // after the cut-off date
  auto d = f.open();

  d->SLEDATUM->clear();
  QTest::mouseClick(d->pshOk, Qt::LeftButton);
  ASSERT_EQ(f.messages.messages.size(), 1u);
  EXPECT_EQ(f.messages.messages[0].text, "Bitte korrektes Datum eingeben");
  EXPECT_EQ(f.messages.messages[0].title, "Fibuüberleitung");
  EXPECT_EQ(f.messages.messages[0].icon, base::MessageIcon::kError);
  EXPECT_FALSE(testkit::fileExists(f.files().posting));
  EXPECT_TRUE(d->pshOk->isEnabled());

  f.messages.clear();
  d->SLEDATUM->setDateValue(Date::fromYmd(2009, 3, 31));
  QTest::mouseClick(d->pshOk, Qt::LeftButton);
  EXPECT_TRUE(f.messages.messages.empty());
  EXPECT_EQ(f.rows(*d), (std::vector<QStringList>{{"1", "567", "Rechnung", "Huber Anna Wien", "120,00"}}));
  EXPECT_EQ(d->TXTMSG->text(), QStringLiteral("Exportdateien wurden mit folgenden Buchungen erstellt"));
  EXPECT_FALSE(d->pshOk->isEnabled());
  EXPECT_TRUE(d->pshCancel->isEnabled());
  EXPECT_EQ(d->PRGFIBU->value(), 100);
  // Every cell shows its whole text, the longest document numbers included.
  d->LVWDATA->topLevelItem(0)->setText(1, QStringLiteral("26000001"));
  d->LVWDATA->topLevelItem(0)->setText(2, QStringLiteral("Gutschrift"));
  d->LVWDATA->topLevelItem(0)->setText(4, QStringLiteral("-123456,78"));
  for (int c = 0; c < d->LVWDATA->columnCount(); ++c) EXPECT_GE(d->LVWDATA->columnWidth(c), d->cellWidth(0, c)) << c;
  const std::string written = testkit::readFile(f.files().posting);
  EXPECT_EQ(written.substr(0, 20), "20000;4000;567;01032");

  // The next dialog finds the files: No keeps them as they are, Yes runs with the later date.
  d = f.open();
  d->SLEDATUM->setDateValue(Date::fromYmd(2009, 4, 30));
  f.messages.answers = {false};
  QTest::mouseClick(d->pshOk, Qt::LeftButton);
  ASSERT_EQ(f.messages.messages.size(), 1u);
  EXPECT_EQ(f.messages.messages[0].text, "Exportdateien bereits vorhanden, OK trotzdem weiter!");
  EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kQuestion);
  EXPECT_EQ(f.messages.messages[0].icon, base::MessageIcon::kError);
  EXPECT_EQ(testkit::readFile(f.files().posting), written);
  EXPECT_TRUE(d->pshOk->isEnabled() && d->pshCancel->isEnabled());
  EXPECT_EQ(d->LVWDATA->topLevelItemCount(), 1);  // still the file's content

  f.messages.clear();
  f.messages.answers = {true};
  QTest::mouseClick(d->pshOk, Qt::LeftButton);
  EXPECT_EQ(f.rows(*d), (std::vector<QStringList>{{"1", "568", "Rechnung", "Huber Anna Wien", "60,00"}}));
}

// A run killed after it counted as done is finished by the next Start, which says so and lists
// that run's documents; Start stays available for the documents after it.
TEST(DlgFibu, SaysWhenItCompletedAnInterruptedRun) {
  Fixture f;
  f.addInvoice(1, 567, Date::fromYmd(2009, 3, 1), 100);
  {
    // The interrupted run: its posting file could not be put in place after the run counted as done.
    testkit::SelectiveFaultFileSystem faulty;
    faulty.failRenamesOf = "Eurobu.txt.~fb";
    dbf::Session session(faulty);
    testkit::setUpSession(session, f.company.ctx.env.programDir, f.company.ctx.env.dataDir);
    logic::Context ctx = f.company.ctx;
    ctx.env.session = &session;
    exports::FibuOptions o;
    o.until = Date::fromYmd(2009, 3, 31);
    o.companyNumber = 1;
    ASSERT_FALSE(exports::runFibu(ctx, o).ok());
  }
  auto d = f.open();
  f.messages.answers = {true};  // the debtor file of the interrupted run is there already
  QTest::mouseClick(d->pshOk, Qt::LeftButton);
  ASSERT_EQ(f.messages.messages.size(), 2u);
  EXPECT_EQ(f.messages.messages[1].text, logic::kFibuCompletedAfterInterruption);
  EXPECT_EQ(f.messages.messages[1].title, "Fibuüberleitung");
  EXPECT_EQ(f.messages.messages[1].icon, base::MessageIcon::kInformation);
  EXPECT_EQ(f.rows(*d), (std::vector<QStringList>{{"1", "567", "Rechnung", "Huber Anna Wien", "120,00"}}));
  EXPECT_EQ(d->TXTMSG->text(), QStringLiteral("Unterbrochene Überleitung abgeschlossen, mit folgenden Buchungen"));
  EXPECT_TRUE(d->pshOk->isEnabled());
  EXPECT_EQ(testkit::readFile(f.files().posting).substr(0, 20), "20000;4000;567;01032");
}

TEST(DlgFibu, RefusesWhileAnotherWorkstationTransfers) {
  Fixture f;
  f.addInvoice(1, 567, Date::fromYmd(2009, 3, 1), 100);
  // Another workstation's run holds the company's transfer lock.
  const int fd = ::open((f.company.ctx.env.dataDir + "FIBU.LCK").c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_len = 1;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);

  auto d = f.open();
  QTest::mouseClick(d->pshOk, Qt::LeftButton);
  ASSERT_EQ(f.messages.messages.size(), 1u);
  EXPECT_EQ(f.messages.messages[0].text, logic::kFibuBusy);
  EXPECT_EQ(f.messages.messages[0].title, "Fibuüberleitung");
  EXPECT_FALSE(testkit::fileExists(f.files().posting));
  EXPECT_TRUE(d->pshOk->isEnabled() && d->pshCancel->isEnabled());

  ::close(fd);
  f.messages.clear();
  QTest::mouseClick(d->pshOk, Qt::LeftButton);
  EXPECT_TRUE(f.messages.messages.empty());
  EXPECT_EQ(d->LVWDATA->topLevelItemCount(), 1);
}

// The format: the company's default is chosen on opening, the paths follow the choice, a missing
// setting is named before anything is written, and the run writes the adviser's files.
TEST(DlgFibu, WritesTheChosenFormatAndNamesAMissingSetting) {
  Fixture f;
  f.addInvoice(1, 567, Date::fromYmd(2009, 3, 1), 100);
  ASSERT_TRUE(f.company.ini->WRITESTRING(logic::kTaxAdviserSection, "Format", "DATEV"));
  auto d = f.open();
  EXPECT_EQ(d->CMBFORMAT->currentText(), QStringLiteral("DATEV"));
  const QString data = QString::fromStdString(f.company.ctx.env.dataDir);
  EXPECT_EQ(d->TXTINTRO3->text(), "BUCHUNGEN: " + data + "EXTF_Buchungsstapel_<Von>_<Bis>.csv");
  EXPECT_EQ(d->TXTINTRO2->text(), "DEBITOREN: " + data + "EXTF_Debitoren_Kreditoren_<Datum>.csv");
  d->CMBFORMAT->setValue(static_cast<int>(logic::FibuFormat::kBmd));
  EXPECT_EQ(d->TXTINTRO3->text(), "BUCHUNGEN: " + data + "BMD_Buchungen_<Von>_<Bis>.csv");
  d->CMBFORMAT->setValue(static_cast<int>(logic::FibuFormat::kDatev));

  QTest::mouseClick(d->pshOk, Qt::LeftButton);
  ASSERT_EQ(f.messages.texts(), std::vector<std::string>{
                                    "Für den DATEV-Export fehlt die Beraternummer (Firmendaten, Seite Steuerberater)"});
  EXPECT_EQ(f.messages.messages[0].title, "Fibuüberleitung");
  EXPECT_TRUE(exports::fibuFormatFiles(f.company.ctx.env, logic::FibuFormat::kDatev).empty());
  EXPECT_TRUE(d->pshOk->isEnabled() && d->pshCancel->isEnabled());
  EXPECT_EQ(d->LVWDATA->topLevelItemCount(), 0);

  for (const auto& [key, value] : std::vector<std::pair<const char*, const char*>>{{"Beraternummer", "29098"},
                                                                                   {"Mandantennummer", "55003"},
                                                                                   {"Kontenrahmen", "SKR03"},
                                                                                   {"Kontenlaenge", "4"},
                                                                                   {"WJBeginn", "01.01"},
                                                                                   {"Erloeskonto20", "8400"}}) {
    ASSERT_TRUE(f.company.ini->WRITESTRING(logic::kTaxAdviserSection, key, value));
  }
  f.messages.clear();
  QTest::mouseClick(d->pshOk, Qt::LeftButton);
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  EXPECT_EQ(f.rows(*d), (std::vector<QStringList>{{"1", "567", "Rechnung", "Huber Anna Wien", "120,00"}}));
  const auto files = exports::fibuFormatFiles(f.company.ctx.env, logic::FibuFormat::kDatev);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_NE(files[0].find("EXTF_Buchungsstapel_20090301_20090301.csv"), std::string::npos);
  EXPECT_FALSE(testkit::fileExists(f.files().posting));
  EXPECT_DATEV_CHECKER_PASSES(files);
}

// Invoices and credit notes share one number range: the list names the kind of each and shows
// what a credit note gives back with its minus sign, after the run and when the file is shown
// again.
TEST(DlgFibu, TheListShowsTheKindAndACreditNotesAmountWithItsSign) {
  Fixture f;
  f.addInvoice(1, 567, Date::fromYmd(2009, 3, 1), 100);
  f.addInvoice(2, 568, Date::fromYmd(2009, 3, 2), 50, "G");
  const std::vector<QStringList> want = {{"1", "567", "Rechnung", "Huber Anna Wien", "120,00"},
                                         {"2", "568", "Gutschrift", "Huber Anna Wien", "-60,00"}};
  auto d = f.open();
  EXPECT_EQ(d->LVWDATA->headerItem()->text(2), QStringLiteral("Art"));
  QTest::mouseClick(d->pshOk, Qt::LeftButton);
  EXPECT_TRUE(f.messages.messages.empty());
  EXPECT_EQ(f.rows(*d), want);
  d = f.open();
  EXPECT_EQ(f.rows(*d), want);
}

// While the run goes on (it lets window events through), neither Escape nor the close box nor
// "&Abbruch" closes the dialog; afterwards it shows what the run handed over.
TEST(DlgFibu, CannotBeClosedWhileTheRunGoesOn) {
  Fixture f;
  f.addInvoice(1, 567, Date::fromYmd(2009, 3, 1), 100);
  f.addInvoice(2, 568, Date::fromYmd(2009, 3, 2), 50);
  bool tried = false, stillShown = false;
  f.company.ctx.pendingEvents = [] { QApplication::processEvents(); };
  auto d = f.open();
  d->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
  QTimer::singleShot(0, d.get(), [&] {
    tried = !d->pshOk->isEnabled();
    QTest::keyClick(d.get(), Qt::Key_Escape);
    d->close();
    d->PSHCANCEL();
    stillShown = d->isVisible();
  });
  QTest::mouseClick(d->pshOk, Qt::LeftButton);
  EXPECT_TRUE(tried);
  EXPECT_TRUE(stillShown);
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(f.rows(*d).size(), 2u);
  EXPECT_EQ(d->TXTMSG->text(), QStringLiteral("Exportdateien wurden mit folgenden Buchungen erstellt"));
  // Once the run is over, "&Abbruch" closes it.
  QTest::mouseClick(d->pshCancel, Qt::LeftButton);
  EXPECT_FALSE(d->isVisible());
}

}  // namespace
}  // namespace zentor::ui::admin
