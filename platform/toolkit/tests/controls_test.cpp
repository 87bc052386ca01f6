// Drop-down list, radio group, check box, busy cursor and the event pump.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "support/qt_app.h"
#include "toolkit/busy_cursor.h"
#include "toolkit/check_box.h"
#include "toolkit/dialog_units.h"
#include "toolkit/drop_down_list.h"
#include "toolkit/event_pump.h"
#include "toolkit/multi_line_edit.h"
#include "toolkit/radio_group.h"
#include "toolkit/stock_icon.h"

namespace zentor::toolkit {
namespace {

class ControlsTest : public ::testing::Test {
 protected:
  // Widgets can only be built once a QApplication exists, so SetUp makes sure of one before any
  // test body constructs a control.
  void SetUp() override { testing::ensureApplication(); }
};

TEST_F(ControlsTest, MultiLineEditShowsALoadedValueFromItsFirstLine) {
  MultiLineEdit edit(QStringLiteral("ZUSATZ"));
  edit.setTextLimit(300);
  // The edit is sized and shown so that it has a viewport that can scroll. Without that, the
  // cursor position could not influence what is visible.
  edit.resize(120, 60);
  edit.show();
  QString lines;
  for (int i = 1; i <= 40; ++i) lines += QStringLiteral("Zeile %1\n").arg(i);
  edit.setValue(lines);  // longer than the limit: cut, which leaves the cursor at the end
  EXPECT_EQ(edit.value().size(), 300);
  EXPECT_EQ(edit.textCursor().position(), 0);
  // A padded field shows its text only, so the limit leaves room to type.
  edit.setValue(QStringLiteral("Zufahrt") + QString(293, QLatin1Char(' ')));
  // 7 characters plus 293 spaces is exactly the limit of 300, and the trailing spaces are dropped
  // from the value.
  EXPECT_EQ(edit.value(), QStringLiteral("Zufahrt"));
}

TEST_F(ControlsTest, MultiLineEditTabMovesOnCtrlEnterBreaksTheLine) {
  QWidget form;
  auto* memo = new MultiLineEdit(QStringLiteral("BEMERK"), &form);
  auto* next = new QLineEdit(&form);
  next->move(0, 80);
  form.show();
  // Keyboard focus and Tab moves only take effect in an exposed, active window, so the test waits
  // and activates before typing.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.activateWindow();
  memo->setFocus();
  QTest::keyClicks(memo, QStringLiteral("Zeile 1"));
  // Ctrl+Return and Shift+Return each put in a line break, which gives the empty second line of
  // the expected value. The plain Tab that follows then leaves the edit instead of inserting
  // anything.
  QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(memo, QStringLiteral("Zeile 3"));
  QTest::keyClick(memo, Qt::Key_Tab);
  EXPECT_EQ(memo->value(), QStringLiteral("Zeile 1\n\nZeile 3"));
  EXPECT_EQ(QApplication::focusWidget(), next);
}

TEST_F(ControlsTest, StockIconsAreNeverNull) {
  // A name no theme has falls back to the style's image.
  EXPECT_FALSE(stockIcon("zentor-no-such-icon", QStyle::SP_DialogHelpButton).isNull());
  // The first call has no widget and draws on the application's style. This call takes the style
  // from the given widget.
  QWidget w;
  EXPECT_FALSE(stockIcon("go-first", QStyle::SP_MediaSkipBackward, &w).isNull());
}

TEST_F(ControlsTest, DialogUnitsFollowTheFont) {
  for (int points : {8, 10, 14}) {
    SCOPED_TRACE(points);
    const QFontMetrics fm(layoutFont(points));
    const int avg = averageCharWidth(fm);
    EXPECT_GT(avg, 0);
    // Four horizontal units make one average character, eight vertical ones a line.
    EXPECT_EQ(dialogUnitsX(fm, 400), 100 * avg);
    EXPECT_EQ(dialogUnitsY(fm, 800), 100 * fm.height());
    EXPECT_EQ(dialogUnitsToPixels(fm, 4, 8), QSize(avg, fm.height()));
  }
  // The same 248 units come out wider at 14 points than at 8, because units scale with the font.
  EXPECT_LT(dialogUnitsX(QFontMetrics(layoutFont(8)), 248), dialogUnitsX(QFontMetrics(layoutFont(14)), 248));
}

TEST_F(ControlsTest, DropDownListHandsOutTheValueOfTheChosenLine) {
  DropDownList list(QStringLiteral("TYP"));
  // Each entry pairs the text shown in the list with the value that is handed out for it.
  list.setEntries({{QStringLiteral("Rechnung"), QStringLiteral("R")},
                   {QStringLiteral("Gutschrift"), QStringLiteral("G")},
                   {QStringLiteral("Angebot"), QStringLiteral("A")}});
  EXPECT_EQ(list.objectName(), QStringLiteral("TYP"));
  EXPECT_FALSE(list.isEditable());
  EXPECT_EQ(list.value().toString(), QStringLiteral("R"));  // first line selected
  // A Down key moves the selection to the second line, and value() follows it.
  QTest::keyClick(&list, Qt::Key_Down);
  EXPECT_EQ(list.value().toString(), QStringLiteral("G"));
  EXPECT_TRUE(list.setValue(QStringLiteral("A")));
  EXPECT_EQ(list.currentText(), QStringLiteral("Angebot"));
  EXPECT_FALSE(list.setValue(QStringLiteral("X")));
  // An unknown value does not keep the earlier choice: the list is left with no valid value.
  EXPECT_FALSE(list.value().isValid());

  DropDownList empty(QStringLiteral("LEER"));
  // With no entries there is nothing to select, so there is no value.
  empty.setEntries({});
  EXPECT_FALSE(empty.value().isValid());
}

TEST_F(ControlsTest, RadioGroupValueByClickAndBySetting) {
  RadioGroup group(QStringLiteral("BRUTTO"), QStringLiteral("Preise"));
  QRadioButton* netto = group.addButton(QStringLiteral("RDBNETTO"), QStringLiteral("Netto"), QStringLiteral("N"));
  QRadioButton* brutto = group.addButton(QStringLiteral("RDBBRUTTO"), QStringLiteral("Brutto"), QStringLiteral("B"));
  group.show();
  EXPECT_EQ(group.findChild<QRadioButton*>(QStringLiteral("RDBBRUTTO")), brutto);
  // Before any button is checked, the group has no value.
  EXPECT_FALSE(group.value().isValid());

  QVariant reported;
  // valueChanged carries the new value, which is captured here so the click can be checked from
  // the signal as well.
  QObject::connect(&group, &RadioGroup::valueChanged, [&](const QVariant& v) { reported = v; });
  QTest::mouseClick(brutto, Qt::LeftButton);
  EXPECT_EQ(group.value().toString(), QStringLiteral("B"));
  EXPECT_EQ(reported.toString(), QStringLiteral("B"));

  EXPECT_TRUE(group.setValue(QStringLiteral("N")));
  EXPECT_TRUE(netto->isChecked());
  EXPECT_FALSE(brutto->isChecked());
  EXPECT_FALSE(group.setValue(QStringLiteral("?")));
  // A value no button carries clears the earlier choice, so even "Netto" ends up unchecked.
  EXPECT_FALSE(netto->isChecked());
  EXPECT_FALSE(group.value().isValid());
}

TEST_F(ControlsTest, CheckBoxCarriesALogical) {
  CheckBox box(QStringLiteral("AKTIV"), QStringLiteral("Verwendbar (Aktiv)?"));
  box.show();
  EXPECT_EQ(box.objectName(), QStringLiteral("AKTIV"));
  // A new check box starts unchecked, and a click toggles it.
  EXPECT_FALSE(box.value());
  QTest::mouseClick(&box, Qt::LeftButton);
  EXPECT_TRUE(box.value());
  box.setValue(false);
  EXPECT_FALSE(box.isChecked());
}

TEST_F(ControlsTest, BusyCursorGuardsNestAndRestore) {
  ASSERT_EQ(QApplication::overrideCursor(), nullptr);
  {
    BusyCursor outer;
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    { BusyCursor inner; }
    ASSERT_NE(QApplication::overrideCursor(), nullptr);  // the inner guard left the outer one
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ControlsTest, EventPumpRunsPendingEventsAndReturns) {
  int ran = 0;
  QMetaObject::invokeMethod(
      qApp, [&] { ++ran; }, Qt::QueuedConnection);
  EventPump pump = qtEventPump();
  pump();
  EXPECT_EQ(ran, 1);
  pump();  // nothing pending: returns at once
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace zentor::toolkit
