// Window layouts are drawn in dialog units, which follow the window's font: a horizontal unit is
// a quarter of the font's average character width, a vertical unit an eighth of its height. So a
// layout keeps its proportions whatever font the desktop gives the program.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QSize>

namespace zentor::toolkit {

// The face the layouts were drawn with, "Microsoft Sans Serif" at `pointSize`; machines without
// it get the closest sans-serif face.
QFont layoutFont(int pointSize);

// The average character width as the layouts were measured against: the mean advance of the 52
// Latin letters, rounded, which is steadier across fonts than the font's own average figure.
int averageCharWidth(const QFontMetrics& fm);

int dialogUnitsX(const QFontMetrics& fm, int units);
int dialogUnitsY(const QFontMetrics& fm, int units);
QSize dialogUnitsToPixels(const QFontMetrics& fm, int width, int height);

}  // namespace zentor::toolkit
