// The position selection on its own, handing what is chosen to a recording taker: the two
// modes with their lists, the search as the user types, Up and Down moved from the search field,
// the ways to take a row and to cancel, and the tables open only while they are shown.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <functional>

#include "os/inifile.h"
#include "support/positions_fixture.h"

namespace zentor::ui::orders {
namespace {

using testing::keys;
using testing::PositionsFixture;

// What the dialog handed over, as one line per call.
struct RecordingTaker : PositionTaker {
  void SETAPOARTIKEL(uint32_t artnr, const QString& einheit, double vkp, double rabatt, const QString& txt,
                     const QString& zusatz) override {
    calls.push_back(QStringLiteral("A %1|%2|%3|%4|%5|%6")
                        .arg(artnr)
                        .arg(einheit.trimmed())
                        .arg(vkp)
                        .arg(rabatt)
                        .arg(txt.trimmed())
                        .arg(zusatz.trimmed())
                        .toStdString());
  }
  void SETAPOTEXT(const QString& txtnr, const QString& txt, const QString& zusatz) override {
    calls.push_back(
        QStringLiteral("T %1|%2|%3").arg(txtnr.trimmed()).arg(txt.trimmed()).arg(zusatz.trimmed()).toStdString());
  }
  std::vector<std::string> calls;
};

struct Selection {
  PositionsFixture f;
  RecordingTaker taker;
  std::unique_ptr<DLGPOSAUSWAHL> dialog;

  Selection() {
    const char* articles[] = {"Zange", "Schraube 4x40", "Mutter M4", "Schrank", "Müsli", "Nagel"};
    uint32_t nr = 1;
    for (const char* a : articles) {
      f.addArticle({{"ARTNR", nr}, {"TXT", a}, {"EINHEIT", "Stk"}, {"VKP", nr * 1.25}, {"RABATT", nr}});
      ++nr;
    }
    f.addText({{"TXTNR", "LIEF"}, {"TXT", "Lieferung frei Haus"}, {"ZUSATZ", "ab 100 Euro"}});
    f.addText({{"TXTNR", "GRUSS"}, {"TXT", "Mit freundlichen Grüßen"}});
  }

  DLGPOSAUSWAHL& open(const QString& mode = QStringLiteral("A"), bool articles = true) {
    dialog = std::make_unique<DLGPOSAUSWAHL>(f.company.ctx, taker, nullptr);
    dialog->SETUP(mode, articles);
    dialog->show();
    (void)QTest::qWaitForWindowExposed(dialog.get());
    dialog->activateWindow();
    (void)QTest::qWaitForWindowActive(dialog.get());
    return *dialog;
  }

  // The text of the row the list's table stands on; empty when it stands on none.
  QString current() const {
    dbf::Table* t = dialog->listTable();
    if (!t || t->eof()) return {};
    const int row = dialog->DLVDATA->currentIndex().row();
    const QString shown = row < 0 ? QString() : dialog->DLVDATA->model()->index(row, 0).data().toString();
    EXPECT_EQ(shown, QString::fromStdString(t->getString("TXT")).trimmed()) << "the list follows the table";
    return shown;
  }
};

TEST(PositionSelection, SearchAsYouTypeInTheListsOrder) {
  Selection s;
  DLGPOSAUSWAHL& d = s.open();
  EXPECT_EQ(s.current(), "Mutter M4");  // the first in text order
  struct Case {
    const char* typed;
    const char* found;  // empty: past the last text, no row
  };
  const Case cases[] = {
      {"schr", "Schrank"},  // SCHRANK is the first text not smaller than SCHR
      {"schrau", "Schraube 4x40"}, {"mü", "Müsli"}, {"MÜ", "Müsli"}, {"mv", "Nagel"}, {"z", "Zange"}, {"zz", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    d.SLESUCHE->clear();
    keys(d.SLESUCHE, QString::fromUtf8(c.typed));
    ASSERT_EQ(d.SLESUCHE->text(), QString::fromUtf8(c.typed));
    EXPECT_EQ(s.current(), QString::fromUtf8(c.found));
  }
  d.SLESUCHE->clear();
  keys(d.SLESUCHE, QString(30, QLatin1Char('a')));
  EXPECT_EQ(d.SLESUCHE->text().size(), 20);
  // The text blocks are searched by their short key.
  d.RDBKZ_T->click();
  d.SLESUCHE->clear();
  keys(d.SLESUCHE, QStringLiteral("li"));
  EXPECT_EQ(d.listTable()->getString("TXTNR").substr(0, 4), "LIEF");
}

TEST(PositionSelection, UpAndDownMoveTheListFromTheSearchField) {
  Selection s;
  DLGPOSAUSWAHL& d = s.open();
  d.SLESUCHE->setFocus();
  keys(d.SLESUCHE, QStringLiteral("n"));
  ASSERT_EQ(s.current(), "Nagel");
  struct Step {
    Qt::Key key;
    const char* current;
  };
  const Step steps[] = {
      {Qt::Key_Down, "Schrank"},     {Qt::Key_Down, "Schraube 4x40"}, {Qt::Key_Down, "Zange"},
      {Qt::Key_Down, "Zange"},  // stays on the last row
      {Qt::Key_Up, "Schraube 4x40"}, {Qt::Key_Up, "Schrank"},         {Qt::Key_Up, "Nagel"},
      {Qt::Key_Up, "Müsli"},         {Qt::Key_Up, "Mutter M4"},       {Qt::Key_Up, "Mutter M4"},  // and on the first
  };
  for (const Step& step : steps) {
    QTest::keyClick(d.SLESUCHE, step.key);
    EXPECT_EQ(s.current(), step.current);
    EXPECT_EQ(d.focusWidget(), d.SLESUCHE);
    EXPECT_EQ(d.SLESUCHE->text(), "n");
  }
  // From past the last text, Up comes back to the list.
  d.SLESUCHE->clear();
  keys(d.SLESUCHE, QStringLiteral("zz"));
  ASSERT_EQ(s.current(), "");
  QTest::keyClick(d.SLESUCHE, Qt::Key_Up);
  EXPECT_EQ(s.current(), "Zange");
  EXPECT_TRUE(s.taker.calls.empty());
}

TEST(PositionSelection, TakingAndCancelling) {
  using Act = std::function<void(DLGPOSAUSWAHL&)>;
  struct Case {
    const char* what;
    const char* mode;
    Act act;
    const char* handed;
  };
  const auto rowOf = [](DLGPOSAUSWAHL& d, int row) {
    return d.DLVDATA->visualRect(d.DLVDATA->model()->index(row, 0)).center();
  };
  const Case cases[] = {
      {"Ok", "A",
       [](DLGPOSAUSWAHL& d) {
         keys(d.SLESUCHE, QStringLiteral("schr"));
         d.PSHOK->click();
       },
       "A 4|Stk|5|4|Schrank|"},
      {"Enter in the search field", "A",
       [](DLGPOSAUSWAHL& d) {
         keys(d.SLESUCHE, QStringLiteral("z"));
         QTest::keyClick(d.SLESUCHE, Qt::Key_Return);
       },
       "A 1|Stk|1.25|1|Zange|"},
      {"double click", "A",
       [&rowOf](DLGPOSAUSWAHL& d) {
         // A double click is the second click of two on the row.
         QTest::mouseClick(d.DLVDATA->viewport(), Qt::LeftButton, {}, rowOf(d, 1));
         QTest::mouseDClick(d.DLVDATA->viewport(), Qt::LeftButton, {}, rowOf(d, 1));
       },
       "A 5|Stk|6.25|5|Müsli|"},
      {"a text block", "T", [](DLGPOSAUSWAHL& d) { d.PSHOK->click(); }, "T GRUSS|Mit freundlichen Grüßen|"},
      {"Enter on a text block", "T",
       [](DLGPOSAUSWAHL& d) {
         QTest::keyClick(d.SLESUCHE, Qt::Key_Down);
         QTest::keyClick(d.SLESUCHE, Qt::Key_Enter);
       },
       "T LIEF|Lieferung frei Haus|ab 100 Euro"},
      {"Abbruch", "A", [](DLGPOSAUSWAHL& d) { d.PSHCANCEL->click(); }, "T ||"},
      {"Esc", "T", [](DLGPOSAUSWAHL& d) { QTest::keyClick(d.SLESUCHE, Qt::Key_Escape); }, "T ||"},
      {"past the last article", "A",
       [](DLGPOSAUSWAHL& d) {
         keys(d.SLESUCHE, QStringLiteral("zz"));
         d.PSHOK->click();
       },
       "A 0||0|0||"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Selection s;
    DLGPOSAUSWAHL& d = s.open(QString::fromLatin1(c.mode));
    c.act(d);
    EXPECT_EQ(s.taker.calls, std::vector<std::string>{c.handed});
    EXPECT_FALSE(d.isVisible());
    // The list's table lives only while the dialog is shown.
    EXPECT_EQ(d.listTable(), nullptr);
  }
}

TEST(PositionSelection, ClosedByItsFrameHandsNothingOver) {
  Selection s;
  DLGPOSAUSWAHL& d = s.open();
  d.close();
  EXPECT_TRUE(s.taker.calls.empty());
  EXPECT_EQ(d.listTable(), nullptr);
}

TEST(PositionSelection, AnEmptyArticleListHandsOverArticleZero) {
  PositionsFixture f;
  RecordingTaker taker;
  DLGPOSAUSWAHL d(f.company.ctx, taker, nullptr);
  d.SETUP();
  d.show();
  EXPECT_EQ(d.DLVDATA->model()->rowCount(), 0);
  QTest::keyClick(d.SLESUCHE, Qt::Key_Down);
  d.PSHOK->click();
  EXPECT_EQ(taker.calls, std::vector<std::string>{"A 0||0|0||"});
}

TEST(PositionSelection, ModesAndTheirLists) {
  struct Case {
    const char* btoNto;
    const char* price;
  };
  const Case cases[] = {{"B", "Vkp Bto"}, {"Brutto", "Vkp Bto"}, {"N", "Vkp Nto"}, {"", "Vkp Nto"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.btoNto);
    Selection s;
    s.f.company.ini->WRITESTRING("SONSTIGES", "BtoNto", c.btoNto);
    DLGPOSAUSWAHL& d = s.open();
    EXPECT_EQ(d.windowTitle(), "Lumo-Zentor: Positionsauswahl");
    EXPECT_TRUE(d.isModal());
    EXPECT_TRUE(d.PSHOK->isDefault());
    EXPECT_EQ(d.TXTSUCHE->text(), "Suche Bezeichnung:");
    EXPECT_TRUE(d.RDBKZ_A->isChecked());
    EXPECT_TRUE(d.RBGKZ->isEnabled());
    EXPECT_EQ(d.focusWidget(), d.SLESUCHE);
    QAbstractItemModel* m = d.DLVDATA->model();
    const std::vector<std::string> article = {"Bezeichnung *", "Einh", c.price};
    const std::vector<std::string> text = {"Kürzel *", "Text"};
    const auto captions = [m] {
      std::vector<std::string> out;
      for (int i = 0; i < m->columnCount(); ++i)
        out.push_back(m->headerData(i, Qt::Horizontal).toString().toStdString());
      return out;
    };
    EXPECT_EQ(captions(), article);
    EXPECT_EQ(m->rowCount(), 6);
    EXPECT_EQ(m->index(0, 2).data().toString(), "3,75");
    EXPECT_EQ(m->index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    dbf::Table* articles = d.listTable();
    EXPECT_EQ(articles->alias(), "ART");

    // Each mode has its own table, opened when it is chosen and closed when it is left.
    d.RDBKZ_T->click();
    EXPECT_EQ(d.cKz, "T");
    EXPECT_EQ(captions(), text);
    EXPECT_EQ(m->rowCount(), 2);
    EXPECT_EQ(m->index(0, 0).data().toString(), "GRUSS");  // by short key
    EXPECT_EQ(d.listTable()->alias(), "TXT");
    EXPECT_EQ(d.focusWidget(), d.SLESUCHE);
    d.RDBKZ_A->click();
    EXPECT_EQ(captions(), article);
    EXPECT_EQ(d.listTable()->alias(), "ART");
    d.PSHCANCEL->click();
  }
}

TEST(PositionSelection, WithoutArticlesTheModeStaysOnTexts) {
  Selection s;
  DLGPOSAUSWAHL& d = s.open(QStringLiteral("T"), false);
  EXPECT_TRUE(d.RDBKZ_T->isChecked());
  EXPECT_FALSE(d.RBGKZ->isEnabled());
  EXPECT_FALSE(d.RDBKZ_A->isEnabled());
  EXPECT_EQ(d.DLVDATA->model()->headerData(0, Qt::Horizontal).toString(), "Kürzel *");
  // Arrow keys from the search field move the texts, never the mode.
  QTest::keyClick(d.SLESUCHE, Qt::Key_Down);
  EXPECT_EQ(d.listTable()->getString("TXTNR").substr(0, 4), "LIEF");
  EXPECT_EQ(d.cKz, "T");
}

}  // namespace
}  // namespace zentor::ui::orders
