/*
 * Support for Qt widget tests: one QApplication per process, created offscreen unless the
 * environment names a platform, helpers that type text key by key and report the focused control's
 * name, and MessageBoxAnswerer. The answerer's timer ticks every 5 ms, but only while an event
 * loop runs, such as the loop of a modal box. A test therefore creates it before the call that
 * opens the box. Each newly visible box gets the next queued answer, and what it showed is
 * recorded.
 */
#include "support/qt_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <algorithm>

namespace zentor::testing {

QApplication* ensureApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Static because QApplication keeps referring to argc and argv for its whole life; locals would
  // dangle once this function returns.
  static int argc = 1;
  static char name[] = "zentor-test";
  static char* argv[] = {name, nullptr};
  // Left alive to the end of the process: tearing Qt down during static destruction is fragile.
  return new QApplication(argc, argv);
}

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

std::string focusName(QWidget& window) {
  QWidget* f = window.focusWidget();
  return f ? f->objectName().toStdString() : std::string();
}

MessageBoxAnswerer::MessageBoxAnswerer(std::deque<QMessageBox::StandardButton> answers) : answers_(std::move(answers)) {
  QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
  timer_.start(5);
}

MessageBoxAnswerer::~MessageBoxAnswerer() { timer_.stop(); }

void MessageBoxAnswerer::poll() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box || !box->isVisible()) continue;
    // handled_ holds QPointers, so a box that is still visible on the next tick after its click is
    // not answered twice, while a deleted box's entry turns null and cannot match a new box at the
    // same address.
    if (std::find(handled_.begin(), handled_.end(), box) != handled_.end()) continue;
    handled_.emplace_back(box);
    seen_.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(), box->parentWidget()});
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    }
    if (answer == QMessageBox::NoButton) {
      QTest::keyClick(box, Qt::Key_Escape);
    } else if (QAbstractButton* b = box->button(answer)) {
      b->click();
    } else {
      box->reject();
    }
  }
}

}  // namespace zentor::testing
