// Rows of a report read from dBase tables: the master in its order (narrowed by seek, while and
// the record selection), each row repeated for the rows of its related lists, lookups positioned
// after every move.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbf/expr.h"
#include "dbf/table.h"
#include "report/definition.h"
#include "report/layout.h"
#include "report/rowsource.h"

namespace zentor::report {

class TableRowSource : public RowSource {
 public:
  // `tables` maps upper-case aliases to open tables; they, `data` and `vars` outlive the source.
  TableRowSource(const DataSpec& data, std::map<std::string, dbf::Table*> tables, const VariableStore& vars,
                 std::string fileName, dbf::ExprSettings settings);
  ~TableRowSource() override;

  // Selects the tags and compiles the file's expressions; Status::Syntax with the line on error.
  dbf::Status prepare();

  // The caller's narrowing; compiled at the next rewind(). Empty texts fall back to the file's.
  void setSeek(std::string text) { seekText_ = std::move(text); }
  void setWhile(std::string text) { whileText_ = std::move(text); }
  void setSortOrder(std::string text) { sortText_ = std::move(text); }
  // Whether an order was chosen by the caller (then the sort order is not applied).
  void setOrderChosen(bool chosen) { orderChosen_ = chosen; }

  int bindField(std::string_view alias, std::string_view name) override;
  int slotCount() const override { return static_cast<int>(slots_.size()); }
  dbf::ValueType slotType(int slot) const override;
  dbf::Status rewind() override;
  dbf::Status replay() override;
  dbf::Result<bool> next(std::vector<dbf::Value>& row) override;

  struct Cursor;
  struct CollectedRows;

 private:
  struct Level;
  struct Lookup;
  struct Slot {
    dbf::Table* table;
    int field;
    const uint64_t* moves;                           // the table's count of moves
    uint64_t seen;                                   // the count when the field was last read into values_
    std::shared_ptr<const dbf::ValueSource> reader;  // shared with the expressions reading it
  };

  // Through `via` (a resolver wrapping the source's own) when given.
  dbf::Status compile(const std::string& text, int line, dbf::Expression* out, dbf::Resolver* via = nullptr);
  dbf::Status compileForRun(const std::string& text, int line, dbf::Expression* out);
  dbf::Result<bool> stepMaster(bool first);
  dbf::Status stepLevel(size_t i, bool first, bool* ok);
  dbf::Status positionLookups(size_t level);
  dbf::Status lookupFailure() const;
  // Marks the lookups the record selection, the while condition and the sort key read.
  void markNarrowingLookups();
  void putInOrder(const std::vector<uint32_t>& order);

  const DataSpec& data_;
  std::map<std::string, dbf::Table*> tables_;
  const VariableStore& vars_;
  std::string fileName_;
  dbf::ExprSettings settings_;
  std::unique_ptr<dbf::Resolver> resolver_;
  std::vector<Level> levels_;  // master first, then the lists
  std::vector<Lookup> lookups_;
  std::set<const dbf::ValueSource*> keyReads_;  // what the keys of the lookups and lists read
  std::vector<Slot> slots_;
  std::vector<dbf::Value> values_;  // the fields as last read, by slot
  // Every move of a table counts here, so that a field is read again only after its table moved.
  std::map<const dbf::Table*, uint64_t> moves_;
  std::map<const dbf::Table*, Cursor> cursors_;  // by table, for the fields read from it
  std::string seekText_, whileText_, sortText_;
  bool orderChosen_ = false;
  dbf::Expression select_, seek_, while_, sort_;
  bool started_ = false;
  bool done_ = false;
  // When a sort order applies, the master's rows as collected, in sort order: the record of each
  // and what the fields read from it.
  std::vector<uint32_t> collectedRecnos_;
  std::unique_ptr<CollectedRows> collected_;
  size_t sortedPos_ = 0;
  bool useSorted_ = false;
  bool collecting_ = false;  // the rows are being collected for the sort
};

}  // namespace zentor::report
