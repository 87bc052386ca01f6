/*
 * Looks up an icon by its theme name, and when the current theme lacks that name, uses a standard
 * image from the style of the given widget or, without a widget, the application's style.
 */
#include "toolkit/stock_icon.h"

#include <QApplication>
#include <QWidget>

namespace zentor::toolkit {

QIcon stockIcon(const char* themeName, QStyle::StandardPixmap fallback, const QWidget* widget) {
  const QStyle* style = widget ? widget->style() : QApplication::style();
  return QIcon::fromTheme(QString::fromLatin1(themeName), style->standardIcon(fallback, nullptr, widget));
}

}  // namespace zentor::toolkit
