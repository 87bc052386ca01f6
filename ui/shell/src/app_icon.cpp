/*
 * Draws the program icon in code: a rounded square shaded from the desktop blue down to black,
 * with a white bold italic serif letter centred on it, at three sizes.
 */
#include "ui/shell/app_icon.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include "ui/shell/mdi_client.h"

namespace zentor::ui::shell {

QPixmap APPICON::draw(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, size);
  fill.setColorAt(0, kClassicDesktopColour);
  fill.setColorAt(1, Qt::black);
  p.setBrush(fill);
  p.setPen(Qt::NoPen);
  // Corner radius is a sixth of the side, e.g. 8 pixels at size 48.
  p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
  QFont font(QStringLiteral("DejaVu Serif"));
  font.setStyleHint(QFont::Serif);
  font.setBold(true);
  font.setItalic(true);
  // Letter height is three quarters of the side with integer division: 36 pixels at 48, 12 at 16.
  font.setPixelSize(size * 3 / 4);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Z"));
  return pixmap;
}

APPICON::APPICON() {
  for (int size : {16, 32, 48}) addPixmap(draw(size));
}

}  // namespace zentor::ui::shell
