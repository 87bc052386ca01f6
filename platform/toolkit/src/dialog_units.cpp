/*
 * Converts dialog units to pixels from a font's metrics. A horizontal unit is a quarter of the
 * average character width, and a vertical unit is an eighth of the line height, each rounded to
 * the nearest pixel.
 */
#include "toolkit/dialog_units.h"

#include <QString>
#include <QStringList>

namespace zentor::toolkit {

QFont layoutFont(int pointSize) {
  QFont font;
  font.setFamilies(QStringList{QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(pointSize);
  return font;
}

int averageCharWidth(const QFontMetrics& fm) {
  static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const int total = fm.horizontalAdvance(letters);
  // The width of the 52 letters divided by 52 and rounded: a total of 390 gives (390+26)/52 = 8.
  return (total + 26) / 52;
}

// For example, 10 units at a width of 7 give (70+2)/4 = 18.
int dialogUnitsX(const QFontMetrics& fm, int units) { return (units * averageCharWidth(fm) + 2) / 4; }

int dialogUnitsY(const QFontMetrics& fm, int units) { return (units * fm.height() + 4) / 8; }

QSize dialogUnitsToPixels(const QFontMetrics& fm, int width, int height) {
  return {dialogUnitsX(fm, width), dialogUnitsY(fm, height)};
}

}  // namespace zentor::toolkit
