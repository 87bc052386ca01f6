/*
 * Converts between dbf::Date, QDate and dd.MM.yyyy text, and provides a line edit for dates in
 * that form. A validator lays typed text onto the 99.99.9999 picture. It accepts the text only
 * when it is empty or parses as a date, so partly typed input stays Intermediate. On leaving the
 * edit, text that parses is rewritten in the canonical form.
 */
#include "toolkit/date_edit.h"

#include <QFocusEvent>
#include <QStringList>
#include <QValidator>

#include "base/format.h"
#include "toolkit/picture.h"

namespace zentor::toolkit {

std::optional<QDate> parseGermanDate(const QString& text) {
  const std::optional<dbf::Date> d = base::parseDate(text.toStdString());
  // An empty dbf::Date counts as no date, the same as text that does not parse.
  if (!d || d->empty()) return std::nullopt;
  return toQDate(*d);
}

QDate toQDate(dbf::Date date) { return date.empty() ? QDate() : QDate(date.year(), date.month(), date.day()); }

dbf::Date toDbfDate(const QDate& date) {
  return date.isValid() ? dbf::Date::fromYmd(date.year(), date.month(), date.day()) : dbf::Date();
}

QString formatGermanDate(const QDate& date) {
  // An invalid date gives empty text, matching toQDate's handling of an empty dbf::Date.
  return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

namespace {

class DateValidator : public QValidator {
 public:
  explicit DateValidator(QObject* parent)
      : QValidator(parent), picture_(Picture::parse(QStringLiteral("99.99.9999"))) {}

  State validate(QString& input, int& pos) const override {
    if (layOutText(picture_, 0, input, pos) == Invalid) return Invalid;
    // A partly typed text such as "1" passes the picture but does not parse, so it is Intermediate
    // and the edit still lets the user finish typing.
    if (input.isEmpty() || parseGermanDate(input)) return Acceptable;
    return Intermediate;
  }

 private:
  Picture picture_;
};

}  // namespace

DateEdit::DateEdit(const QString& name, QWidget* parent) : QLineEdit(parent) {
  setObjectName(name);
  setValidator(new DateValidator(this));
}

QDate DateEdit::date() const {
  const auto d = parseGermanDate(text());
  return d ? *d : QDate();
}

void DateEdit::setDate(const QDate& date) {
  // Unchanged, the edit is not laid out and painted again (a list move refills every field).
  if (const QString text = formatGermanDate(date); text != this->text()) setText(text);
}

void DateEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  const QDate d = date();
  // Text that parses is rewritten as dd.MM.yyyy. Text that does not parse is left as typed for the
  // user to correct.
  if (d.isValid()) setDate(d);
}

}  // namespace zentor::toolkit
