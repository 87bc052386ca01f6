// The cell drawing of the administration dialogs' lists.
#pragma once

#include <QStyledItemDelegate>

namespace zentor::ui::admin {

// Cells drawn a blank's width in from both sides: a right-aligned number would otherwise touch the
// text of the column beside it.
class PaddedCells : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem inner(option);
    const int pad = option.fontMetrics.horizontalAdvance(QLatin1Char(' '));
    inner.rect.adjust(pad, 0, -pad, 0);
    QStyledItemDelegate::paint(painter, inner, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize s = QStyledItemDelegate::sizeHint(option, index);
    return {s.width() + 2 * option.fontMetrics.horizontalAdvance(QLatin1Char(' ')), s.height()};
  }
};

}  // namespace zentor::ui::admin
