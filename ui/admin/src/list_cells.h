// The lists of the administration dialogs that the program fills row by row: their columns and
// the drawing of their cells.
#pragma once

#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <cstddef>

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

struct ListColumn {
  const char* caption;
  int widthChars;  // the content it is made wide enough for
  bool right;      // numbers and amounts
};

inline Qt::Alignment columnAlignment(const ListColumn& c) {
  return (c.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

// Appends a row with one text per column, each aligned as its column.
template <size_t N>
QTreeWidgetItem* addListRow(QTreeWidget* list, const ListColumn (&columns)[N], const QString (&cells)[N]) {
  auto* item = new QTreeWidgetItem(list);
  for (size_t i = 0; i < N; ++i) {
    item->setText(static_cast<int>(i), cells[i]);
    item->setTextAlignment(static_cast<int>(i), columnAlignment(columns[i]));
  }
  return item;
}

}  // namespace zentor::ui::admin
