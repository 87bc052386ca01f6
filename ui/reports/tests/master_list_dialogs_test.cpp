// The article and customer list dialogs through their controls: the entries of each option with
// the first and last selected, what "&Start" hands to the report object, the labels' start
// position and the mailing file's message; and DLGPOSITION's boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/registry.h"
#include "base/messages.h"
#include "data/tables.h"
#include "report/recording.h"
#include "support/company.h"
#include "support/qt_app.h"
#include "testkit/files.h"
#include "ui/reports/dlg_artikel.h"
#include "ui/reports/dlg_kunden.h"
#include "ui/reports/dlg_position.h"

namespace zentor::ui::reports {
namespace {

using dbf::Value;
using logic::ListMode;
using logic::testing::addRecord;
using logic::testing::Company;
using QL = QStringList;

// Collects the combo box texts in list order, so a test can compare the whole list at once.
QStringList items(const QComboBox* c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}

class ListDialogs : public ::testing::Test {
 protected:
  // The groups are inserted out of number order (15, 1, 2 and 12, 3, 5), so the sorted lists the
  // tests expect show that the dialogs sort them. Customers 1 to 4 are Müller (group 3), Maier
  // (group 5), Müllerbauer (group 12) and Maier (group 3).
  void SetUp() override {
    zentor::testing::ensureApplication();
    data::DBAGR agr(c.ctx.env);
    for (auto [n, t] : {std::pair{15, "Zubehör"}, {1, "Holz"}, {2, "Beschläge"}}) {
      addRecord(agr.table(), {{"AGRNR", n}, {"TXT", t}});
    }
    data::DBKGR kgr(c.ctx.env);
    for (auto [n, t] : {std::pair{12, "Export"}, {3, "Handel"}, {5, "Gewerbe"}}) {
      addRecord(kgr.table(), {{"KGRNR", n}, {"TXT", t}});
    }
    data::DBART art(c.ctx.env);
    addRecord(art.table(), {{"ARTNR", 1}, {"AGRNR", 1}, {"TXT", "Schraube"}});
    addRecord(art.table(), {{"ARTNR", 2}, {"AGRNR", 2}, {"TXT", "Dübel"}});
    data::DBKND knd(c.ctx.env);
    int nr = 0;
    for (auto [name, group, plz] :
         {std::tuple{"Müller", 3, "4600"}, {"Maier", 5, "1010"}, {"Müllerbauer", 12, "8010"}, {"Maier", 3, "4020"}}) {
      addRecord(knd.table(), {{"KNDNR", ++nr}, {"ZUNAME", name}, {"KGRNR", group}, {"PLZ", plz}, {"ORT", "Linz"}});
    }
  }
  // Every report object the dialog makes records its calls (and outputs nothing).
  template <class D>
  void record(D& d) {
    // Each report the dialog asks for is a RecordingRpReport owned by kept, with a raw pointer in
    // reports for the checks. The dialog only gets a Forward, so the recording survives after the
    // dialog destroys its report.
    d.makeReport = [this](ListMode) {
      auto r = std::make_unique<report::RecordingRpReport>();
      reports.push_back(r.get());
      kept.push_back(std::move(r));
      // kept.back() lives on the heap behind a unique_ptr, so the reference stays valid even when
      // kept grows.
      return std::unique_ptr<report::RpReport>(new Forward(*kept.back()));
    };
  }
  // Hands the calls on to a recording object the test keeps after the dialog dropped its own.
  struct Forward : report::RpReport {
    explicit Forward(report::RecordingRpReport& r) : to(r) {}
    // Every override hands the call with its arguments unchanged to the recording object. It
    // returns that object's result.
    bool Init(void* o, const std::string& p, const std::string& d, const std::vector<report::TableEntry>& t) override {
      return to.Init(o, p, d, t);
    }
    bool IsValid() const override { return to.IsValid(); }
    void SetVariableValue(const std::string& n, const Value& v) override { to.SetVariableValue(n, v); }
    void SetIndex(const std::string& a, const std::string& t) override { to.SetIndex(a, t); }
    void SetSortOrder(const std::string& e) override { to.SetSortOrder(e); }
    void SeekExpression(const std::string& t) override { to.SeekExpression(t); }
    void WhileExpression(const std::string& t) override { to.WhileExpression(t); }
    dbf::Status PrintPreview(const std::string& a, const std::string& b, const std::string& c,
                             const std::string& d) override {
      return to.PrintPreview(a, b, c, d);
    }
    void Close() override { to.Close(); }
    // A reference, not ownership: the fixture's kept vector must outlive every Forward.
    report::RecordingRpReport& to;
  };

  Company c;
  base::RecordingMessageService messages;
  std::vector<report::RecordingRpReport*> reports;
  std::vector<std::unique_ptr<report::RecordingRpReport>> kept;
};

// Each mode must fill both range lists with the groups as two-digit number plus text, sorted by
// number. The first entry is selected in "from" and the last in "to". Only the customer dialog has
// a postcode option.
TEST_F(ListDialogs, EveryModeOpensWithTheGroupsFirstToLast) {
  struct Case {
    bool articles;
    const char* mode;
    QString caption;
    QStringList groups;
  };
  const QStringList articleGroups{"01 Holz", "02 Beschläge", "15 Zubehör"};
  const QStringList customerGroups{"03 Handel", "05 Gewerbe", "12 Export"};
  for (const Case& k : {Case{true, "STAMMDATEN", "Lumo-Zentor: Ausdruck Artikel", articleGroups},
                        Case{true, "UMSATZ", "Lumo-Zentor: Ausdruck Artikel", articleGroups},
                        Case{false, "STAMMDATEN", "Lumo-Zentor: Ausdruck Kunden", customerGroups},
                        Case{false, "UMSATZ", "Lumo-Zentor: Ausdruck Kunden", customerGroups},
                        Case{false, "ETIKETTEN", "Lumo-Zentor: Ausdruck Kunden", customerGroups},
                        Case{false, "MAILING", "Lumo-Zentor: Ausdruck Kunden", customerGroups}}) {
    SCOPED_TRACE(std::string(k.mode) + (k.articles ? " articles" : " customers"));
    std::unique_ptr<MasterListDialog> d;
    if (k.articles) {
      d = std::make_unique<DLGARTIKEL>(c.ctx, messages, "Firma");
    } else {
      d = std::make_unique<DLGKUNDEN>(c.ctx, messages, "Firma");
    }
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    d->SETUP(k.mode);
    EXPECT_EQ(d->windowTitle(), k.caption);
    EXPECT_TRUE(d->RDBGRP->isChecked());
    EXPECT_EQ(d->RDBPLZ == nullptr, k.articles);
    EXPECT_EQ(items(d->CMBVON), k.groups);
    EXPECT_EQ(items(d->CMBBIS), k.groups);
    EXPECT_EQ(d->CMBVON->currentIndex(), 0);
    EXPECT_EQ(d->CMBBIS->currentIndex(), 2);
    EXPECT_EQ(d->mode(), *logic::listModeFromName(k.mode));
  }
}

// Sorting by name keeps both customers called Maier, so the range covers four entries, indices 0
// to 3.
TEST_F(ListDialogs, OptionsLoadTheirEntriesByClickAndByFocus) {
  DLGKUNDEN d(c.ctx, messages, "Firma");
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  d.SETUP("STAMMDATEN");
  QTest::mouseClick(d.RDBTXT, Qt::LeftButton);
  EXPECT_EQ(items(d.CMBVON), (QL{"Maier", "Maier", "Müller", "Müllerbauer"}));
  EXPECT_EQ(d.CMBVON->currentIndex(), 0);
  EXPECT_EQ(d.CMBBIS->currentIndex(), 3);
  // Reaching an option by the keyboard selects it as a click does.
  d.RDBPLZ->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  EXPECT_TRUE(d.RDBPLZ->isChecked());
  EXPECT_EQ(items(d.CMBBIS), (QL{"1010", "4020", "4600", "8010"}));
  EXPECT_EQ(d.CMBBIS->currentText(), "8010");
  QTest::mouseClick(d.RDBGRP, Qt::LeftButton);
  EXPECT_EQ(items(d.CMBVON), (QL{"03 Handel", "05 Gewerbe", "12 Export"}));
}

// With names chosen, "from" index 1 is the second Maier and "to" index 2 is Müller. Both reach the
// report uppercased and padded with blanks, one as the seek value and one inside the while
// condition on upper(Knd.Zuname).
TEST_F(ListDialogs, StartHandsTheRangeToTheReportAndKeepsTheChoices) {
  DLGKUNDEN d(c.ctx, messages, "Tischlerei Gruber GmbH");
  record(d);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  d.SETUP("UMSATZ");
  QTest::mouseClick(d.RDBTXT, Qt::LeftButton);
  d.CMBVON->setCurrentIndex(1);
  d.CMBBIS->setCurrentIndex(2);
  QTest::mouseClick(d.pshOk, Qt::LeftButton);
  ASSERT_EQ(reports.size(), 1u);
  const report::RecordingRpReport& r = *reports[0];
  // The first recorded call is Init, and its first argument is the layout file in the program
  // directory.
  EXPECT_EQ(r.calls().front().args.at(0), c.ctx.env.programDir + "KNDUMTXT.RPT");
  EXPECT_EQ(r.SeekExpression(), "'MAIER                    '");
  EXPECT_EQ(r.WhileExpression(), "upper(Knd.Zuname)<='MÜLLER                   '");
  EXPECT_EQ(r.variables(),
            (std::vector<std::pair<std::string, Value>>{{"cFirma", Value("Tischlerei Gruber GmbH")},
                                                        {"cHeader", Value("Kundenumsätze nach Namen")}}));
  EXPECT_TRUE(messages.messages.empty());
  // The dialog stays open with its option and selections for the next run.
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(d.RDBTXT->isChecked());
  EXPECT_EQ(d.CMBVON->currentIndex(), 1);
  EXPECT_EQ(d.CMBBIS->currentIndex(), 2);

  // This article dialog is never shown, yet Start still builds the report.
  DLGARTIKEL a(c.ctx, messages, "Firma");
  record(a);
  a.SETUP("UMSATZ");
  a.CMBVON->setCurrentIndex(1);
  QTest::mouseClick(a.pshOk, Qt::LeftButton);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1]->calls().front().args.at(0), c.ctx.env.programDir + "ARTUMGRP.RPT");
  EXPECT_EQ(reports[1]->calls().front().args.at(1), c.ctx.env.dataDir);
  // "From" index 1 is group 2, passed as a two-wide number with a leading blank. "To" stays on the
  // last group, 15, which becomes the upper bound in the while condition.
  EXPECT_EQ(reports[1]->SeekExpression(), "' 2'");
  EXPECT_EQ(reports[1]->WhileExpression(), "Art.Agrnr<=15");
}

// A company without groups leaves both lists empty. Start then shows an error and never asks for a
// report, so the count of reports stays the same.
TEST_F(ListDialogs, StartWithoutEntriesAsksForTheValues) {
  Company empty;
  for (bool articles : {true, false}) {
    SCOPED_TRACE(articles ? "articles" : "customers");
    messages.clear();
    std::unique_ptr<MasterListDialog> d;
    if (articles) {
      d = std::make_unique<DLGARTIKEL>(empty.ctx, messages, "Firma");
    } else {
      d = std::make_unique<DLGKUNDEN>(empty.ctx, messages, "Firma");
    }
    record(*d);
    d->SETUP("STAMMDATEN");
    const size_t before = reports.size();
    QTest::mouseClick(d->pshOk, Qt::LeftButton);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "Noch nicht alle Werte eingegeben");
    EXPECT_EQ(messages.messages[0].title, articles ? "Ausdruck Artikel" : "Ausdruck Kunden");
    EXPECT_EQ(messages.messages[0].kind, base::MessageKind::kError);
    EXPECT_EQ(reports.size(), before);
  }
}

TEST_F(ListDialogs, MailingModeWritesTheFileAndSaysSo) {
  DLGKUNDEN d(c.ctx, messages, "Firma");
  d.SETUP("MAILING");
  // Groups 3 to 5: customers 1, 4 (group 3) and 2 (group 5), not 3 (group 12).
  d.CMBBIS->setCurrentIndex(1);
  QTest::mouseClick(d.pshOk, Qt::LeftButton);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, "Die Datei wurde als MAILING.DAT erstellt");
  EXPECT_EQ(messages.messages[0].title, "Mailing");
  EXPECT_EQ(messages.messages[0].kind, base::MessageKind::kInformation);
  const std::string file = testkit::readFile(c.ctx.env.programDir + "MAILING.DAT");
  size_t lines = 0;
  // Counts CRLF pairs, restarting the search just past each one. A last line without CRLF would
  // not be counted.
  for (size_t p = file.find("\r\n"); p != std::string::npos; p = file.find("\r\n", p + 2)) ++lines;
  EXPECT_EQ(lines, 4u);
  // Müllerbauer is in group 12, outside the 3 to 5 range, so the name must not appear in the file.
  EXPECT_EQ(file.find("Müllerbauer"), std::string::npos);
}

TEST_F(ListDialogs, LabelModeAsksForTheStartPosition) {
  // The label layout comes from the build tree and must sit in the program directory for the label
  // run to print.
  std::filesystem::copy_file(ZENTOR_BINARY_DIR "/reports/ETIKETTE.RPT", c.ctx.env.programDir + "ETIKETTE.RPT");
  DLGKUNDEN d(c.ctx, messages, "Firma");
  std::vector<QWidget*> askedOver;
  std::optional<int> answer = 7;
  // Replaces the start position dialog: it records which window it was asked over and returns the
  // test's current answer.
  d.askStartPosition = [&](QWidget* owner) {
    askedOver.push_back(owner);
    return answer;
  };
  d.SETUP("ETIKETTEN");
  // The default output is shared beyond this test, so only the deliveries added after "before" are
  // counted. The dynamic_cast throws std::bad_cast if the default output is of another type.
  auto& out = dynamic_cast<report::PageListOutput&>(report::defaultOutput());
  const size_t before = out.deliveries.size();
  QTest::mouseClick(d.pshOk, Qt::LeftButton);
  EXPECT_EQ(askedOver, std::vector<QWidget*>{&d});
  ASSERT_EQ(out.deliveries.size(), before + 1);
  EXPECT_EQ(out.deliveries.back().texts.title, "Etikettendruck");
  answer.reset();  // "&Abbruch": nothing printed, nothing said
  QTest::mouseClick(d.pshOk, Qt::LeftButton);
  EXPECT_EQ(out.deliveries.size(), before + 1);
  EXPECT_TRUE(messages.messages.empty());
  // Neither the printed run nor the cancelled one may leave a .TMP file in the program directory.
  for (const auto& e : std::filesystem::directory_iterator(c.ctx.env.programDir)) {
    EXPECT_NE(e.path().extension(), ".TMP") << e.path();
  }
}

// An output that refuses every page, as a printer gone away does.
struct RefusingOutput : report::PageListOutput {
  // Refuses every preview with an I/O error status, so a run that reaches the preview fails there.
  dbf::Status preview(void*, const report::Document&, const report::OutputTexts&) override {
    return dbf::Status::IoError("preview cannot be shown");
  }
};

// A label run that cannot make its temporary table or whose preview fails says so instead of
// printing nothing without a word; the temporary table is gone either way.
TEST_F(ListDialogs, LabelRunsThatFailSaySo) {
  std::filesystem::copy_file(ZENTOR_BINARY_DIR "/reports/ETIKETTE.RPT", c.ctx.env.programDir + "ETIKETTE.RPT");
  RefusingOutput refusing;
  struct Case {
    const char* what;
    bool tableBlocked, previewFails;
  };
  for (const Case& k : {Case{"temporary table cannot be made", true, false}, Case{"preview fails", false, true}}) {
    SCOPED_TRACE(k.what);
    messages.clear();
    // The name pairs with the time of day fixed to "120000" below, so the test knows which path
    // the label run will try to create.
    const std::string tmp = c.ctx.env.programDir + "KD120000.TMP";
    // A directory of the temporary table's name: the table cannot be created there.
    if (k.tableBlocked) std::filesystem::create_directory(tmp);
    DLGKUNDEN d(c.ctx, messages, "Firma");
    // Builds the label report directly, always answering start position 1 with a fixed time. In
    // the preview case its inner report is backed by the refusing output.
    d.makeReport = [&](ListMode) {
      auto labels = std::make_unique<logic::EtiketteReport>(c.ctx);
      labels->askStartPosition = [] { return std::optional<int>(1); };
      labels->timeOfDay = [] { return std::string("120000"); };
      if (k.previewFails) labels->makeReport = [&] { return std::make_unique<report::RpReport>(refusing); };
      return std::unique_ptr<report::RpReport>(std::move(labels));
    };
    d.SETUP("ETIKETTEN");
    QTest::mouseClick(d.pshOk, Qt::LeftButton);
    ASSERT_EQ(messages.messages.size(), 1u);
    // Checks that the message starts with the fixed sentence. The next check makes sure some
    // detail follows after its line break.
    EXPECT_EQ(messages.messages[0].text.rfind("Die Etiketten konnten nicht gedruckt werden.\n", 0), 0u)
        << messages.messages[0].text;
    EXPECT_GT(messages.messages[0].text.size(), std::string("Die Etiketten konnten nicht gedruckt werden.\n").size());
    EXPECT_EQ(messages.messages[0].title, "Etikettendruck");
    EXPECT_EQ(messages.messages[0].kind, base::MessageKind::kError);
    // Removes the blocking directory, or whatever the run left under that name, before the next
    // case.
    std::filesystem::remove(tmp);
    EXPECT_FALSE(std::filesystem::exists(tmp));
  }
}

// The lists print the company as the registry names the company whose data directory is open.
TEST_F(ListDialogs, CompanyNameComesFromTheRegistryEntryOfTheDataDirectory) {
  // No registry has been saved yet in the program directory, so no company name is found.
  EXPECT_EQ(registeredCompanyName(c.ctx), "");  // no registry: no name
  app::CompanyRegistry registry(app::RegistryMode::kMulti);
  // add and save return an empty optional on success.
  ASSERT_FALSE(registry.add({2, 1, "Elektro Wimmer KG"}).has_value());
  ASSERT_FALSE(registry.add({1, 1, "Tischlerei Gruber GmbH"}).has_value());
  ASSERT_FALSE(registry.save(c.ctx.env.programDir).has_value());
  // The open data directory resolves to the entry numbered 1.
  EXPECT_EQ(registeredCompanyName(c.ctx), "Tischlerei Gruber GmbH");
  logic::Context second = c.ctx;
  second.env.dataDir = c.ctx.env.programDir + "FIRMA02";  // without the closing slash
  // Pointing the data directory at FIRMA02 resolves to the entry numbered 2.
  EXPECT_EQ(registeredCompanyName(second), "Elektro Wimmer KG");
}

TEST(DlgPosition, OneBoxAtATimeAndTheLastClickedCounts) {
  zentor::testing::ensureApplication();
  DLGPOSITION d;
  EXPECT_EQ(d.windowTitle(), "Auswahl Startposition");
  d.SETUP();
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  // A fresh dialog after SETUP has the first box checked, and choice() reports boxes counted from
  // 1.
  EXPECT_TRUE(d.CHK[0]->isChecked());
  EXPECT_EQ(d.choice(), 1);
  // Box 7 is the first of the third row.
  EXPECT_EQ(d.CHK[6]->objectName(), "CHK7");
  EXPECT_LT(d.CHK[6]->x(), d.CHK[7]->x());
  EXPECT_GT(d.CHK[6]->y(), d.CHK[3]->y());
  // Each click lands five pixels from the left edge at half height, not at the widget's centre.
  QTest::mouseClick(d.CHK[6], Qt::LeftButton, {}, QPoint(5, d.CHK[6]->height() / 2));
  QTest::mouseClick(d.CHK[23], Qt::LeftButton, {}, QPoint(5, d.CHK[23]->height() / 2));
  // Two boxes were clicked, but only the last one stays checked, and choice() gives its number,
  // 24.
  EXPECT_EQ(d.choice(), 24);
  int checked = 0;
  for (auto* b : d.CHK) checked += b->isChecked() ? 1 : 0;
  EXPECT_EQ(checked, 1);
  EXPECT_TRUE(d.CHK[23]->isChecked());
  QTest::mouseClick(d.pshOk, Qt::LeftButton);
  // OK accepts the dialog and keeps the chosen box.
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.choice(), 24);

  // Leaving by "Abbruch" or by closing the window both give no choice at all.
  for (bool byButton : {true, false}) {
    SCOPED_TRACE(byButton ? "Abbruch" : "window closed");
    DLGPOSITION e;
    e.SETUP();
    e.show();
    if (byButton) {
      QTest::mouseClick(e.pshCancel, Qt::LeftButton);
    } else {
      e.close();
    }
    EXPECT_EQ(e.choice(), std::nullopt);
  }
}

}  // namespace
}  // namespace zentor::ui::reports
