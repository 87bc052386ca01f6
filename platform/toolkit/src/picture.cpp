/*
 * Parses picture strings into a mask and flags, and uses them to validate and format input. parse
 * splits an optional leading @-function group (Z blanks zero, ! upper-cases everything) from the
 * mask, and counts the 9 positions before and after the point. layOutText fits typed text onto the
 * mask and inserts fixed characters as the user types past them. checkNumber tests numeric text
 * against the picture's digit counts. PictureValidator picks one of the two checks, while
 * formatNumber and parseNumber convert values for display.
 */
#include "toolkit/picture.h"

#include <string>

#include "base/format.h"

namespace zentor::toolkit {

Picture Picture::parse(const QString& picture) {
  Picture p;
  QString rest = picture;
  if (rest.startsWith(QLatin1Char('@'))) {
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    // The functions run from after '@' up to the first blank. With no blank, the whole string is
    // functions and the mask stays empty.
    const QString functions = rest.mid(1, blank < 0 ? -1 : blank - 1).toUpper();
    p.zeroBlank_ = functions.contains(QLatin1Char('Z'));
    p.upperAll_ = functions.contains(QLatin1Char('!'));
    rest = blank < 0 ? QString() : rest.mid(blank + 1);
  }
  p.mask_ = rest;
  bool afterPoint = false;
  // Only '9' counts as a digit: "999.99" gives 3 integer digits and 2 decimals.
  for (QChar c : p.mask_) {
    if (c == QLatin1Char('.')) {
      afterPoint = true;
    } else if (c == QLatin1Char('9')) {
      (afterPoint ? p.decimals_ : p.integerDigits_) += 1;
    }
  }
  return p;
}

namespace {

bool accepts(QChar position, QChar c) {
  if (position == QLatin1Char('9')) return c.isDigit();
  return c.isPrint();  // "!"
}

}  // namespace

// Rebuilds the text from scratch against the mask, so pasted or edited text is laid out again, and
// pos is carried over to the same character in the rebuilt text.
QValidator::State layOutText(const Picture& picture, int limit, QString& input, int& pos) {
  const QString& mask = picture.mask();
  if (mask.isEmpty()) {
    // With no mask, only the length limit and the ! function apply.
    if (limit > 0 && input.size() > limit) return QValidator::Invalid;
    if (picture.upperAll()) input = input.toUpper();
    return QValidator::Acceptable;
  }

  QString out;
  int newPos = -1;
  // Only characters placed on input positions are counted, so the limit ignores inserted fixed
  // characters.
  int typed = 0;
  qsizetype t = 0;  // next template position
  for (qsizetype i = 0; i < input.size(); ++i) {
    if (i == pos) newPos = static_cast<int>(out.size());
    const QChar c = input[i];
    for (;;) {
      // Input that runs past the end of the mask is rejected outright.
      if (t >= mask.size()) return QValidator::Invalid;
      const QChar m = mask[t];
      if (!Picture::isInputPosition(m)) {
        out += m;
        ++t;
        if (c == m) break;  // the user typed the fixed character itself
        continue;           // stepped over it; c goes on the next position
      }
      if (accepts(m, c)) {
        out += (m == QLatin1Char('!')) ? c.toUpper() : c;
        ++t;
        ++typed;
        break;
      }
      // The fixed character that ends the current group closes it early.
      qsizetype k = t;
      while (k < mask.size() && Picture::isInputPosition(mask[k])) ++k;
      // With mask 99.99.9999, typing "1." places the point right after the 1 and moves on to the
      // second group.
      if (k < mask.size() && mask[k] == c) {
        out += c;
        t = k + 1;
        break;
      }
      return QValidator::Invalid;
    }
  }
  if (limit > 0 && typed > limit) return QValidator::Invalid;
  // A cursor at the end of the input moves to the end of the output: "123" with pos 3 becomes
  // "12.3" with pos 4.
  if (newPos < 0) newPos = static_cast<int>(out.size());
  input = picture.upperAll() ? out.toUpper() : out;
  pos = newPos;
  return QValidator::Acceptable;
}

QValidator::State checkNumber(const Picture& picture, int limit, QString& input, int& pos) {
  (void)pos;  // the text keeps its length, so the cursor stays where it is
  // A point becomes the decimal comma, so either key works.
  input.replace(QLatin1Char('.'), QLatin1Char(','));
  if (limit > 0 && input.size() > limit) return QValidator::Invalid;

  const bool free = picture.integerDigits() == 0 && picture.decimals() == 0;
  qsizetype comma = -1;
  int digits = 0;
  for (qsizetype i = 0; i < input.size(); ++i) {
    const QChar c = input[i];
    // Only ASCII digits count, so other Unicode digits are rejected.
    if (c.isDigit() && c.unicode() < 128) {
      ++digits;
    } else if (c == QLatin1Char('-') && i == 0) {
    } else if (c == QLatin1Char(',') && comma < 0 && (free || picture.decimals() > 0)) {
      // One comma is allowed, and only when the picture has decimals or has no 9s at all.
      comma = i;
    } else {
      return QValidator::Invalid;
    }
  }
  if (!free) {
    // Against 999.99, "1234" and "1,234" are Invalid, while "123,4" passes.
    const qsizetype integerPart = comma < 0 ? input.size() : comma;
    const qsizetype fraction = comma < 0 ? 0 : input.size() - comma - 1;
    if (integerPart > picture.integerDigits() || fraction > picture.decimals()) {
      return QValidator::Invalid;
    }
  }
  // A lone "-" or "," is Intermediate, since a number may still follow.
  if (digits == 0 && !input.isEmpty()) return QValidator::Intermediate;
  return QValidator::Acceptable;
}

QString formatNumber(double value, const Picture& picture) {
  const bool free = picture.integerDigits() == 0 && picture.decimals() == 0;
  const std::string text = free ? base::transformNumber(value, "") : base::formatNumber(value, picture.decimals());
  // The formatted text is parsed, so the zero test applies to the value as it is shown.
  if (picture.zeroBlank() && parseNumber(QString::fromStdString(text)) == 0.0) return QString();
  return QString::fromStdString(text);
}

// Text that does not parse reads as 0.
double parseNumber(const QString& text) { return base::parseNumber(text.toStdString()).value_or(0.0); }

PictureValidator::PictureValidator(Picture picture, bool numeric, int limit, QObject* parent)
    : QValidator(parent), picture_(std::move(picture)), numeric_(numeric), limit_(limit) {}

QValidator::State PictureValidator::validate(QString& input, int& pos) const {
  return numeric_ ? checkNumber(picture_, limit_, input, pos) : layOutText(picture_, limit_, input, pos);
}

}  // namespace zentor::toolkit
