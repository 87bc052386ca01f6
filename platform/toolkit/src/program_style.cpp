#include "toolkit/program_style.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleOption>

namespace zentor::toolkit {

ProgramStyle::ProgramStyle()
    : QProxyStyle(QApplication::style()->name()),
      fusionBase_(baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {}

void ProgramStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
  if (element == PE_PanelItemViewRow && fusionBase_) {
    // Fusion works out its whole set of frame colours before it looks at the element; a list asks
    // for this panel once per cell, and all it ever needs is the selection or alternate fill.
    if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option)) {
      const bool enabled = widget ? widget->isEnabled() : bool(item->state & State_Enabled);
      const QPalette::ColorGroup group = !enabled                       ? QPalette::Disabled
                                         : (item->state & State_Active) ? QPalette::Active
                                                                        : QPalette::Inactive;
      if ((item->state & State_Selected) && item->showDecorationSelected) {
        painter->fillRect(item->rect, item->palette.brush(group, QPalette::Highlight));
      } else if (item->features & QStyleOptionViewItem::Alternate) {
        painter->fillRect(item->rect, item->palette.brush(group, QPalette::AlternateBase));
      }
      return;
    }
  }
  const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
  // Only the edits' panels, and only sizes an edit has: a panel stretched over a whole window
  // would fill the cache with one picture.
  if (element != PE_PanelLineEdit || !frame || frame->rect.isEmpty() || frame->rect.height() > 200 ||
      frame->rect.width() > 2000 || !painter->device()) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  const qreal ratio = painter->device()->devicePixelRatio();
  const State drawnBy =
      option->state & (State_Enabled | State_HasFocus | State_MouseOver | State_ReadOnly | State_Sunken | State_Active);
  const QString key = QStringLiteral("zentor-edit-panel-%1x%2-%3-%4-%5-%6-%7-%8")
                          .arg(frame->rect.width())
                          .arg(frame->rect.height())
                          .arg(static_cast<uint>(drawnBy))
                          .arg(frame->palette.cacheKey())
                          .arg(ratio)
                          .arg(frame->lineWidth)
                          .arg(static_cast<int>(frame->features))
                          .arg(static_cast<int>(option->direction));
  QPixmap panel;
  if (!QPixmapCache::find(key, &panel)) {
    panel = QPixmap(frame->rect.size() * ratio);
    panel.setDevicePixelRatio(ratio);
    panel.fill(Qt::transparent);
    QStyleOptionFrame atOrigin(*frame);
    atOrigin.rect = QRect(QPoint(0, 0), frame->rect.size());
    QPainter p(&panel);
    QProxyStyle::drawPrimitive(element, &atOrigin, &p, widget);
    p.end();
    QPixmapCache::insert(key, panel);
  }
  painter->drawPixmap(frame->rect.topLeft(), panel);
}

void installProgramStyle() { QApplication::setStyle(new ProgramStyle); }

}  // namespace zentor::toolkit
