// A list over a large table opens without reading its records, paints only the rows on screen
// and follows the table both ways.
#include "toolkit/data_list_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dbf/session.h"
#include "dbf/table.h"
#include "support/qt_app.h"

namespace zentor::toolkit {
namespace {

constexpr uint32_t kRecords = 100000;

// Writes a DBF of NR N(6) and TXT C(10) directly, NR descending, so that the index order is
// the reverse of the natural order.
void writeTable(const std::string& path) {
  std::string h(32, '\0');
  h[0] = 0x03;
  h[1] = 125;
  h[2] = 1;
  h[3] = 1;
  for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>((kRecords >> (8 * i)) & 0xFF);
  const uint16_t headerLen = 32 + 2 * 32 + 1, recordLen = 1 + 6 + 10;
  h[8] = static_cast<char>(headerLen & 0xFF);
  h[9] = static_cast<char>(headerLen >> 8);
  h[10] = static_cast<char>(recordLen);
  auto field = [](const char* name, char type, int len) {
    std::string f(32, '\0');
    std::copy(name, name + std::char_traits<char>::length(name), f.begin());
    f[11] = type;
    f[16] = static_cast<char>(len);
    return f;
  };
  std::string out = h + field("NR", 'N', 6) + field("TXT", 'C', 10) + "\r";
  out.reserve(out.size() + size_t{kRecords} * recordLen + 1);
  char rec[32];
  for (uint32_t i = 0; i < kRecords; ++i) {
    std::snprintf(rec, sizeof rec, " %6u%-10s", kRecords - i, ("Satz" + std::to_string(kRecords - i)).c_str());
    out.append(rec, recordLen);
  }
  out += '\x1A';
  std::ofstream(path, std::ios::binary) << out;
}

class ReadCountingList : public ::testing::Test {
 protected:
  void SetUp() override {
    zentor::testing::ensureApplication();
    dir_ = std::filesystem::temp_directory_path() / ("zentor_list_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "BIG.DBF").string();
    writeTable(path_);
    {
      dbf::OpenOptions excl;
      excl.shared = false;
      auto t = dbf::Table::open(session_, path_, excl);
      ASSERT_TRUE(t.ok());
      ASSERT_TRUE((*t)->createTag("NR", "str(NR,6)").ok());
      cdx_ = (*t)->indexPath();
    }
    auto t = dbf::Table::open(session_, path_);
    ASSERT_TRUE(t.ok());
    table_ = std::move(*t);
    ASSERT_TRUE(table_->attachIndex(cdx_).ok());
    ASSERT_TRUE(table_->selectTag("NR").ok());
    ASSERT_TRUE(table_->setFilter("!Deleted()").ok());
    ASSERT_TRUE(table_->goTop().ok());
  }
  void TearDown() override {
    table_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::string path_, cdx_;
  dbf::Session session_;
  std::unique_ptr<dbf::Table> table_;
};

TEST_F(ReadCountingList, OpensAtOnceAndReadsOnlyTheRowsOnScreen) {
  DataListView view(QStringLiteral("DLVBIG"));
  view.resize(400, 300);
  view.addColumn({"NR", QStringLiteral("Nr *"), 6, Qt::AlignRight});
  view.addColumn({"TXT", QStringLiteral("Text"), 10});
  view.attachTable(table_.get());
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QCoreApplication::processEvents();
  DataListModel* m = view.dataModel();
  ASSERT_EQ(m->rowCount(), static_cast<int>(kRecords));
  EXPECT_EQ(m->index(0, 0).data().toString(), "1");
  EXPECT_EQ(m->index(0, 1).data().toString(), "Satz1");
  EXPECT_EQ(view.currentIndex().row(), 0);
  const uint64_t opened = m->recordsRead();
  EXPECT_GT(opened, 0u);
  EXPECT_LT(opened, 200u);

  // The table at its last record: the list shows it, reading again only a screenful.
  table_->goBottom();
  QCoreApplication::processEvents();
  EXPECT_EQ(view.currentIndex().row(), static_cast<int>(kRecords) - 1);
  EXPECT_EQ(m->index(static_cast<int>(kRecords) - 1, 0).data().toString(), "100000");
  EXPECT_LT(m->recordsRead() - opened, 200u);

  // The user picks a row: the table moves there.
  view.selectionModel()->setCurrentIndex(m->index(41, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_EQ(table_->getNumber("NR"), 42);
}

// A record the table moves to below the rows on screen (a search hit) is shown with the row after
// it, not left at the lower edge; stepping down with the keys still scrolls one row at a time.
TEST_F(ReadCountingList, ASearchHitIsNotLeftAsTheLastVisibleRow) {
  DataListView view(QStringLiteral("DLVBIG"));
  view.resize(400, 300);
  view.addColumn({"NR", QStringLiteral("Nr *"), 6, Qt::AlignRight});
  view.attachTable(table_.get());
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  QCoreApplication::processEvents();
  const int height = view.viewport()->height();
  const auto bottomOf = [&](int row) { return view.rowViewportPosition(row) + view.rowHeight(row); };

  for (const char* key : {"   500", "  7000", "    30"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(table_->seek(key, false).ok());
    QCoreApplication::processEvents();
    const int row = view.currentIndex().row();
    EXPECT_EQ(view.dataModel()->index(row, 0).data().toString(), QString::fromLatin1(key).trimmed());
    EXPECT_GE(view.rowViewportPosition(row), 0);
    EXPECT_LE(bottomOf(row + 1), height) << "the row after the hit is shown too";
  }

  // From the top, Down to the last whole row and one more: the list moves by one row only.
  ASSERT_TRUE(table_->goTop().ok());
  QCoreApplication::processEvents();
  view.setFocus();
  int last = 0;
  while (bottomOf(last + 1) <= height) ++last;
  for (int i = 0; i < last; ++i) QTest::keyClick(&view, Qt::Key_Down);
  ASSERT_EQ(view.currentIndex().row(), last);
  EXPECT_EQ(view.rowAt(0), 0);
  QTest::keyClick(&view, Qt::Key_Down);
  EXPECT_EQ(view.currentIndex().row(), last + 1);
  EXPECT_LE(view.rowAt(0), 1) << "scrolled on by a row, not to the middle";
  EXPECT_EQ(table_->getNumber("NR"), last + 2);
}

TEST_F(ReadCountingList, ADeletedRecordLeavesTheListWhenItsRowIsPainted) {
  ASSERT_TRUE(table_->lock());
  ASSERT_TRUE(table_->deleteRecord().ok());
  ASSERT_TRUE(table_->commit().ok());
  table_->unlock();
  table_->goTop();
  DataListView view(QStringLiteral("DLVBIG"));
  view.resize(400, 300);
  view.addColumn({"NR", QStringLiteral("Nr *"), 6, Qt::AlignRight});
  view.attachTable(table_.get());
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  DataListModel* m = view.dataModel();
  EXPECT_TRUE(m->index(0, 0).data().toString().isEmpty());
  QCoreApplication::processEvents();
  ASSERT_EQ(m->rowCount(), static_cast<int>(kRecords) - 1);
  EXPECT_EQ(m->index(0, 0).data().toString(), "2");
  EXPECT_EQ(view.currentIndex().row(), 0);
}

// Each column reads as its description says, in the painted list as through fieldGet: a number
// through a picture, a text through a picture, a value computed from the record, and a column
// painted by its own delegate, which leaves with the columns.
TEST_F(ReadCountingList, ColumnsFormatTheirCellsAsDescribed) {
  class Bracketing : public QStyledItemDelegate {
   public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale&) const override {
      return QLatin1Char('[') + value.toString() + QLatin1Char(']');
    }
  };
  DataListView view(QStringLiteral("DLVBIG"));
  auto* brackets = new Bracketing(&view);
  view.resize(400, 300);
  view.addColumn({.field = "NR", .caption = QStringLiteral("Nr"), .widthChars = 8, .picture = "@Z 99999999"});
  view.addColumn({.field = "TXT", .caption = QStringLiteral("Text"), .picture = "@!"});
  view.addColumn({.field = "DOPPELT", .caption = QStringLiteral("Doppelt"), .value = [](const dbf::Table& row) {
                    return QString::number(2 * row.getNumber("NR"));
                  }});
  view.addColumn({.field = "TXT", .caption = QStringLiteral("Klammern"), .delegate = brackets});
  view.attachTable(table_.get());
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  DataListModel* m = view.dataModel();
  EXPECT_EQ(m->index(0, 0).data().toString(), "       1");
  EXPECT_EQ(m->index(0, 1).data().toString().trimmed(), "SATZ1");
  EXPECT_EQ(m->index(41, 2).data().toString(), "84");
  EXPECT_EQ(m->index(0, 3).data().toString(), "Satz1");
  EXPECT_EQ(view.itemDelegateForColumn(3), brackets);
  EXPECT_EQ(brackets->displayText(m->index(0, 3).data(), QLocale()), "[Satz1]");
  EXPECT_NE(view.itemDelegateForColumn(2), brackets);

  table_->goTop();
  EXPECT_EQ(view.fieldGet(*table_, "NR"), "       1");
  EXPECT_EQ(view.fieldGet(*table_, "DOPPELT"), "2");
  EXPECT_EQ(view.fieldGet(*table_, "TXT").trimmed(), "SATZ1") << "the first column of a field speaks for it";

  view.clearColumns();
  EXPECT_EQ(view.itemDelegateForColumn(3), nullptr);
  EXPECT_EQ(view.fieldGet(*table_, "NR"), "1") << "a field no column shows reads as its plain text";
}

// Widths in characters are planned for one font; a heading is never cut by them, in a small
// font or a large one, and the list asks for room for all its columns.
TEST(DataListViewColumns, EveryHeadingShowsInFull) {
  zentor::testing::ensureApplication();
  const ListColumn columns[] = {
      {"MWST", QStringLiteral("Mwst *"), 5, Qt::AlignRight},
      {"FIBU", QStringLiteral("Erlöskonto"), 7, Qt::AlignRight},
      {"DEFAULT", QStringLiteral("Default"), 6, Qt::AlignHCenter},
      {"TXTNR", QStringLiteral("Kürzel*"), 5},
      {"NR", QStringLiteral("Nr"), 1},
  };
  for (int points : {8, 10, 16}) {
    SCOPED_TRACE(points);
    DataListView view(QStringLiteral("DLVTEST"));
    QFont font = view.font();
    font.setPointSize(points);
    view.setFont(font);
    for (const ListColumn& c : columns) view.addColumn(c);
    const QHeaderView* header = view.horizontalHeader();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    QFont bold = header->font();  // the look of a heading over the selection
    bold.setBold(true);
    int total = 0;
    for (int i = 0; i < static_cast<int>(std::size(columns)); ++i) {
      const QString caption = columns[i].caption;
      EXPECT_GE(view.columnWidth(i), QFontMetrics(bold).horizontalAdvance(caption) + 2 * margin)
          << caption.toStdString();
      EXPECT_GE(view.columnWidth(i), header->sectionSizeHint(i)) << caption.toStdString();
      total += view.columnWidth(i);
    }
    EXPECT_GE(view.sizeHint().width(), total);
    view.resize(view.sizeHint());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0) << "all columns fit the list's own size";
  }
}

// The room a cell's text needs, as the list's own delegate measures it.
class MeasuringList : public DataListView {
 public:
  using DataListView::DataListView;
  int cellNeeds(const QModelIndex& index) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return itemDelegate()->sizeHint(option, index).width();
  }
};

TEST_F(ReadCountingList, AColumnOfNCharactersShowsNDigitsWhole) {
  for (int points : {8, 10, 11, 16}) {
    SCOPED_TRACE(points);
    MeasuringList view(QStringLiteral("DLVBIG"));
    QFont font = view.font();
    font.setPointSize(points);
    view.setFont(font);
    view.addColumn({"NR", QStringLiteral("N"), 6, Qt::AlignRight});  // NR is N(6): "100000" fills it
    view.attachTable(table_.get());
    const QModelIndex widest = view.model()->index(view.model()->rowCount() - 1, 0);
    ASSERT_EQ(widest.data().toString(), "100000");
    EXPECT_GE(view.columnWidth(0), view.cellNeeds(widest));
  }
}

TEST_F(ReadCountingList, TabLeavesTheListForTheNextControl) {
  QWidget window;
  auto* list = new DataListView(QStringLiteral("DLVBIG"), &window);
  list->addColumn({"NR", QStringLiteral("Nr *"), 6, Qt::AlignRight});
  list->addColumn({"TXT", QStringLiteral("Text"), 10});
  list->attachTable(table_.get());
  auto* next = new QLineEdit(&window);
  list->setGeometry(0, 0, 300, 200);
  next->setGeometry(0, 210, 200, 20);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  list->setFocus();
  // A step through the cells would keep the focus in the list and move neither record nor row.
  QTest::keyClick(list, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), next);
  EXPECT_EQ(table_->recno(), kRecords);
  QTest::keyClick(next, Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), list);
}

}  // namespace
}  // namespace zentor::toolkit
