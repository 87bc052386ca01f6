// Qt's own texts (the buttons of the Yes/No questions, the file dialog) speak German once the
// catalogue is installed, as the program does at start.
#include "toolkit/translations.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "support/qt_app.h"

namespace zentor::toolkit {
namespace {

TEST(Translations, StandardDialogsSpeakGerman) {
  testing::ensureApplication();
  ASSERT_FALSE(installGermanTranslations().isEmpty()) << "qtbase_de.qm not found (qt6-translations-l10n)";

  QMessageBox box(QMessageBox::Question, QStringLiteral("Kunden"),
                  QStringLiteral("Soll der Datensatz gelöscht werden?"), QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
  EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("&Nein"));

  // The dialog "Als PDF speichern" of the preview, as Qt draws it without a desktop of its own.
  QFileDialog dialog(nullptr, QStringLiteral("Als PDF speichern"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  auto* buttons = dialog.findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  EXPECT_EQ(buttons->button(QDialogButtonBox::Save)->text(), QStringLiteral("S&peichern"));
  EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
}

}  // namespace
}  // namespace zentor::toolkit
