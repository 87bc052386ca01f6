#include "toolkit/multi_line_edit.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTextCursor>

namespace zentor::toolkit {

MultiLineEdit::MultiLineEdit(const QString& name, QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(name);
  // Tab goes on to the next field as in every other input; a line break is Ctrl+Enter or
  // Shift+Enter, plain Enter being the window's save.
  setTabChangesFocus(true);
  connect(this, &QPlainTextEdit::textChanged, this, &MultiLineEdit::enforceLimit);
}

void MultiLineEdit::setTextLimit(int limit) {
  limit_ = limit < 0 ? 0 : limit;
  enforceLimit();
}

void MultiLineEdit::setValue(const QString& given) {
  // A fixed-width field comes padded with blanks; shown, they would fill the text limit and leave
  // no room to type (as a single-line edit, the padding is no content).
  QString value = given;
  while (value.endsWith(QLatin1Char(' '))) value.chop(1);
  // Unchanged, the text is not laid out again (a list move refills every field).
  if (value != toPlainText()) {
    setPlainText(value);
    enforceLimit();
  }
  // Shown from the first line, also when the limit cut the value and left the cursor at its end.
  // A cursor already there is left alone: moving it repaints the box on every move of a list.
  if (textCursor().position() != 0 || textCursor().hasSelection()) moveCursor(QTextCursor::Start);
}

void MultiLineEdit::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && !isReadOnly()) {
    insertPlainText(QStringLiteral("\n"));
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void MultiLineEdit::enforceLimit() {
  if (limit_ == 0) return;
  const QString text = toPlainText();
  if (text.size() <= limit_) return;
  // Cutting re-enters textChanged; the blocker keeps the second round from running.
  QSignalBlocker block(this);
  setPlainText(text.left(limit_));
  QTextCursor c = textCursor();
  c.movePosition(QTextCursor::End);
  setTextCursor(c);
}

}  // namespace zentor::toolkit
