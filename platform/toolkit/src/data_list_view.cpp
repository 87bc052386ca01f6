#include "toolkit/data_list_view.h"

#include <QApplication>
#include <QGlyphRun>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMetaObject>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>
#include <QStaticText>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>

#include "base/format.h"

namespace zentor::toolkit {
namespace {

// Rows kept read; a list shows a few dozen at a time, so this only bounds a long scroll.
constexpr size_t kCachedRows = 512;
// Orders up to this many rows are tested record by record when they are taken, so that small
// tables never show a row that is about to leave; larger ones are tested as rows are painted.
constexpr size_t kEagerRows = 1000;

}  // namespace

ListColumn::Value zeroPaddedCell(std::string field, int width) {
  return [field = std::move(field), width](const dbf::Table& row) {
    return QString::fromStdString(base::zeroPadded(static_cast<long long>(row.getNumber(field)), width));
  };
}

ListColumn::Value markCell(std::string field, QString mark) {
  return [field = std::move(field), mark = std::move(mark)](const dbf::Table& row) {
    return row.getLogical(field) ? mark : QString();
  };
}

// ---- DataListModel ---------------------------------------------------------------------------

DataListModel::DataListModel(QObject* parent) : QAbstractTableModel(parent) {}

DataListModel::~DataListModel() {
  if (table_) table_->removeObserver(this);
}

void DataListModel::setColumns(std::vector<ListColumn> columns) {
  beginResetModel();
  columns_ = std::move(columns);
  cache_.clear();
  endResetModel();
}

void DataListModel::setTable(dbf::Table* table) {
  if (table == table_) {
    refresh();
    return;
  }
  unbind();
  table_ = table;
  if (table_) table_->addObserver(this);
  refresh();
}

void DataListModel::unbind() {
  if (table_) table_->removeObserver(this);
  table_ = nullptr;
  filter_.reset();
  filterText_.clear();
  reader_.reset();
}

void DataListModel::openReader() {
  if (!table_ || !table_->isOpen()) {
    reader_.reset();
    return;
  }
  if (!reader_ || !reader_->isOpen() || reader_->path() != table_->path()) {
    filter_.reset();
    filterText_.clear();
    dbf::OpenOptions opts;
    opts.shared = true;
    opts.readOnly = true;
    auto r = dbf::Table::open(table_->session(), table_->path(), opts);
    reader_ = r.ok() ? std::move(*r) : nullptr;
  }
  if (reader_ && table_->filterText() != filterText_) {
    filterText_ = table_->filterText();
    filter_.reset();
    // A filter given only as a predicate has no text to compile; its rows are all listed.
    if (!filterText_.empty()) {
      auto e = dbf::Expression::compile(filterText_, reader_->resolver());
      if (e.ok()) filter_.emplace(std::move(*e));
    }
  }
}

void DataListModel::refresh() {
  beginResetModel();
  cache_.clear();
  recnos_.clear();
  rowIndexValid_ = false;
  openReader();
  if (table_ && table_->isOpen()) {
    if (dbf::Status s = table_->orderRecnos(&recnos_); !s.ok()) emit tableFailed(s);
    rowIndexValid_ = false;
  }
  if (reader_ && recnos_.size() <= kEagerRows) {
    std::erase_if(recnos_, [this](uint32_t r) {
      ++recordsRead_;
      return !reader_->go(r).ok() || reader_->eof() || !listed();
    });
    rowIndexValid_ = false;
  }
  endResetModel();
  emit currentRowChanged(currentRow());
}

int DataListModel::rowOfRecno(uint32_t recno) const {
  // Asked at every move of the table: a lookup, not a search through a hundred thousand rows.
  if (!rowIndexValid_) {
    uint32_t highest = 0;
    for (uint32_t r : recnos_) highest = std::max(highest, r);
    rowIndex_.assign(recnos_.empty() ? 0 : size_t{highest} + 1, -1);
    for (size_t row = 0; row < recnos_.size(); ++row) rowIndex_[recnos_[row]] = static_cast<int>(row);
    rowIndexValid_ = true;
  }
  return recno < rowIndex_.size() ? rowIndex_[recno] : -1;
}

uint32_t DataListModel::recnoOfRow(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= recnos_.size()) return 0;
  return recnos_[static_cast<size_t>(row)];
}

int DataListModel::currentRow() const {
  if (!table_ || !table_->isOpen() || table_->eof()) return -1;
  return rowOfRecno(table_->recno());
}

int DataListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(recnos_.size());
}

int DataListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

const std::optional<std::vector<QString>>& DataListModel::cells(int row) const {
  auto it = cache_.find(row);
  if (it != cache_.end()) return it->second;
  if (cache_.size() >= kCachedRows) cache_.clear();
  std::optional<std::vector<QString>> out;
  if (reader_ && reader_->go(recnoOfRow(row)).ok() && !reader_->eof()) {
    ++recordsRead_;
    if (listed()) {
      std::vector<QString> texts;
      texts.reserve(columns_.size());
      for (const ListColumn& c : columns_) {
        texts.push_back(DataListView::cellText(*reader_, c));
      }
      out = std::move(texts);
    }
  }
  if (!out && !dropPending_) {
    dropPending_ = true;
    QMetaObject::invokeMethod(const_cast<DataListModel*>(this), &DataListModel::dropHiddenRows, Qt::QueuedConnection);
  }
  return cache_.emplace(row, std::move(out)).first->second;
}

bool DataListModel::listed() const {
  if (reader_->session().deletedHidden() && reader_->deleted()) return false;
  return !filter_ || filter_->test();
}

void DataListModel::dropHiddenRows() {
  dropPending_ = false;
  std::vector<int> hidden;
  for (const auto& [row, c] : cache_) {
    if (!c) hidden.push_back(row);
  }
  if (hidden.empty()) return;
  cache_.clear();
  for (auto it = hidden.rbegin(); it != hidden.rend(); ++it) {
    if (static_cast<size_t>(*it) >= recnos_.size()) continue;
    beginRemoveRows(QModelIndex(), *it, *it);
    recnos_.erase(recnos_.begin() + *it);
    rowIndexValid_ = false;
    endRemoveRows();
  }
  emit currentRowChanged(currentRow());
}

QVariant DataListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= static_cast<int>(columns_.size())) return {};
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(columns_[static_cast<size_t>(index.column())].alignment | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  const auto& c = cells(index.row());
  if (!c) return QString();
  return (*c)[static_cast<size_t>(index.column())];
}

QVariant DataListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size())) {
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  const ListColumn& c = columns_[static_cast<size_t>(section)];
  if (role == Qt::DisplayRole) return c.caption;
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(c.alignment | Qt::AlignVCenter);
  return {};
}

void DataListModel::tableMoved(dbf::Table&) { emit currentRowChanged(currentRow()); }

void DataListModel::recordChanged(dbf::Table&) {
  const int row = currentRow();
  if (row < 0) return;
  cache_.erase(row);
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void DataListModel::tableRefreshed(dbf::Table&) { refresh(); }

void DataListModel::tableClosing(dbf::Table& t) {
  if (&t != table_) return;
  beginResetModel();
  unbind();
  cache_.clear();
  recnos_.clear();
  rowIndexValid_ = false;
  endResetModel();
}

// ---- DataListView ----------------------------------------------------------------------------

namespace {

// Paints a cell as the list's rows need it: the selection's colour behind, the text in the row's
// colours, cut with an ellipsis when the column is too narrow. The style's general item painting
// (icons, check marks, focus frames, wrapping) asked the style for colours and laid the text out
// several times per cell, which made painting a screenful of rows the slowest part of a keystroke
// of the incremental search.
class CellPainter : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // A text laid out once and kept: as a run of the font's own glyphs when the font has them all
  // (numbers, names, streets: the glyphs and kerned advances are looked up, no shaping), else as
  // a static text, which finds the missing glyphs in other fonts.
  struct Laid {
    QGlyphRun run;
    QStaticText fallback;
    qreal width = 0;
  };

  // `text` laid out in `font`; a few thousand texts at most, then the keeping starts anew.
  const Laid& laidOut(const QString& text, const QFont& font) const {
    if (font != font_) {
      texts_.clear();
      font_ = font;
      raw_ = QRawFont::fromFont(font);
    }
    auto it = texts_.find(text);
    if (it != texts_.end()) return *it;
    if (texts_.size() >= 4096) texts_.clear();
    Laid laid;
    const QList<quint32> glyphs = raw_.isValid() ? raw_.glyphIndexesForString(text) : QList<quint32>();
    const bool complete = !glyphs.isEmpty() && glyphs.size() == text.size() && !glyphs.contains(0u);
    if (complete) {
      const QList<QPointF> advances = raw_.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
      QList<QPointF> positions;
      positions.reserve(advances.size());
      qreal x = 0;
      for (const QPointF& advance : advances) {
        positions.append(QPointF(x, 0));
        x += advance.x();
      }
      laid.run.setRawFont(raw_);
      laid.run.setGlyphIndexes(glyphs);
      laid.run.setPositions(positions);
      laid.width = x;
    } else {
      laid.fallback.setText(text);
      laid.fallback.setTextFormat(Qt::PlainText);
      laid.fallback.prepare(QTransform(), font);
      laid.width = laid.fallback.size().width();
    }
    return *texts_.insert(text, laid);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                               : QPalette::Inactive;
    if (selected) painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return;
    const QWidget* view = option.widget;
    const QStyle* style = view ? view->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QRect area = option.rect.adjusted(margin, 0, -margin, 0);
    const QFontMetrics& fm = option.fontMetrics;
    // The same names, streets, towns and codes come back on every screen: their laid-out texts are
    // kept, and drawing one is a copy of its glyphs.
    const Laid* laid = &laidOut(text, option.font);
    if (laid->width > area.width()) laid = &laidOut(fm.elidedText(text, Qt::ElideRight, area.width()), option.font);
    const auto alignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    qreal x = area.left();
    if (alignment & Qt::AlignRight) {
      x = area.right() + 1 - laid->width;
    } else if (alignment & Qt::AlignHCenter) {
      x = area.left() + (area.width() - laid->width) / 2;
    }
    const qreal top = area.top() + (area.height() - fm.height()) / 2.0;
    const QPen pen = painter->pen();
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    if (laid->run.isEmpty()) {
      const QFont font = painter->font();
      painter->setFont(option.font);
      painter->drawStaticText(QPointF(x, top), laid->fallback);
      painter->setFont(font);
    } else {
      painter->drawGlyphRun(QPointF(x, top + fm.ascent()), laid->run);
    }
    painter->setPen(pen);
  }

 private:
  mutable QHash<QString, Laid> texts_;
  mutable QFont font_;
  mutable QRawFont raw_;
};

}  // namespace

DataListView::DataListView(const QString& name, QWidget* parent) : QTableView(parent), model_(new DataListModel(this)) {
  setObjectName(name);
  setModel(model_);
  // The headings are bold. The view made them so by marking the columns of the selected row, which
  // repainted the whole heading on every move of the selection; a selection of their own keeps the
  // headings out of the list's.
  QFont headingFont = horizontalHeader()->font();
  headingFont.setBold(true);
  horizontalHeader()->setFont(headingFont);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSelectionModel(new QItemSelectionModel(model_, horizontalHeader()));
  setItemDelegate(new CellPainter(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  // A row is one record, not a row of cells to step through: Tab leaves the list for the next
  // control of the window, as it does everywhere else.
  setTabKeyNavigation(false);
  verticalHeader()->hide();
  // Fixed row heights: measuring rows by their contents would read every record.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // The grid is drawn by paintEvent: the view's own grid strokes every line of every cell with a
  // one-pixel pen, which cost a jump to another screen more than its texts did.
  setShowGrid(false);
  connect(model_, &DataListModel::currentRowChanged, this, &DataListView::followTable);
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) { userMoved(current); });
}

void DataListView::addColumn(ListColumn column) {
  auto cols = model_->columns();
  if (column.delegate) setItemDelegateForColumn(static_cast<int>(cols.size()), column.delegate);
  cols.push_back(std::move(column));
  model_->setColumns(std::move(cols));
  applyWidths();
  followTable(model_->currentRow());
}

void DataListView::clearColumns() {
  for (int i = 0; i < model_->columnCount(); ++i) setItemDelegateForColumn(i, nullptr);
  model_->setColumns({});
}

void DataListView::attachTable(dbf::Table* table) {
  model_->setTable(table);
  applyWidths();
}

void DataListView::refresh() { model_->refresh(); }

int DataListView::headingWidth(int column) const {
  const auto& cols = model_->columns();
  if (column < 0 || static_cast<size_t>(column) >= cols.size()) return 0;
  const QHeaderView* header = horizontalHeader();
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  const QFontMetrics fm(header->font());
  const int text = fm.horizontalAdvance(cols[static_cast<size_t>(column)].caption);
  // The style's own measure covers its frame and any sort mark; the text plus both margins and
  // an average character of air keeps a heading off the section's edges in any style.
  return std::max(header->sectionSizeHint(column), text + 2 * margin + fm.averageCharWidth());
}

void DataListView::applyWidths() {
  // A width in characters holds that many digits whole: measured as one string, since a digit's
  // advance is fractional and rounding each one down cuts the last digit of a full field; plus
  // the margins the style's delegate keeps on both sides of a cell's text and the grid line.
  const int textMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const auto& cols = model_->columns();
  for (size_t i = 0; i < cols.size(); ++i) {
    const int column = static_cast<int>(i);
    const int digits = fontMetrics().horizontalAdvance(QString(cols[i].widthChars, QLatin1Char('0')));
    const int cell = std::max(digits + 2 * textMargin + 2, digits + 8);
    // A width given in characters is a floor too: a heading is never cut to fit it.
    setColumnWidth(column, std::max(cell, headingWidth(column)));
  }
  updateGeometry();
}

QSize DataListView::sizeHint() const {
  QSize hint = QTableView::sizeHint();
  int width = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
  for (int i = 0; i < model_->columnCount(); ++i) width += columnWidth(i);
  hint.setWidth(std::max(hint.width(), width));
  return hint;
}

void DataListView::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  const int rows = model_->rowCount();
  const int columns = model_->columnCount();
  if (rows == 0 || columns == 0) return;
  const int firstRow = std::max(0, rowAt(0));
  const int lastVisible = rowAt(viewport()->height() - 1);
  const int lastRow = lastVisible < 0 ? rows - 1 : lastVisible;
  const int top = rowViewportPosition(firstRow);
  const int bottom = rowViewportPosition(lastRow) + rowHeight(lastRow);
  const int firstColumn = std::max(0, columnAt(0));
  const int lastShown = columnAt(viewport()->width() - 1);
  const int lastColumn = lastShown < 0 ? columns - 1 : lastShown;
  const int left = columnViewportPosition(firstColumn);
  const int right = columnViewportPosition(lastColumn) + columnWidth(lastColumn);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const QColor colour =
      QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
  // Each cell's line on its right and bottom edge, where the view's own grid lies.
  QPainter painter(viewport());
  for (int row = firstRow; row <= lastRow; ++row) {
    painter.fillRect(left, rowViewportPosition(row) + rowHeight(row) - 1, right - left, 1, colour);
  }
  for (int column = firstColumn; column <= lastColumn; ++column) {
    if (isColumnHidden(column)) continue;
    painter.fillRect(columnViewportPosition(column) + columnWidth(column) - 1, top, 1, bottom - top, colour);
  }
}

void DataListView::followTable(int row) {
  following_ = true;
  if (row < 0) {
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
  } else {
    const QModelIndex idx = model_->index(row, 0);
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(idx, userMoving_ || shownWithNext(row) ? EnsureVisible : PositionAtCenter);
  }
  following_ = false;
}

bool DataListView::shownWithNext(int row) const {
  // A record the table moved to (a search hit, a saved record) left at the lower edge hides what
  // follows it; one the user steps to with the keys stays where the list scrolls it.
  const int height = viewport()->height();
  const int top = rowViewportPosition(row);
  if (top < 0 || top + rowHeight(row) > height) return false;
  if (row + 1 >= model_->rowCount()) return true;
  return rowViewportPosition(row + 1) + rowHeight(row + 1) <= height;
}

void DataListView::userMoved(const QModelIndex& current) {
  if (following_ || !current.isValid()) return;
  dbf::Table* t = model_->table();
  const uint32_t recno = model_->recnoOfRow(current.row());
  if (!t || !t->isOpen() || recno == 0 || (!t->eof() && t->recno() == recno)) return;
  userMoving_ = true;
  const dbf::Status s = t->go(recno);
  userMoving_ = false;
  if (!s.ok()) emit model_->tableFailed(s);
}

QString DataListView::fieldGet(const dbf::Table& row, const std::string& field) const {
  for (const ListColumn& c : model_->columns()) {
    if (c.field == field) return cellText(row, c);
  }
  return defaultCellText(row, field);
}

QString DataListView::cellText(const dbf::Table& row, const ListColumn& column) {
  if (column.value) return column.value(row);
  if (column.picture.empty()) return defaultCellText(row, column.field);
  const int idx = row.fieldIndex(column.field);
  if (idx < 0) return QString();
  const dbf::FieldDef& f = row.fields()[static_cast<size_t>(idx)];
  if (f.type == 'N' || f.type == 'F') {
    return QString::fromStdString(base::transformNumber(row.getNumber(column.field), column.picture));
  }
  if (f.type == 'C') return QString::fromStdString(base::transformText(row.getString(column.field), column.picture));
  return defaultCellText(row, column.field);
}

QString DataListView::defaultCellText(const dbf::Table& row, const std::string& field) {
  const int idx = row.fieldIndex(field);
  if (idx < 0) return QString();
  const dbf::FieldDef& f = row.fields()[static_cast<size_t>(idx)];
  const dbf::Value v = row.get(idx);
  switch (f.type) {
    case 'N':
      return QString::fromStdString(base::formatNumber(v.number(), f.decimals));
    case 'D':
      return QString::fromStdString(base::formatDate(v.date()));
    case 'L':
      return v.boolean() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    default: {
      QString s = QString::fromStdString(v.text());
      while (s.endsWith(QLatin1Char(' '))) s.chop(1);
      return s;
    }
  }
}

}  // namespace zentor::toolkit
