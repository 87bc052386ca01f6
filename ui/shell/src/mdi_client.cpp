/*
 * Paints the empty background of the MDI area. It draws a colour fade from base_ at the top
 * towards black at the bottom, then the product name, large and white, over a black shadow.
 * paintEvent draws both on the viewport every time. setBaseColour and resizeEvent request a
 * repaint, so a new colour or height is picked up.
 */
#include "ui/shell/mdi_client.h"

#include <QFont>
#include <QPainter>
#include <QResizeEvent>
#include <QStringList>

namespace zentor::ui::shell {

QColor gradientRowColour(const QColor& base, int i, int steps) {
  // Scales each channel by (steps - i) / steps in integer arithmetic. For example, red 200 at i 50
  // of 100 steps gives 200 - 10000 / 100 = 100, and the row where i equals steps is black.
  const auto fade = [&](int c) { return c - c * i / steps; };
  return QColor(fade(base.red()), fade(base.green()), fade(base.blue()));
}

void GRADIENTFILL(QPainter& painter, const QRect& area, const QColor& base) {
  const int steps = area.height();
  // Draws one row per pixel of height. An empty area has zero steps and draws nothing.
  for (int i = 1; i <= steps; ++i) {
    painter.fillRect(QRect(area.left(), area.top() + i - 1, area.width(), 1), gradientRowColour(base, i, steps));
  }
}

void PEDRAWTEXT(QPainter& painter, const QRect& area, int logicalDpiY) {
  QFont font;
  font.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                    QStringLiteral("Nimbus Roman"), QStringLiteral("DejaVu Serif")});
  font.setStyleHint(QFont::Serif);
  font.setWeight(QFont::Bold);
  font.setItalic(true);
  font.setUnderline(false);
  // Converts 60 points to pixels: 96 dpi gives 96 * 60 / 72 = 80 px. The size never drops below 1
  // px.
  font.setPixelSize(qMax(1, logicalDpiY * 60 / 72));

  const QString name = QStringLiteral("Lumo-Zentor");
  const int flags = Qt::AlignCenter | Qt::TextSingleLine;
  painter.save();
  painter.setFont(font);
  painter.setPen(QColor(0, 0, 0));
  // Draws the shadow first, shifted 6 px right and down, so the white text covers it.
  painter.drawText(area.translated(6, 6), flags, name);
  painter.setPen(QColor(255, 255, 255));
  painter.drawText(area, flags, name);
  painter.restore();
}

MdiClient::MdiClient(const QColor& base, QWidget* parent) : QMdiArea(parent), base_(base) {
  setObjectName(QStringLiteral("MDICLIENT"));
  // A window taller or wider than the shell's area (a small screen, a large desktop font) can be
  // scrolled to its last field and its buttons instead of lying out of reach.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void MdiClient::setBaseColour(const QColor& base) {
  base_ = base;
  viewport()->update();
}

void MdiClient::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QRect area = viewport()->rect();
  GRADIENTFILL(painter, area, base_);
  PEDRAWTEXT(painter, area, viewport()->logicalDpiY());
}

void MdiClient::resizeEvent(QResizeEvent* event) {
  QMdiArea::resizeEvent(event);
  viewport()->update();
}

}  // namespace zentor::ui::shell
