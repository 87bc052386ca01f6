#include "toolkit/multi_line_edit.h"

#include <QSignalBlocker>
#include <QTextCursor>

namespace zentor::toolkit {

MultiLineEdit::MultiLineEdit(const QString& name, QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(name);
  connect(this, &QPlainTextEdit::textChanged, this, &MultiLineEdit::enforceLimit);
}

void MultiLineEdit::setTextLimit(int limit) {
  limit_ = limit < 0 ? 0 : limit;
  enforceLimit();
}

void MultiLineEdit::setValue(const QString& value) {
  // Unchanged, the text is not laid out again (a list move refills every field).
  if (value != toPlainText()) {
    setPlainText(value);
    enforceLimit();
  }
  // Shown from the first line, also when the limit cut the value and left the cursor at its end.
  // A cursor already there is left alone: moving it repaints the box on every move of a list.
  if (textCursor().position() != 0 || textCursor().hasSelection()) moveCursor(QTextCursor::Start);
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
