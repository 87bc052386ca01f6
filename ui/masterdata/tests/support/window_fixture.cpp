#include "support/window_fixture.h"

namespace zentor::ui::masterdata::testing {

WindowFixture::WindowFixture() { zentor::testing::ensureApplication(); }
WindowFixture::WindowFixture(dbf::FileSystem& fs) : company(fs) { zentor::testing::ensureApplication(); }

std::string focusName(QWidget& w) {
  QWidget* f = w.focusWidget();
  return f ? f->objectName().toStdString() : std::string();
}

void press(QWidget* control, Qt::Key key) { QTest::keyClick(control, key); }

void typeKeys(QWidget* control, const QString& text) {
  for (QChar c : text) {
    if (c.unicode() < 0x80) {
      QTest::keyClick(control, c.toLatin1());
    } else {
      // No key code stands for an umlaut; the key event carries it as its text.
      QTest::sendKeyEvent(QTest::Click, control, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

void typeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->clear();
  typeKeys(edit, text);
}

}  // namespace zentor::ui::masterdata::testing
