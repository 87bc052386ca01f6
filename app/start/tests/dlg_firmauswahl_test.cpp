// The company selection dialog: its controls, the first entry chosen by Enter, cancel by
// "&Abbruch", Esc and the title-bar button.
#include "ui/shell/dlg_firmauswahl.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/qt_app.h"

namespace zentor::ui {
namespace {

// The lines are not in numeric order and one holds non-ASCII letters and an ampersand, so the item
// check below can show that the list keeps the given order and text unchanged.
const std::vector<std::string> kLines = {"02 Zeta AG", "01 Muster GmbH", "10 Äpfel & Birnen"};

// Finds a child by object name and also checks its "id" property. A missing child records a
// failure and returns null, so callers must test the pointer before use, as the ASSERT after the
// four lookups does.
template <class T>
T* control(QWidget& dialog, const char* name, int id) {
  T* w = dialog.findChild<T*>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  if (w) {
    EXPECT_EQ(w->property("id").toInt(), id) << name;
  }
  return w;
}

TEST(DlgFirmauswahl, ControlsTextsAndTheFirstEntrySelected) {
  testing::ensureApplication();
  ui::shell::DLGFIRMAUSWAHL dialog(nullptr, kLines);
  EXPECT_TRUE(dialog.windowTitle().endsWith(QStringLiteral("Firmenauswahl")));
  EXPECT_TRUE(dialog.windowTitle().startsWith(QStringLiteral("Lumo-Zentor")));
  EXPECT_TRUE(dialog.isModal());
  EXPECT_EQ(dialog.font().families().value(0), QStringLiteral("Microsoft Sans Serif"));
  EXPECT_EQ(dialog.font().pointSize(), 10);

  // The expected ids are compared to each control's "id" property only. The object names are what
  // the other tests use to find the controls.
  auto* text = control<QLabel>(dialog, "TXTPROMPT", 103);
  auto* list = control<QComboBox>(dialog, "CMBFIRMA", 100);
  auto* ok = control<QPushButton>(dialog, "PSHOK", 101);
  auto* cancel = control<QPushButton>(dialog, "PSHCANCEL", 102);
  ASSERT_TRUE(text && list && ok && cancel);
  EXPECT_EQ(text->text(), QString::fromUtf8("Bitte wählen Sie die gewünschte Firma"));
  EXPECT_TRUE(text->alignment() & Qt::AlignHCenter);
  EXPECT_FALSE(list->isEditable());
  ASSERT_EQ(list->count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list->itemText(i).toStdString(), kLines[i]);  // not sorted
  // No entry is chosen by the caller, yet the first line starts out current, so a plain Enter
  // confirms index 0.
  EXPECT_EQ(list->currentIndex(), 0);
  EXPECT_EQ(ok->text(), QStringLiteral("&Ok"));
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(cancel->text(), QStringLiteral("&Abbruch"));
}

// Runs the dialog modally and lets `act` work on it once it shows.
std::optional<size_t> runWith(const std::function<void(ui::shell::DLGFIRMAUSWAHL&)>& act) {
  testing::ensureApplication();
  ui::shell::DLGFIRMAUSWAHL dialog(nullptr, kLines);
  // A zero-delay timer fires only once exec() has started its event loop, so `act` runs against
  // the shown modal dialog. Calling it before exec() would act on a dialog that is not yet open,
  // and exec() would then block for good.
  QTimer::singleShot(0, &dialog, [&] { act(dialog); });
  const int rc = dialog.exec();
  // The return code and result() must agree: an accepted dialog reports an index, and a rejected
  // one reports none.
  EXPECT_EQ(rc == QDialog::Accepted, dialog.result().has_value());
  return dialog.result();
}

TEST(DlgFirmauswahl, EnterChoosesTheSelectedEntry) {
  EXPECT_EQ(runWith([](ui::shell::DLGFIRMAUSWAHL& d) {
              QTest::keyClick(d.findChild<QComboBox*>(QStringLiteral("CMBFIRMA")), Qt::Key_Return);
            }),
            std::optional<size_t>(0));
  // This time the current entry is moved to index 2 and the keypad Enter key is used, so both
  // Return and Enter confirm whatever entry is current.
  EXPECT_EQ(runWith([](ui::shell::DLGFIRMAUSWAHL& d) {
              auto* list = d.findChild<QComboBox*>(QStringLiteral("CMBFIRMA"));
              list->setCurrentIndex(2);
              QTest::keyClick(list, Qt::Key_Enter);
            }),
            std::optional<size_t>(2));
}

TEST(DlgFirmauswahl, AbbruchEscAndClosingCancel) {
  // Each way of leaving must leave result() empty: the cancel button, Esc on the dialog, and
  // close() as the title-bar button would call it.
  const std::function<void(ui::shell::DLGFIRMAUSWAHL&)> cancels[] = {
      [](ui::shell::DLGFIRMAUSWAHL& d) { d.findChild<QPushButton*>(QStringLiteral("PSHCANCEL"))->click(); },
      [](ui::shell::DLGFIRMAUSWAHL& d) { QTest::keyClick(&d, Qt::Key_Escape); },
      [](ui::shell::DLGFIRMAUSWAHL& d) { d.close(); },
  };
  for (const auto& act : cancels) EXPECT_EQ(runWith(act), std::nullopt);
}

TEST(DlgFirmauswahl, AnEmptyListCannotBeConfirmed) {
  testing::ensureApplication();
  // With no lines, OK is disabled and result() is empty before any exec(), so no index into an
  // empty list can come back.
  ui::shell::DLGFIRMAUSWAHL dialog(nullptr, {});
  auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("PSHOK"));
  ASSERT_NE(ok, nullptr);
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_EQ(dialog.result(), std::nullopt);
}

}  // namespace
}  // namespace zentor::ui
