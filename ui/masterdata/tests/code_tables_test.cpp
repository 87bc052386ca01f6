// What each code-table window adds to the data window: save checks in their order with their
// messages and focus, deletion checks, upper-cased countries, new-record defaults, the key
// locked while editing, the fields written and the list cells.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <functional>

#include "data/tables.h"
#include "logic/einvoice_data.h"
#include "support/window_fixture.h"
#include "testkit/faultfs.h"
#include "toolkit/dialog_units.h"

namespace zentor::ui::masterdata {
namespace {

using logic::testing::addRecord;
using testing::focusName;
using testing::liveRecords;
using testing::WindowFixture;

// One save the window must refuse. Records are created before the window opens, input is typed in
// state new, and the case names the expected error text and the edit that should then hold the
// focus.
struct SaveCase {
  const char* name;
  std::function<void(WindowFixture&)> prepare;          // records present before the window opens
  std::function<void(ui::shell::CodeTableForm&)> fill;  // typed in state new
  const char* message;
  const char* focus;
};

// Each case gets a fresh fixture, so records made for one case never show up in another. Exactly
// one error message without an owner is expected, the focus goes to the named field, and nRecNo
// stays at -1, whereas the later tests see 0 after a save that succeeds.
template <class W>
void runSaveCases(const std::vector<SaveCase>& cases) {
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    WindowFixture f;
    if (c.prepare) c.prepare(f);
    auto w = f.open<W>();
    w->PSHNEW();
    c.fill(*w);
    // Enter in the control last typed in: a number edit read on leaving would show 0 instead.
    QTest::keyClick(w->focusWidget(), Qt::Key_Return);
    ASSERT_EQ(f.messages.messages.size(), 1u);
    EXPECT_EQ(f.messages.messages[0].text, c.message);
    EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kError);
    EXPECT_EQ(f.messages.messages[0].owner, nullptr);
    EXPECT_EQ(focusName(*w), c.focus);
    EXPECT_EQ(w->nRecNo, -1);
  }
}

// The edit is found by its object name and typed into key by key, so its own input handling
// applies, unlike setValue. A failed ASSERT here returns only from this helper, not from the
// calling test.
void set(ui::shell::CodeTableForm& w, const char* name, const QString& text) {
  auto* e = w.findChild<toolkit::SingleLineEdit*>(QString::fromLatin1(name));
  ASSERT_NE(e, nullptr) << name;
  e->setFocus();
  e->clear();
  QTest::keyClicks(e, text);
}

// In each window the first case trips the first check. The second case fills that first field so
// that the duplicate check is reached, which shows the order in which the checks run.
TEST(CodeTables, SaveChecksInOrder) {
  auto agr5 = [](WindowFixture& f) {
    data::DBAGR t(f.company.ctx.env);
    addRecord(t.table(), {{"AGRNR", 5}, {"TXT", "Fünf"}});
  };
  runSaveCases<DTAAGR>({
      {"text empty", nullptr, [](ui::shell::CodeTableForm& w) { set(w, "AGRNR", "3"); },
       "Der Text darf nicht leer sein", "TXT"},
      {"group taken", agr5,
       [](ui::shell::CodeTableForm& w) {
         set(w, "AGRNR", "5");
         set(w, "TXT", "x");
       },
       "Artikelgruppe bereits vorhanden", "AGRNR"},
  });
  auto kgr5 = [](WindowFixture& f) {
    data::DBKGR t(f.company.ctx.env);
    addRecord(t.table(), {{"KGRNR", 5}, {"TXT", "Fünf"}});
  };
  // A text of blanks only counts as empty.
  runSaveCases<DTAKGR>({
      {"text blank", nullptr, [](ui::shell::CodeTableForm& w) { set(w, "TXT", "   "); },
       "Der Text darf nicht leer sein", "TXT"},
      {"group taken", kgr5,
       [](ui::shell::CodeTableForm& w) {
         set(w, "KGRNR", "5");
         set(w, "TXT", "x");
       },
       "Kundengruppe bereits vorhanden", "KGRNR"},
  });
  auto dk = [](WindowFixture& f) {
    data::DBLND t(f.company.ctx.env);
    addRecord(t.table(), {{"LAND", "DK"}, {"TXT", "DÄNEMARK"}});
  };
  // The existing code is "DK", and "dk" is refused as its duplicate, so the code is compared in
  // upper case.
  runSaveCases<DTALND>({
      {"code empty", nullptr, [](ui::shell::CodeTableForm& w) { set(w, "TXT", "Irgendwo"); },
       "Das Länderkürzel darf nicht leer sein", "LAND"},
      {"code taken, typed in lower case", dk, [](ui::shell::CodeTableForm& w) { set(w, "LAND", "dk"); },
       "Länderkürzel bereits vorhanden", "LAND"},
  });
  auto rate19 = [](WindowFixture& f) {
    data::DBMWS t(f.company.ctx.env);
    addRecord(t.table(), {{"MWST", 19}, {"FIBU", 8400}, {"AKTIV", dbf::Value::logical(true)}});
  };
  // Clearing the account edit is refused with the range message, while
  // NewRecordDefaultsAndKeyDisabledWhileEditing shows that an untouched account of 0 is accepted.
  runSaveCases<DTAMWS>({
      {"account empty", nullptr,
       [](ui::shell::CodeTableForm& w) {
         set(w, "MWST", "7");
         set(w, "FIBU", "");
       },
       "Das Erlöskonto muß von 0-99999 liegen", "FIBU"},
      {"rate taken", rate19,
       [](ui::shell::CodeTableForm& w) {
         set(w, "MWST", "19");
         set(w, "FIBU", "8300");
       },
       "Steuersatz bereits vorhanden", "MWST"},
  });
  // A key of blanks only is a real key: a second record with a blank key is a duplicate of the
  // first.
  auto blankKey = [](WindowFixture& f) {
    data::DBTXT t(f.company.ctx.env);
    addRecord(t.table(), {{"TXTNR", "     "}, {"TXT", "Erster"}});
  };
  runSaveCases<DTATXT>({
      {"text empty", nullptr, [](ui::shell::CodeTableForm& w) { set(w, "TXTNR", "GRUSS"); },
       "Der Text darf nicht leer sein", "TXT"},
      {"second all-blank key", blankKey, [](ui::shell::CodeTableForm& w) { set(w, "TXT", "Zweiter"); },
       "Kürzel bereits vorhanden", "TXTNR"},
  });
  // The mapping tables are born with the common codes: "D" and "Stk" are there already.
  runSaveCases<DTALNDISO>({
      {"code empty", nullptr, [](ui::shell::CodeTableForm& w) { set(w, "ISO", "SM"); },
       "Das Länderkürzel darf nicht leer sein", "LAND"},
      {"ISO code of one letter", nullptr,
       [](ui::shell::CodeTableForm& w) {
         set(w, "LAND", "RSM");
         set(w, "ISO", "S");
       },
       "Der ISO-Ländercode muss aus genau zwei Buchstaben A-Z bestehen", "ISO"},
      {"ISO code with a digit", nullptr,
       [](ui::shell::CodeTableForm& w) {
         set(w, "LAND", "RSM");
         set(w, "ISO", "S1");
       },
       "Der ISO-Ländercode muss aus genau zwei Buchstaben A-Z bestehen", "ISO"},
      {"code taken, typed in lower case", nullptr,
       [](ui::shell::CodeTableForm& w) {
         set(w, "LAND", "d");
         set(w, "ISO", "DE");
       },
       "Länderkürzel bereits vorhanden", "LAND"},
  });
  // An empty code fails the same format check as a code with a hyphen. "STK" is refused because
  // the table already holds "Stk", so units are compared regardless of case.
  runSaveCases<DTAEINHCODE>({
      {"code empty", nullptr, [](ui::shell::CodeTableForm& w) { set(w, "EINHEIT", "Fas"); },
       "Der Einheitencode muss aus 1 bis 3 Großbuchstaben oder Ziffern bestehen (UN/ECE-Empfehlung 20)", "CODE"},
      {"code with a hyphen", nullptr,
       [](ui::shell::CodeTableForm& w) {
         set(w, "EINHEIT", "Fas");
         set(w, "CODE", "X-A");
       },
       "Der Einheitencode muss aus 1 bis 3 Großbuchstaben oder Ziffern bestehen (UN/ECE-Empfehlung 20)", "CODE"},
      {"unit taken in another case", nullptr,
       [](ui::shell::CodeTableForm& w) {
         set(w, "EINHEIT", "STK");
         set(w, "CODE", "H87");
       },
       "Einheit bereits vorhanden", "EINHEIT"},
  });
}

// What the mapping windows save is what the e-invoice looks up; editing keeps the key, and a
// record another station holds is not written.
TEST(CodeTables, MappingWindowsSaveWhatTheEInvoiceFinds) {
  WindowFixture f;
  auto units = f.open<DTAEINHCODE>();
  units->PSHNEW();
  set(*units, "EINHEIT", "Fas");
  set(*units, "CODE", "xba");
  // The code edit upper-cases as it is typed.
  EXPECT_EQ(units->CODE->value(), "XBA") << "typed in upper case";
  units->PSHOK();
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  // The lookup asks for "FAS" and finds the unit saved as "Fas".
  EXPECT_EQ(logic::unitCode(f.company.ctx, "FAS"), "XBA");
  // Positions without a unit are mapped like any other unit: the e-invoice asks for exactly that.
  units->PSHNEW();
  set(*units, "CODE", "C62");
  units->PSHOK();
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  // A unit left empty is saved and looked up like any other unit.
  EXPECT_EQ(logic::unitCode(f.company.ctx, ""), "C62");
  {
    data::DBEINHCODE t(f.company.ctx.env, true, true);
    // The seek by "FAS" lands on the record whose field still reads "Fas", so only the key is
    // upper-cased.
    ASSERT_TRUE(t->seek("FAS", false).ok() && t->found());
    EXPECT_EQ(t->getString("EINHEIT"), "Fas") << "a unit keeps its spelling";
  }

  auto countries = f.open<DTALNDISO>();
  countries->PSHNEW();
  set(*countries, "LAND", "rsm");
  set(*countries, "ISO", "sm");
  countries->PSHOK();
  EXPECT_TRUE(f.messages.messages.empty());
  // Both the code and the ISO code were typed in lower case and were stored in upper case.
  EXPECT_EQ(logic::isoCountry(f.company.ctx, "RSM"), "SM");

  // Changing the code of the record shown: the key is not typed again, and it is not its own
  // duplicate.
  data::DBLNDISO other(f.company.ctx.env);
  // A second handle finds the record, and the window's own table is moved to it by record number.
  ASSERT_TRUE(other->seek("RSM", false).ok() && other->found());
  ASSERT_TRUE(countries->table()->go(other->recno()).ok());
  countries->PSHEDIT();
  // While editing, the key edit is disabled and the focus starts on the ISO code.
  EXPECT_FALSE(countries->LAND->isEnabled());
  EXPECT_EQ(focusName(*countries), "ISO");
  set(*countries, "ISO", "SN");
  countries->PSHOK();
  EXPECT_TRUE(f.messages.messages.empty());
  EXPECT_EQ(logic::isoCountry(f.company.ctx, "RSM"), "SN");

  // Another station holds the record: no editing, and the code stays.
  ASSERT_TRUE(other->lock());
  countries->PSHEDIT();
  EXPECT_EQ(f.messages.texts(), std::vector<std::string>{"Datensatz derzeit gesperrt"});
  EXPECT_FALSE(countries->ISO->isEnabled());
  other->unlock();
  EXPECT_EQ(logic::isoCountry(f.company.ctx, "RSM"), "SN");

  // Deleting takes the mapping away: the e-invoice names the country as unmapped again.
  f.messages.clear();
  // The queued answer says yes to the delete question, and the lookup then finds nothing.
  f.messages.answers = {true};
  ASSERT_TRUE(countries->table()->go(other->recno()).ok());
  countries->PSHDELETE();
  EXPECT_EQ(f.messages.texts(), std::vector<std::string>{"Soll der Datensatz gelöscht werden?"});
  EXPECT_EQ(logic::isoCountry(f.company.ctx, "RSM"), std::nullopt);
}

// Countries are typed in lower case and stored in upper case. The name is also upper-cased,
// including umlauts. "ÖSTERREICH" is 10 characters but 11 bytes in UTF-8, hence the substr of 11
// on the padded field. The second country is saved without any name.
TEST(CodeTables, CountriesAreStoredInUpperCaseAndTheNameMayBeEmpty) {
  WindowFixture f;
  auto w = f.open<DTALND>();
  w->PSHNEW();
  QTest::keyClicks(w->LAND, "at");
  w->TXT->setValue(QString::fromUtf8("österreich"));
  w->PSHOK();
  w->PSHNEW();
  QTest::keyClicks(w->LAND, "ch");
  w->PSHOK();
  EXPECT_TRUE(f.messages.messages.empty());
  data::DBLND t(f.company.ctx.env);
  t->selectTag("LAND");
  ASSERT_TRUE(t->seek("AT", false).ok());
  ASSERT_TRUE(t->found());
  EXPECT_EQ(t->getString("TXT").substr(0, 11), "ÖSTERREICH");
  ASSERT_TRUE(t->seek("CH", false).ok());
  EXPECT_TRUE(t->found());
  // Deleting needs no check, even while a customer uses the country.
  data::DBKND knd(f.company.ctx.env);
  addRecord(knd.table(), {{"KNDNR", 1}, {"LAND", "AT"}});
  f.messages.answers = {true};
  w->table()->goTop();
  w->PSHDELETE();
  // Only CH is left, although customer 1 still refers to AT.
  EXPECT_EQ(liveRecords<data::DBLND>(f.company.ctx), 1);
}

// Group 5 and rate 20 are used by article 1, and customer group 3 by customer 1. Each window opens
// on its only record, and each refusal names the table that still refers to it. No question is
// asked before a refusal.
TEST(CodeTables, DeletionChecksRefuseReferencedGroupsAndRates) {
  WindowFixture f;
  {
    data::DBAGR agr(f.company.ctx.env);
    addRecord(agr.table(), {{"AGRNR", 5}, {"TXT", "Fünf"}});
    data::DBMWS mws(f.company.ctx.env);
    addRecord(mws.table(), {{"MWST", 20}, {"FIBU", 8400}});
    data::DBKGR kgr(f.company.ctx.env);
    addRecord(kgr.table(), {{"KGRNR", 3}, {"TXT", "Drei"}});
    data::DBART art(f.company.ctx.env);
    addRecord(art.table(), {{"ARTNR", 1}, {"AGRNR", 5}, {"MWST", 20}});
    data::DBKND knd(f.company.ctx.env);
    addRecord(knd.table(), {{"KNDNR", 1}, {"KGRNR", 3}});
  }
  auto agr = f.open<DTAAGR>();
  agr->PSHDELETE();
  auto mws = f.open<DTAMWS>();
  mws->PSHDELETE();
  auto kgr = f.open<DTAKGR>();
  kgr->PSHDELETE();
  EXPECT_EQ(f.messages.texts(), (std::vector<std::string>{"Diese Artikelgruppe kann nicht gelöscht werden (ART)",
                                                          "Dieser Steuersatz kann nicht gelöscht werden (ART)",
                                                          "Diese Kundengruppe kann nicht gelöscht werden (KND)"}));
  EXPECT_EQ(liveRecords<data::DBAGR>(f.company.ctx), 1);
  // Once the article has moved to another group the question comes.
  {
    data::DBART art(f.company.ctx.env);
    art->goTop();
    // The article is locked before put, and commit writes the change.
    ASSERT_TRUE(art->lock());
    art->put("AGRNR", 6);
    art->commit();
  }
  f.messages.clear();
  f.messages.answers = {true};
  agr->PSHDELETE();
  EXPECT_EQ(f.messages.texts(), std::vector<std::string>{"Soll der Datensatz gelöscht werden?"});
  // The group's record is gone once the question is answered yes.
  EXPECT_EQ(liveRecords<data::DBAGR>(f.company.ctx), 0);
}

TEST(CodeTables, NewRecordDefaultsAndKeyDisabledWhileEditing) {
  WindowFixture f;
  {
    data::DBMWS mws(f.company.ctx.env);
    addRecord(
        mws.table(),
        {{"MWST", 7}, {"FIBU", 8300}, {"DEFAULT", dbf::Value::logical(true)}, {"AKTIV", dbf::Value::logical(true)}});
  }
  auto w = f.open<DTAMWS>();
  // The window opens on the existing rate, which is active.
  EXPECT_TRUE(w->AKTIV->value());
  w->PSHNEW();
  // A new record starts with zeros and unticked boxes, with the focus on the key.
  EXPECT_EQ(w->MWST->number(), 0);
  EXPECT_EQ(w->FIBU->number(), 0);
  EXPECT_FALSE(w->DEFAULT->value());
  EXPECT_FALSE(w->AKTIV->value());
  EXPECT_EQ(focusName(*w), "MWST");
  set(*w, "MWST", "19");
  w->DEFAULT->setValue(true);
  w->PSHOK();  // account 0 was entered: accepted; a second default is not prevented
  EXPECT_TRUE(f.messages.messages.empty());
  data::DBMWS t(f.company.ctx.env);
  // The new rate is record 2. It is stored as typed, with account 0 and AKTIV false.
  t->go(2);
  EXPECT_EQ(t->getNumber("MWST"), 19);
  EXPECT_EQ(t->getNumber("FIBU"), 0);
  EXPECT_TRUE(t->getLogical("DEFAULT"));
  EXPECT_FALSE(t->getLogical("AKTIV"));

  w->table()->goTop();
  // While editing, the rate key is disabled and the focus moves to the account.
  w->PSHEDIT();
  EXPECT_FALSE(w->MWST->isEnabled());
  EXPECT_TRUE(w->FIBU->isEnabled());
  EXPECT_EQ(focusName(*w), "FIBU");
  w->PSHCANCEL();

  auto txt = f.open<DTATXT>();
  txt->PSHNEW();
  EXPECT_EQ(txt->TXTNR->value().size() == 0 || txt->TXTNR->value().trimmed().isEmpty(), true);
  EXPECT_EQ(focusName(*txt), "TXTNR");
  set(*txt, "TXT", "Mit freundlichen Gruessen");
  // The extra text takes 400 characters but keeps 300, and the table stores those 300.
  txt->ZUSATZ->setValue(QString(400, QLatin1Char('z')));
  EXPECT_EQ(txt->ZUSATZ->value().size(), 300);
  txt->PSHOK();
  EXPECT_TRUE(f.messages.messages.empty());
  data::DBTXT tt(f.company.ctx.env);
  tt->goTop();
  // A new text saved without typing a key stores five blanks as its key.
  EXPECT_EQ(tt->getString("TXTNR"), "     ");
  EXPECT_EQ(tt->getString("ZUSATZ"), std::string(300, 'z'));
  txt->PSHEDIT();
  EXPECT_FALSE(txt->TXTNR->isEnabled());
  EXPECT_EQ(focusName(*txt), "TXT");
}

// The rate 7 shows two-digit as "07". A true logical shows "X" and a false one shows nothing. The
// rate is right-aligned, the logical column centred, and the key column captions in both windows
// end in " *".
TEST(CodeTables, ListColumnsAndCells) {
  WindowFixture f;
  {
    data::DBMWS mws(f.company.ctx.env);
    addRecord(
        mws.table(),
        {{"MWST", 7}, {"FIBU", 8300}, {"DEFAULT", dbf::Value::logical(true)}, {"AKTIV", dbf::Value::logical(false)}});
    data::DBKGR kgr(f.company.ctx.env);
    addRecord(kgr.table(), {{"KGRNR", 4}, {"TXT", "Vier"}});
  }
  auto w = f.open<DTAMWS>();
  QAbstractItemModel* m = w->list()->model();
  ASSERT_EQ(m->columnCount(), 4);
  const char* captions[] = {"Mwst *", "Erlöskonto", "Default", "Aktiv"};
  const char* cells[] = {"07", "8300", "X", ""};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(captions[c]));
    EXPECT_EQ(m->index(0, c).data().toString(), QString::fromUtf8(cells[c]));
  }
  EXPECT_EQ(m->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
            Qt::AlignRight);
  EXPECT_EQ(m->index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
            Qt::AlignHCenter);
  auto k = f.open<DTAKGR>();
  EXPECT_EQ(k->list()->model()->index(0, 0).data().toString(), "04");
  EXPECT_EQ(k->list()->model()->headerData(0, Qt::Horizontal).toString(), "Gruppe *");
  EXPECT_EQ(k->windowTitle(), "Lumo-Zentor: Kundengruppen");
}

// Every window is at least its planned size in the dialog units of its font, shows each list
// heading and each label whole and needs no horizontal scrolling for its list.
TEST(CodeTables, WindowsFitTheirContents) {
  // Each case opens its window and lets pending events run so that the layout settles. The planned
  // size in dialog units is converted with the window's font and then compared.
  WindowFixture f;
  struct Case {
    const char* name;
    std::function<std::unique_ptr<ui::shell::CodeTableForm>()> open;
    QSize planned;  // dialog units
  };
  const Case cases[] = {
      {"AGR", [&] { return std::unique_ptr<ui::shell::CodeTableForm>(f.open<DTAAGR>()); }, {248, 159}},
      {"KGR", [&] { return std::unique_ptr<ui::shell::CodeTableForm>(f.open<DTAKGR>()); }, {248, 159}},
      {"LND", [&] { return std::unique_ptr<ui::shell::CodeTableForm>(f.open<DTALND>()); }, {272, 159}},
      {"MWS", [&] { return std::unique_ptr<ui::shell::CodeTableForm>(f.open<DTAMWS>()); }, {249, 159}},
      {"TXT", [&] { return std::unique_ptr<ui::shell::CodeTableForm>(f.open<DTATXT>()); }, {279, 216}},
      {"LNDISO", [&] { return std::unique_ptr<ui::shell::CodeTableForm>(f.open<DTALNDISO>()); }, {220, 159}},
      {"EINHCODE", [&] { return std::unique_ptr<ui::shell::CodeTableForm>(f.open<DTAEINHCODE>()); }, {220, 159}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = c.open();
    QCoreApplication::processEvents();
    const QSize planned = toolkit::dialogUnitsToPixels(w->fontMetrics(), c.planned.width(), c.planned.height());
    EXPECT_GE(w->width(), planned.width());
    EXPECT_GE(w->height(), planned.height());
    ui::shell::MYDATALISTVIEW* list = w->list();
    const QHeaderView* header = list->horizontalHeader();
    // Captions are measured in bold, and each column must be at least that wide.
    QFont bold = header->font();  // the look of a heading over the selection
    bold.setBold(true);
    for (int col = 0; col < list->model()->columnCount(); ++col) {
      const QString caption = list->model()->headerData(col, Qt::Horizontal).toString();
      EXPECT_GE(list->columnWidth(col), QFontMetrics(bold).horizontalAdvance(caption)) << caption.toStdString();
    }
    // A scroll bar maximum of 0 means the list needs no horizontal scrolling. The streamed sizes
    // only explain a failure.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0)
        << "list " << list->width() << " hint " << list->sizeHint().width() << " viewport " << list->viewport()->width()
        << " header " << header->length() << " vbar " << list->verticalScrollBar()->isVisible();
    for (QLabel* l : w->findChildren<QLabel*>()) {
      EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
    }
    for (QCheckBox* b : w->findChildren<QCheckBox*>()) {
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    }
  }
}

// A record's long text shows from its first character in the edit, on opening and after moving.
TEST(CodeTables, LoadedTextsShowFromTheirStart) {
  // Two texts, so that moving forward and back reloads the first one.
  WindowFixture f;
  const std::string longText = "Zahlbar innerhalb von vierzehn Tagen ohne Abzug auf eines unserer Konten";
  {
    data::DBTXT t(f.company.ctx.env);
    addRecord(t.table(), {{"TXTNR", "ZAHL1"}, {"TXT", longText}, {"ZUSATZ", std::string(200, 'x')}});
    addRecord(t.table(), {{"TXTNR", "ZAHL2"}, {"TXT", "Kurz"}, {"ZUSATZ", "eins\nzwei"}});
  }
  auto w = f.open<DTATXT>();
  ASSERT_EQ(w->TXT->value().trimmed().toStdString(), longText);
  // Both the line edit and the multi-line edit put their cursor at the start after loading.
  EXPECT_EQ(w->TXT->cursorPosition(), 0);
  EXPECT_EQ(w->ZUSATZ->textCursor().position(), 0);
  // Moving to the second text and back loads the first again, and the cursor check is repeated.
  w->skipNext();
  w->skipPrevious();
  EXPECT_EQ(w->TXT->value().trimmed().toStdString(), longText);
  EXPECT_EQ(w->TXT->cursorPosition(), 0);
  EXPECT_EQ(w->ZUSATZ->textCursor().position(), 0);
}

}  // namespace
}  // namespace zentor::ui::masterdata

namespace zentor::ui::masterdata {
namespace {

// A value the field cannot hold (set here past the edit's own limit) is refused by the table: the
// window says so and stays in edit mode with nothing saved, and the corrected entry then saves once.
TEST(CodeTables, ASaveTheTableRefusesIsReportedNotTakenForDone) {
  WindowFixture f;
  auto w = f.open<DTAMWS>();
  w->PSHNEW();
  set(*w, "MWST", "19");
  // setNumber bypasses typing and gives the account a value too large for the table field.
  w->FIBU->setNumber(1234567);
  w->PSHOK();
  ASSERT_EQ(f.messages.texts().size(), 1u);
  EXPECT_EQ(f.messages.texts()[0].rfind("Der Datensatz kann nicht gespeichert werden:\n", 0), 0u)
      << f.messages.texts()[0];
  // nRecNo is not 0, so the window is still editing, and nothing was saved.
  EXPECT_NE(w->nRecNo, 0);
  EXPECT_EQ(liveRecords<data::DBMWS>(f.company.ctx), 0);

  // The corrected number saves without a new message, and nRecNo becomes 0.
  w->FIBU->setNumber(8400);
  w->PSHOK();
  EXPECT_EQ(f.messages.texts().size(), 1u);
  EXPECT_EQ(w->nRecNo, 0);
  data::DBMWS t(f.company.ctx.env);
  // The filter skips deleted records, so goTop lands on a live one.
  t->setFilter("!Deleted()");
  ASSERT_TRUE(t->goTop().ok());
  EXPECT_EQ(t->getNumber("MWST"), 19);
  EXPECT_EQ(t->getNumber("FIBU"), 8400);
  EXPECT_EQ(liveRecords<data::DBMWS>(f.company.ctx), 1);
}

}  // namespace
}  // namespace zentor::ui::masterdata

namespace zentor::ui::masterdata {
namespace {

// A delete the disk refuses is reported and taken back: the next move, which the still failing
// disk refuses too, says so, and once the disk works again the record is still there.
TEST(CodeTables, ADeleteTheDiskRefusesIsReportedAndLeavesTheRecord) {
  testkit::SelectiveFaultFileSystem fs;
  WindowFixture f(fs);
  {
    data::DBAGR agr(f.company.ctx.env);
    addRecord(agr.table(), {{"AGRNR", 1}, {"TXT", "Holz"}});
    addRecord(agr.table(), {{"AGRNR", 2}, {"TXT", "Metall"}});
  }
  // Faulty files are chosen when they are opened, so this is set before the window opens its
  // table.
  fs.failWritesTo = "AGR.DBF";  // the file system picks the faulty files when they are opened
  auto w = f.open<DTAAGR>();
  f.messages.answers = {true};
  w->PSHDELETE();
  // The delete question is answered yes, and then the refused write is reported.
  ASSERT_EQ(f.messages.texts().size(), 2u);
  EXPECT_EQ(f.messages.texts()[0], "Soll der Datensatz gelöscht werden?");
  EXPECT_EQ(f.messages.texts()[1].rfind("Der Datensatz kann nicht gelöscht werden:\n", 0), 0u) << f.messages.texts()[1];

  // The move also writes to the failing file and reports a read/write error.
  w->command(ui::shell::kCmdSkipNext)->trigger();
  ASSERT_EQ(f.messages.texts().size(), 3u);
  EXPECT_EQ(f.messages.texts()[2].rfind("Die Tabelle kann nicht gelesen oder geschrieben werden:\n", 0), 0u)
      << f.messages.texts()[2];
  // With writes effectively unlimited, the next move succeeds without a message.
  fs.writesBeforeFailure = 1 << 30;  // the disk works again
  w->command(ui::shell::kCmdSkipNext)->trigger();
  EXPECT_EQ(f.messages.texts().size(), 3u);
  // The window is closed before the count, and both groups are still there.
  w.reset();
  EXPECT_EQ(liveRecords<data::DBAGR>(f.company.ctx), 2);
}

}  // namespace
}  // namespace zentor::ui::masterdata
