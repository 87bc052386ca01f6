// A list bound to a table object: one row per record in the table's current order, following
// the table's current record and moving the table when the user selects a row.
//
// The rows are the record numbers of the order, taken from the index keys without reading the
// records (dbf::Table::orderRecnos); a record is read only when its row is painted, through a
// second read-only handle on the same file, so a list over a large table opens at once and the
// bound table never moves for painting. Small orders (up to a thousand rows) are tested record
// by record when they are taken. In larger ones, the price of not reading up front: a record
// that is deleted or fails the bound table's filter is found out only when its row is painted,
// and its row then leaves the list in the next turn of the event loop.
#pragma once

#include <QAbstractItemDelegate>
#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbf/expr.h"
#include "dbf/table.h"

namespace zentor::toolkit {

// One column of a list, described by the window that shows it, so that the list itself knows
// nothing of the tables it is put on. A cell reads, first of: `value`, computed from the record
// the row stands on (it may read other tables the window keeps open); the field's value through
// `picture`; the field's plain text (DataListView::defaultCellText). A `delegate` paints the
// column's cells in place of their text; the window owns it.
struct ListColumn {
  using Value = std::function<QString(const dbf::Table& row)>;

  std::string field;  // the field shown; a computed column's name only
  QString caption;
  int widthChars = 10;
  Qt::Alignment alignment = Qt::AlignLeft;
  std::string picture;  // for a number or text field; e.g. "@Z 9999": blank zeros, four digits
  Value value;
  QPointer<QAbstractItemDelegate> delegate;
};

// Computed cells many lists share: a whole number with leading zeros to `width` digits ("07"),
// and a logical field as `mark` when true, blank when false.
ListColumn::Value zeroPaddedCell(std::string field, int width);
ListColumn::Value markCell(std::string field, QString mark);

class DataListModel : public QAbstractTableModel, protected dbf::TableObserver {
  Q_OBJECT
 public:
  explicit DataListModel(QObject* parent = nullptr);
  ~DataListModel() override;

  void setColumns(std::vector<ListColumn> columns);
  const std::vector<ListColumn>& columns() const { return columns_; }

  // Binds the model to `table` (nullptr unbinds). The table must stay open while bound, or be
  // closed (which unbinds).
  void setTable(dbf::Table* table);
  dbf::Table* table() const { return table_; }
  // Takes the order anew from the table (after appends, deletions, a change of order).
  void refresh();

  int rowOfRecno(uint32_t recno) const;
  uint32_t recnoOfRow(int row) const;
  // The row of the bound table's current record; -1 at end of file or when it is not listed.
  int currentRow() const;
  // Records read for painting since binding, for callers that watch the cost of a list.
  uint64_t recordsRead() const { return recordsRead_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 signals:
  // The bound table moved to the record of `row` (-1: none listed).
  void currentRowChanged(int row);
  // Reading the table's order or moving it to a chosen row failed; the list shows what it could.
  void tableFailed(const dbf::Status& status);

 protected:
  void tableMoved(dbf::Table& t) override;
  void recordChanged(dbf::Table& t) override;
  void tableRefreshed(dbf::Table& t) override;
  void tableClosing(dbf::Table& t) override;

 private:
  // The cells of a row, read on first demand; nullopt when the record is not to be listed.
  const std::optional<std::vector<QString>>& cells(int row) const;
  void dropHiddenRows();
  // Whether the record the reader stands on belongs in the list (deleted flag, filter).
  bool listed() const;
  void openReader();
  void unbind();

  dbf::Table* table_ = nullptr;
  std::unique_ptr<dbf::Table> reader_;
  std::optional<dbf::Expression> filter_;
  std::string filterText_;
  std::vector<ListColumn> columns_;
  std::vector<uint32_t> recnos_;
  // The row of each record number (-1: not listed), built on demand after recnos_ changed.
  mutable std::vector<int> rowIndex_;
  mutable bool rowIndexValid_ = false;
  mutable std::map<int, std::optional<std::vector<QString>>> cache_;
  mutable bool dropPending_ = false;
  mutable uint64_t recordsRead_ = 0;
};

class DataListView : public QTableView {
  Q_OBJECT
 public:
  explicit DataListView(const QString& name, QWidget* parent = nullptr);

  void addColumn(ListColumn column);
  void clearColumns();
  // Binds the list to `table` and shows its current record.
  void attachTable(dbf::Table* table);
  void refresh();
  DataListModel* dataModel() const { return model_; }

  // The text of the column shown under `field` (its heading's column, computed ones included)
  // for the record `row` stands on; a field no column shows reads as its plain text.
  QString fieldGet(const dbf::Table& row, const std::string& field) const;
  // A cell as `column` describes it.
  static QString cellText(const dbf::Table& row, const ListColumn& column);
  // A field's plain text: text without trailing blanks, numbers with their field's decimals,
  // dates as day.month.year and logicals as ".T." / ".F.".
  static QString defaultCellText(const dbf::Table& row, const std::string& field);

  // The width the heading of `column` needs to show in full; no column is narrower.
  int headingWidth(int column) const;
  // Wide enough for all columns side by side, so a window laid out around it shows them whole.
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void followTable(int row);
  // Whether `row` and the row after it (if any) are shown whole.
  bool shownWithNext(int row) const;
  void userMoved(const QModelIndex& current);
  void applyWidths();

  DataListModel* model_;
  bool following_ = false;
  bool userMoving_ = false;  // the table moves because the user moved in the list
};

}  // namespace zentor::toolkit
