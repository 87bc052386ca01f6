#include "tablesource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <unordered_map>

#include "dbf/codepage.h"
#include "dbf/collation.h"
#include "strutil.h"

namespace zentor::report {

using dbf::Date;
using dbf::Expression;
using dbf::Result;
using dbf::Status;
using dbf::Table;
using dbf::Value;
using dbf::ValueType;

struct TableRowSource::Level {
  Table* table = nullptr;
  uint64_t* moves = nullptr;  // the table's count of moves
  Cursor* cursor = nullptr;
  const Relation* rel = nullptr;  // nullptr for the master
  Expression key;
  bool blank = false;  // an outer list without rows, showing one blank row
};

namespace {

// Numbers to small indices, in one flat table: a lookup meets its keys' numbers once a row, and
// a node-based map's cache misses cost more than all the rest of finding the record.
class NumberIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  uint32_t find(double v) const {
    if (used_ == 0) return kNone;
    const uint64_t b = bits(v);
    for (size_t i = slot(b);; i = (i + 1) & (keys_.size() - 1)) {
      if (values_[i] == kNone) return kNone;
      if (keys_[i] == b) return values_[i];
    }
  }
  void insert(double v, uint32_t value) {
    if ((used_ + 1) * 2 > keys_.size()) grow();
    const uint64_t b = bits(v);
    size_t i = slot(b);
    while (values_[i] != kNone && keys_[i] != b) i = (i + 1) & (keys_.size() - 1);
    if (values_[i] == kNone) ++used_;
    keys_[i] = b;
    values_[i] = value;
  }
  void clear() {
    keys_.clear();
    values_.clear();
    used_ = 0;
  }

 private:
  static uint64_t bits(double v) {
    if (v == 0) v = 0;  // -0 and 0 are one number
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
  }
  size_t slot(uint64_t b) const {
    b ^= b >> 33;
    b *= 0xff51afd7ed558ccdULL;
    b ^= b >> 33;
    return static_cast<size_t>(b) & (keys_.size() - 1);
  }
  void grow() {
    std::vector<uint64_t> keys = std::move(keys_);
    std::vector<uint32_t> values = std::move(values_);
    keys_.assign(std::max<size_t>(64, keys.size() * 2), 0);
    values_.assign(keys_.size(), kNone);
    used_ = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (values[i] == kNone) continue;
      size_t j = slot(keys[i]);
      while (values_[j] != kNone) j = (j + 1) & (keys_.size() - 1);
      keys_[j] = keys[i];
      values_[j] = values[i];
      ++used_;
    }
  }

  std::vector<uint64_t> keys_;
  std::vector<uint32_t> values_;  // kNone: a free slot
  size_t used_ = 0;
};

}  // namespace

struct TableRowSource::Lookup {
  Table* table = nullptr;
  uint64_t* moves = nullptr;
  Cursor* cursor = nullptr;
  const Relation* rel = nullptr;
  Expression key;
  size_t level = 0;  // the list (or master) whose moves reposition it
  // The key the table was last positioned on. Only this source moves the table, so the same key
  // finds the same record: rows grouped by the looked-up key (a sorted list) seek once a group.
  std::string lastKey;
  bool positioned = false;
  // Read by the narrowing (select, while, sort key), directly or through a lookup hanging off it;
  // only these follow the master while the rows are collected for the sort.
  bool narrows = true;
  // The record each key found (0: none) and its row in the fields' memories. Going to a record
  // is cheaper than seeking it, and a list sorted by one lookup seeks another one's few keys over
  // and over (a customer's record for every posting of an article).
  struct Found {
    std::string key;
    uint32_t recno = 0;
    uint32_t row = 0;
  };
  std::vector<Found> found;
  std::unordered_map<std::string, uint32_t> byKey;  // indices into `found`
  // For a key read from one numeric field, by the field's value: then the key need not even be
  // built to find its record.
  NumberIndex byNumber;
  // The fields the key reads, when it reads nothing else, and their values when it was last
  // positioned: the same values make the same key, so it need not be built again (a list
  // sorted by article meets the same article number posting after posting).
  std::vector<std::shared_ptr<const dbf::ValueSource>> keyFields;
  std::vector<Value> lastKeyFields;
};

namespace {

ValueType typeOf(char t) {
  switch (t) {
    case 'C':
    case 'M':
      return ValueType::kCharacter;
    case 'N':
      return ValueType::kNumeric;
    case 'D':
      return ValueType::kDate;
    case 'L':
      return ValueType::kLogical;
    default:
      return ValueType::kNil;
  }
}

}  // namespace

// Where a table stands for the fields read from it. A lookup that comes back to a record it
// read before does not go there again: its fields keep what they read from that record (a
// customer's name for every posting of the customer), and the table moves only when a field
// of it is read that was not read from that record yet. A list is a picture of the data at the
// time it is printed, so a record read once during a run stands for itself until the run ends.
struct TableRowSource::Cursor {
  dbf::Table* table = nullptr;
  // The record the lookup stands on while the table itself stays where it last went (`away`).
  uint32_t recno = 0;
  bool away = false;
  // The record's row in the fields' memories; kNoRow when its values are not kept (the master
  // and the lists, a key without a record).
  static constexpr uint32_t kNoRow = UINT32_MAX;
  uint32_t row = kNoRow;
  // In sorted order, the master's row among those collected for the sort: its fields give what
  // they kept while collecting, and the table does not go to the record at all.
  uint32_t collected = kNoRow;
  std::unordered_map<uint32_t, uint32_t> rowOf;  // by record number
  uint64_t generation = 0;                       // a new run forgets what the last one read
  dbf::Status failed;                            // a move a field read needed and did not get

  void goThere() {
    if (!away) return;
    away = false;
    if (auto s = table->go(recno); !s.ok() && failed.ok()) failed = s;
  }
  // The table moves by itself (a step or a seek): it stands where it went.
  void moved() {
    away = false;
    row = kNoRow;
    collected = kNoRow;
  }
  void forget() {
    moved();
    rowOf.clear();
    ++generation;
    failed = dbf::Status::OK();
  }
};

// What the master's fields read from each collected row, row by row in as little room as their
// types allow: a year's postings are a million rows, visited out of their collected order, so a
// row's fields share a cache line or two, and a number or a date takes eight bytes, not a Value's
// forty. Texts and logicals keep their Values.
struct TableRowSource::CollectedRows {
  uint32_t width = 0;       // cells a row: numbers' bits, dates' day numbers
  uint32_t otherWidth = 0;  // Values a row
  std::vector<uint64_t> cells;
  std::vector<Value> others;

  void clear() {
    width = otherWidth = 0;
    cells = {};
    others = {};
  }
};

namespace {

// A field of a table as it stands. The value is read once a move of its table: the narrowing
// reads the same fields several times a row (a group number in the selection, the sort key and
// the next lookup's key).
class LiveField : public dbf::ValueSource {
 public:
  LiveField(Table* t, int f, const uint64_t* moves, TableRowSource::Cursor* cursor)
      : t_(t), f_(f), moves_(moves), cursor_(cursor) {}
  Value get() const override { return current(); }
  ValueType type() const override { return typeOf(t_->fields()[f_].type); }
  bool getText(std::string& out) const override {
    const Value& v = current();
    if (!v.isCharacter()) return false;
    out.assign(v.text());
    return true;
  }

  const Value& current() const {
    if (seen_ != *moves_) {
      TableRowSource::Cursor& c = *cursor_;
      if (generation_ != c.generation) {
        kept_.clear();
        have_.clear();
        generation_ = c.generation;
      }
      const uint32_t row = c.row;
      if (c.collected != TableRowSource::Cursor::kNoRow && collectedKind_ != Kept::kNot) {
        fromCollected(c.collected);
      } else if (row != TableRowSource::Cursor::kNoRow && row < have_.size() && have_[row]) {
        value_ = kept_[row];
      } else {
        c.goThere();
        value_ = t_->get(f_);
        if (row != TableRowSource::Cursor::kNoRow) {
          if (row >= have_.size()) {
            have_.resize(row + 1, false);
            kept_.resize(row + 1);
          }
          kept_[row] = value_;
          have_[row] = true;
        }
      }
      seen_ = *moves_;
    }
    return value_;
  }

  Table* table() const { return t_; }
  int index() const { return f_; }

  // Keeps what the field reads from each collected row in `rows`, from the next collect() on;
  // nullptr: keeps nothing.
  void keepIn(TableRowSource::CollectedRows* rows) const {
    collectedKind_ = Kept::kNot;
    rows_ = rows;
    if (rows == nullptr) return;
    switch (type()) {
      case ValueType::kNumeric:
        collectedKind_ = Kept::kNumber;
        cell_ = rows->width++;
        break;
      case ValueType::kDate:
        collectedKind_ = Kept::kDate;
        cell_ = rows->width++;
        break;
      default:
        collectedKind_ = Kept::kOther;
        cell_ = rows->otherWidth++;
    }
  }
  // Adds the field's value to the row being collected.
  void collect() const {
    const Value& v = current();
    switch (collectedKind_) {
      case Kept::kNot:
        break;
      case Kept::kNumber: {
        const double d = v.number();
        uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        rows_->cells.push_back(bits);
        break;
      }
      case Kept::kDate:
        rows_->cells.push_back(static_cast<uint64_t>(static_cast<uint32_t>(v.date().julian())));
        break;
      case Kept::kOther:
        rows_->others.push_back(v);
        break;
    }
  }

 private:
  Table* t_;
  int f_;
  const uint64_t* moves_;
  TableRowSource::Cursor* cursor_;
  mutable Value value_;
  mutable uint64_t seen_ = 0;
  // What the field read from each record its lookup kept (by the cursor's rows).
  mutable std::vector<Value> kept_;
  mutable std::vector<bool> have_;
  mutable uint64_t generation_ = 0;
  // Where the field keeps its values of the collected rows (the cells of a row follow the order
  // in which the fields were kept, and so are pushed).
  enum class Kept : uint8_t { kNot, kNumber, kDate, kOther };
  mutable Kept collectedKind_ = Kept::kNot;
  mutable uint32_t cell_ = 0;
  mutable TableRowSource::CollectedRows* rows_ = nullptr;

  void fromCollected(uint32_t row) const {
    if (collectedKind_ == Kept::kOther) {
      value_ = rows_->others[static_cast<size_t>(row) * rows_->otherWidth + cell_];
      return;
    }
    const uint64_t bits = rows_->cells[static_cast<size_t>(row) * rows_->width + cell_];
    if (collectedKind_ == Kept::kNumber) {
      double d = 0;
      std::memcpy(&d, &bits, sizeof d);
      value_ = d;
    } else {
      value_ = Date::fromJulian(static_cast<int32_t>(bits));
    }
  }
};

// A report variable whose value keeps its type through a run: expressions over it compile for
// that type instead of finding it out at every evaluation.
class TypedVariable : public dbf::ValueSource {
 public:
  TypedVariable(std::shared_ptr<const dbf::ValueSource> v, ValueType t) : v_(std::move(v)), t_(t) {}
  Value get() const override { return v_->get(); }
  ValueType type() const override { return t_; }
  bool getText(std::string& out) const override { return v_->getText(out); }

 private:
  std::shared_ptr<const dbf::ValueSource> v_;
  ValueType t_;
};

// Fields of the open tables as they stand, and the report's variables.
class LiveResolver : public dbf::Resolver {
 public:
  LiveResolver(const std::map<std::string, Table*>& tables, std::map<const Table*, uint64_t>& moves,
               std::map<const Table*, TableRowSource::Cursor>& cursors, const VariableStore& vars,
               const std::string& master)
      : tables_(tables), moves_(moves), cursors_(cursors), vars_(vars), master_(master) {}

  std::shared_ptr<const dbf::ValueSource> resolve(std::string_view alias, std::string_view name) override {
    if (alias.empty()) {
      if (auto v = vars_.source(name)) {
        const ValueType t = v->get().type();
        if (typedVariables && t != ValueType::kNil) return std::make_shared<TypedVariable>(std::move(v), t);
        return v;
      }
      auto it = tables_.find(master_);
      if (it != tables_.end()) return field(it->second, name);
      return nullptr;
    }
    auto it = tables_.find(base::upperAscii(alias));
    return it == tables_.end() ? nullptr : field(it->second, name);
  }

  // Variables take the type of their value as it is now (they keep it until the run is over).
  bool typedVariables = false;

  // One reader a field, whoever reads it (the narrowing, the lookups' keys, the row): a field
  // is decoded once a move of its table, not once for each expression that reads it.
  std::shared_ptr<const LiveField> field(Table* t, int f) {
    auto& shared = fields_[{t, f}];
    if (!shared) shared = std::make_shared<LiveField>(t, f, &moves_[t], &cursors_[t]);
    return shared;
  }
  // Every field of `t` an expression or the row reads.
  std::vector<const LiveField*> fieldsOf(const Table* t) const {
    std::vector<const LiveField*> out;
    for (const auto& [key, f] : fields_) {
      if (key.first == t) out.push_back(f.get());
    }
    return out;
  }

 private:
  std::shared_ptr<const dbf::ValueSource> field(Table* t, std::string_view name) {
    const int f = t->fieldIndex(name);
    return f < 0 ? nullptr : field(t, f);
  }
  std::map<std::pair<const Table*, int>, std::shared_ptr<const LiveField>> fields_;
  const std::map<std::string, Table*>& tables_;
  std::map<const Table*, uint64_t>& moves_;
  std::map<const Table*, TableRowSource::Cursor>& cursors_;
  const VariableStore& vars_;
  std::string master_;
};

// Notes the aliases an expression reads while it is compiled.
class AliasRecorder : public dbf::Resolver {
 public:
  AliasRecorder(dbf::Resolver& inner, std::set<std::string>& seen) : inner_(inner), seen_(seen) {}
  std::shared_ptr<const dbf::ValueSource> resolve(std::string_view alias, std::string_view name) override {
    if (!alias.empty()) seen_.insert(base::upperAscii(alias));
    return inner_.resolve(alias, name);
  }

 private:
  dbf::Resolver& inner_;
  std::set<std::string>& seen_;
};

// Notes the sources an expression reads while it is compiled.
class SourceRecorder : public dbf::Resolver {
 public:
  explicit SourceRecorder(dbf::Resolver& inner) : inner_(inner) {}
  std::shared_ptr<const dbf::ValueSource> resolve(std::string_view alias, std::string_view name) override {
    auto v = inner_.resolve(alias, name);
    sources.push_back(v);
    return v;
  }
  std::vector<std::shared_ptr<const dbf::ValueSource>> sources;

 private:
  dbf::Resolver& inner_;
};

// Keys compare like the index does: text in the German order, numbers and dates by value.
int compareValues(const Value& a, const Value& b) {
  if (a.type() != b.type()) return static_cast<int>(a.type()) - static_cast<int>(b.type());
  switch (a.type()) {
    case ValueType::kCharacter:
      return dbf::collateCompare(dbf::utf8ToCp850(a.text()), dbf::utf8ToCp850(b.text()));
    case ValueType::kNumeric:
      return a.number() < b.number() ? -1 : a.number() > b.number() ? 1 : 0;
    case ValueType::kDate:
      return a.date() < b.date() ? -1 : a.date() > b.date() ? 1 : 0;
    case ValueType::kLogical:
      return static_cast<int>(a.boolean()) - static_cast<int>(b.boolean());
    case ValueType::kNil:
      break;
  }
  return 0;
}

// A key value as the text sought in `t`'s controlling tag: numbers right-aligned in the tag's key
// length (as str(n,w) built it), dates as yyyymmdd.
std::string keyText(const Value& k, const Table& t) {
  if (k.isNumeric()) {
    int width = 10;
    for (const auto& tag : t.tags()) {
      if (tag.name == t.currentTag()) width = tag.keyLength;
    }
    return dbf::dbaseStr(k.number(), width);
  }
  if (k.isDate()) return k.date().dtos();
  return k.text();
}

}  // namespace

TableRowSource::TableRowSource(const DataSpec& data, std::map<std::string, Table*> tables, const VariableStore& vars,
                               std::string fileName, dbf::ExprSettings settings)
    : data_(data), tables_(std::move(tables)), vars_(vars), fileName_(std::move(fileName)), settings_(settings) {
  for (const auto& [alias, t] : tables_) {
    moves_[t] = 1;
    cursors_[t].table = t;
  }
  resolver_ = std::make_unique<LiveResolver>(tables_, moves_, cursors_, vars_, data_.master);
  collected_ = std::make_unique<CollectedRows>();
}

TableRowSource::~TableRowSource() = default;

Status TableRowSource::compile(const std::string& text, int line, Expression* out, dbf::Resolver* via) {
  if (text.empty()) {
    *out = Expression();
    return Status::OK();
  }
  auto r = Expression::compile(text, via != nullptr ? *via : *resolver_, settings_);
  if (!r.ok()) {
    const std::string where = line > 0 ? fileName_ + ":" + std::to_string(line) + ": " : std::string();
    return Status::Syntax(where + text + ": " + r.status().message());
  }
  *out = std::move(r.value());
  return Status::OK();
}

// With the variables typed by their values; an expression that compiles only without (its
// variables hold a value of another kind than it expects) keeps failing as it did, row by row.
Status TableRowSource::compileForRun(const std::string& text, int line, Expression* out) {
  auto& live = static_cast<LiveResolver&>(*resolver_);
  live.typedVariables = true;
  Status s = compile(text, line, out);
  live.typedVariables = false;
  return s.ok() ? s : compile(text, line, out);
}

Status TableRowSource::prepare() {
  levels_.clear();
  lookups_.clear();
  keyReads_.clear();
  if (data_.master.empty()) return Status::OK();
  auto master = tables_.find(data_.master);
  if (master == tables_.end()) {
    return Status::NotFound(fileName_ + ": the master table " + data_.master + " is not open");
  }
  if (!data_.masterOrder.empty()) {
    if (auto s = master->second->selectTag(data_.masterOrder); !s.ok()) return s;
  }
  levels_.push_back(
      Level{master->second, &moves_[master->second], &cursors_[master->second], nullptr, Expression(), false});
  for (const Relation& r : data_.relations) {
    auto it = tables_.find(r.alias);
    if (it == tables_.end()) {
      return Status::NotFound(fileName_ + ":" + std::to_string(r.line) + ": table " + r.alias + " is not open");
    }
    if (!r.order.empty()) {
      if (auto s = it->second->selectTag(r.order); !s.ok()) {
        return Status::NotFound(fileName_ + ":" + std::to_string(r.line) + ": " + s.message());
      }
    }
    if (!it->second->hasIndex() || it->second->currentTag().empty()) {
      return Status::InvalidArgument(fileName_ + ":" + std::to_string(r.line) + ": table " + r.alias +
                                     " has no index order to find its rows by key");
    }
    Expression key;
    SourceRecorder keyReads(*resolver_);
    if (auto s = compile(r.key.text, r.line, &key, &keyReads); !s.ok()) return s;
    for (const auto& v : keyReads.sources) keyReads_.insert(v.get());
    if (r.many) {
      levels_.push_back(Level{it->second, &moves_[it->second], &cursors_[it->second], &r, std::move(key), false});
    } else {
      // Repositioned with the nearest list above it (lists form one chain from the master).
      size_t level = 0;
      std::string parent = r.parent;
      for (size_t guard = 0; guard <= lookups_.size(); ++guard) {
        bool found = false;
        for (size_t i = 1; i < levels_.size(); ++i) {
          if (levels_[i].rel->alias == parent) {
            level = i;
            found = true;
          }
        }
        if (found || parent == data_.master) break;
        for (const Lookup& l : lookups_) {
          if (l.rel->alias == parent) parent = l.rel->parent;
        }
      }
      Lookup l;
      l.table = it->second;
      l.moves = &moves_[it->second];
      l.cursor = &cursors_[it->second];
      l.rel = &r;
      l.key = std::move(key);
      l.level = level;
      const bool fieldsOnly = std::all_of(keyReads.sources.begin(), keyReads.sources.end(), [](const auto& v) {
        return dynamic_cast<const LiveField*>(v.get()) != nullptr;
      });
      if (fieldsOnly) l.keyFields = std::move(keyReads.sources);
      lookups_.push_back(std::move(l));
    }
  }
  if (auto s = compile(data_.select.text, data_.select.line, &select_); !s.ok()) return s;
  // Compiled here too, so that a wrong sort key stops the report from loading like any other.
  if (auto s = compile(data_.sort.text, data_.sort.line, &sort_); !s.ok()) return s;
  if (auto s = compile(data_.seek.text, data_.seek.line, &seek_); !s.ok()) return s;
  return compile(data_.whileCond.text, data_.whileCond.line, &while_);
}

int TableRowSource::bindField(std::string_view alias, std::string_view name) {
  Table* table = nullptr;
  int field = -1;
  if (!alias.empty()) {
    auto it = tables_.find(base::upperAscii(alias));
    if (it == tables_.end()) return -1;
    table = it->second;
    field = table->fieldIndex(name);
  } else {
    // The master first, then the related tables in file order.
    std::vector<Table*> order;
    for (const Level& l : levels_) order.push_back(l.table);
    for (const Lookup& l : lookups_) order.push_back(l.table);
    for (Table* t : order) {
      field = t->fieldIndex(name);
      if (field >= 0) {
        table = t;
        break;
      }
    }
  }
  if (!table || field < 0) return -1;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].table == table && slots_[i].field == field) return static_cast<int>(i);
  }
  slots_.push_back(Slot{table, field, &moves_[table], 0, static_cast<LiveResolver&>(*resolver_).field(table, field)});
  return static_cast<int>(slots_.size()) - 1;
}

// A field reads as its type, blank at end of file: the row's values never change their type.
ValueType TableRowSource::slotType(int slot) const {
  const Slot& s = slots_[static_cast<size_t>(slot)];
  return typeOf(s.table->fields()[static_cast<size_t>(s.field)].type);
}

void TableRowSource::markNarrowingLookups() {
  std::set<std::string> read;
  AliasRecorder recorder(*resolver_, read);
  const std::string whileText = whileText_.empty() ? data_.whileCond.text : whileText_;
  const std::string sortText = sortText_.empty() ? data_.sort.text : sortText_;
  for (const std::string* text : {&data_.select.text, &whileText, &sortText}) {
    if (!text->empty()) (void)Expression::compile(*text, recorder, settings_);
  }
  // A lookup keyed on another lookup needs that one positioned first; parents come first.
  for (Lookup& l : lookups_) l.narrows = read.count(l.rel->alias) > 0;
  for (size_t i = lookups_.size(); i-- > 0;) {
    if (!lookups_[i].narrows) continue;
    for (Lookup& parent : lookups_) {
      if (parent.rel->alias == lookups_[i].rel->parent) parent.narrows = true;
    }
  }
}

Status TableRowSource::replay() {
  if (!useSorted_) return rewind();
  // The sorted order of the last rewind still holds: only the visit starts again.
  started_ = false;
  done_ = false;
  sortedPos_ = 0;
  return Status::OK();
}

namespace {

// The collected indices of sorted (key, index) pairs; the keys' room is given back before the rows
// are copied into that order.
template <class Keyed>
std::vector<uint32_t> orderOf(std::vector<Keyed> keyed) {
  std::vector<uint32_t> order(keyed.size());
  for (size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
  return order;
}

}  // namespace

// Moves the collected rows into `order` (their collected indices in sort order). The visit then
// reads them one after the other: visited in collected order through an index, a million rows
// cost a cache and TLB miss each, one at a time, where this copy overlaps them.
void TableRowSource::putInOrder(const std::vector<uint32_t>& order) {
  CollectedRows& rows = *collected_;
  const size_t n = order.size(), width = rows.width, otherWidth = rows.otherWidth;
  std::vector<uint64_t> cells(n * width);
  std::vector<Value> others;
  others.reserve(n * otherWidth);
  std::vector<uint32_t> recnos(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t from = order[i];
    std::copy_n(rows.cells.begin() + static_cast<ptrdiff_t>(from * width), width,
                cells.begin() + static_cast<ptrdiff_t>(i * width));
    for (size_t k = 0; k < otherWidth; ++k) others.push_back(std::move(rows.others[from * otherWidth + k]));
    recnos[i] = collectedRecnos_[from];
  }
  rows.cells = std::move(cells);
  rows.others = std::move(others);
  collectedRecnos_ = std::move(recnos);
}

Status TableRowSource::rewind() {
  started_ = false;
  done_ = false;
  useSorted_ = false;
  // Whatever the caller changed may have moved the tables.
  for (auto& [t, n] : moves_) ++n;
  for (auto& [t, c] : cursors_) c.forget();
  for (Lookup& l : lookups_) {
    l.positioned = false;
    l.found.clear();
    l.byKey.clear();
    l.byNumber.clear();
  }
  if (levels_.empty()) {
    done_ = true;
    return Status::OK();
  }
  for (const LiveField* f : static_cast<LiveResolver&>(*resolver_).fieldsOf(levels_[0].table)) f->keepIn(nullptr);
  collected_->clear();
  collectedRecnos_ = {};
  // The narrowing runs once a row: compiled now, it knows the variables' types.
  if (auto s = seekText_.empty() ? compileForRun(data_.seek.text, data_.seek.line, &seek_)
                                 : compileForRun(seekText_, 0, &seek_);
      !s.ok()) {
    return s;
  }
  if (auto s = whileText_.empty() ? compileForRun(data_.whileCond.text, data_.whileCond.line, &while_)
                                  : compileForRun(whileText_, 0, &while_);
      !s.ok()) {
    return s;
  }
  if (auto s = compileForRun(data_.select.text, data_.select.line, &select_); !s.ok()) return s;
  const bool fileSort = sortText_.empty() && !data_.sort.empty();
  if ((!sortText_.empty() || fileSort) && !orderChosen_) {
    if (auto s =
            fileSort ? compileForRun(data_.sort.text, data_.sort.line, &sort_) : compileForRun(sortText_, 0, &sort_);
        !s.ok()) {
      return s;
    }
    // Collect the master's rows as narrowed, then visit them by the sort key. A numeric key (a
    // group number) is kept as a plain number: a year's postings are a million rows. Lookups that
    // only the printed rows read wait for the visit.
    markNarrowingLookups();
    collecting_ = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{collecting_};
    // The master's fields that the visit reads (the row's and the lookups' and lists' keys) keep
    // what they read from each collected row, so that the visit in sorted order neither reads
    // the record again nor decodes its fields a second time. Memo texts stay in their file: the
    // visit reads them from the record. Fields only the narrowing reads are not needed then.
    std::set<const dbf::ValueSource*> visited(keyReads_);
    for (const Slot& slot : slots_) visited.insert(slot.reader.get());
    std::vector<const LiveField*> kept;
    for (const LiveField* f : static_cast<LiveResolver&>(*resolver_).fieldsOf(levels_[0].table)) {
      if (visited.count(f) == 0 || f->type() == ValueType::kNil ||
          f->table()->fields()[static_cast<size_t>(f->index())].type == 'M') {
        continue;
      }
      f->keepIn(collected_.get());
      kept.push_back(f);
    }
    // The collecting walk reads a year's postings in date order, which is mostly their order in
    // the file: one read serves the records that follow. A list shows the tables as one run read
    // them anyway, and the table reads each record afresh again once the run is over.
    struct ReadAhead {
      dbf::Table& table;
      ~ReadAhead() { table.setReadAhead(0); }
    } ahead{*levels_[0].table};
    ahead.table.setReadAhead(16 * 1024);
    const auto collect = [&] {
      for (const LiveField* f : kept) f->collect();
      collectedRecnos_.push_back(levels_[0].table->recno());
      return static_cast<uint32_t>(collectedRecnos_.size() - 1);
    };
    Result<bool> r = false;
    if (sort_.resultType() == ValueType::kNumeric) {
      std::vector<std::pair<double, uint32_t>> keyed;
      for (r = stepMaster(true); r.ok() && r.value(); r = stepMaster(false)) {
        keyed.emplace_back(sort_.evaluate().number(), collect());
      }
      if (!r.ok()) return r.status();
      std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      putInOrder(orderOf(std::move(keyed)));
    } else {
      std::vector<std::pair<Value, uint32_t>> keyed;
      for (r = stepMaster(true); r.ok() && r.value(); r = stepMaster(false)) {
        keyed.emplace_back(sort_.evaluate(), collect());
      }
      if (!r.ok()) return r.status();
      std::stable_sort(keyed.begin(), keyed.end(),
                       [](const auto& a, const auto& b) { return compareValues(a.first, b.first) < 0; });
      putInOrder(orderOf(std::move(keyed)));
    }
    sortedPos_ = 0;
    useSorted_ = true;
    done_ = false;
  }
  return Status::OK();
}

// A lookup's table (or the master in sorted order) that had to go to its record for a field and
// could not.
Status TableRowSource::lookupFailure() const {
  if (!levels_.empty() && !levels_[0].cursor->failed.ok()) return levels_[0].cursor->failed;
  for (const Lookup& l : lookups_) {
    if (!l.cursor->failed.ok()) return l.cursor->failed;
  }
  return Status::OK();
}

Status TableRowSource::positionLookups(size_t level) {
  for (Lookup& l : lookups_) {
    if (l.level != level || (collecting_ && !l.narrows)) continue;
    const auto field = [&](size_t i) -> const Value& {
      return static_cast<const LiveField&>(*l.keyFields[i]).current();
    };
    if (l.positioned && !l.keyFields.empty()) {
      bool same = true;
      for (size_t i = 0; i < l.keyFields.size() && same; ++i) same = field(i) == l.lastKeyFields[i];
      if (same) continue;
    }
    const bool byNumber = l.keyFields.size() == 1 && field(0).isNumeric();
    uint32_t index = byNumber ? l.byNumber.find(field(0).number()) : NumberIndex::kNone;
    std::string built;
    if (index == NumberIndex::kNone) {
      built = keyText(l.key.evaluate(), *l.table);
      if (const auto it = l.byKey.find(built); it != l.byKey.end()) index = it->second;
      if (index == NumberIndex::kNone) {
        index = static_cast<uint32_t>(l.found.size());
        l.found.push_back({built, 0, 0});
        l.byKey.emplace(std::move(built), index);
      }
      if (byNumber) l.byNumber.insert(field(0).number(), index);
    }
    l.lastKeyFields.resize(l.keyFields.size());
    for (size_t i = 0; i < l.keyFields.size(); ++i) l.lastKeyFields[i] = field(i);
    Lookup::Found& f = l.found[index];
    if (l.positioned && f.key == l.lastKey) continue;
    l.positioned = false;
    ++*l.moves;
    Cursor& c = *l.cursor;
    if (f.recno != 0) {
      // Its fields remember that record; the table goes there when one of them does not.
      c.recno = f.recno;
      c.row = f.row;
      c.collected = Cursor::kNoRow;
      c.away = c.table->recno() != c.recno;
    } else {
      c.moved();
      if (auto s = l.table->seek(f.key, false); !s.ok()) return s;
      f.recno = l.table->eof() ? 0 : l.table->recno();
      if (f.recno != 0) {
        f.row = c.rowOf.try_emplace(f.recno, static_cast<uint32_t>(c.rowOf.size())).first->second;
        c.row = f.row;
      }
    }
    l.lastKey = f.key;
    l.positioned = true;
  }
  return Status::OK();
}

// The master's next row that passes selection; false at the end of the range.
Result<bool> TableRowSource::stepMaster(bool first) {
  Table* t = levels_[0].table;
  if (done_) return false;
  for (;;) {
    ++*levels_[0].moves;
    levels_[0].cursor->moved();
    Status s;
    if (useSorted_) {
      if (sortedPos_ >= collectedRecnos_.size()) {
        done_ = true;
        return false;
      }
      // The row's fields were kept while collecting: the table goes to the record only for a
      // field that was not (a memo).
      Cursor& c = *levels_[0].cursor;
      c.collected = static_cast<uint32_t>(sortedPos_++);
      c.recno = collectedRecnos_[c.collected];
      c.away = t->recno() != c.recno;
      if (auto ls = positionLookups(0); !ls.ok()) return ls;
      if (auto f = lookupFailure(); !f.ok()) return f;
      return true;
    }
    if (first) {
      first = false;
      if (seek_.valid() && !t->currentTag().empty()) {
        s = t->seek(keyText(seek_.evaluate(), *t), true);
      } else {
        s = t->goTop();
      }
    } else {
      s = t->skip(1);
    }
    if (!s.ok()) return s;
    if (t->eof()) {
      done_ = true;
      return false;
    }
    if (auto ls = positionLookups(0); !ls.ok()) return ls;
    if (while_.valid() && !while_.test()) {
      done_ = true;
      if (auto f = lookupFailure(); !f.ok()) return f;
      return false;
    }
    const bool selected = !select_.valid() || select_.test();
    if (auto f = lookupFailure(); !f.ok()) return f;
    if (selected) return true;
  }
}

Status TableRowSource::stepLevel(size_t i, bool first, bool* ok) {
  Level& l = levels_[i];
  ++*l.moves;
  l.cursor->moved();
  Status s;
  if (first) {
    l.blank = false;
    const std::string key = keyText(l.key.evaluate(), *l.table);
    if (!(s = l.table->setScope(key, key)).ok()) return s;
    s = l.table->goTop();
  } else if (l.blank) {
    *ok = false;
    return Status::OK();
  } else {
    s = l.table->skip(1);
  }
  if (!s.ok()) return s;
  *ok = !l.table->eof();
  if (!*ok && first && l.rel->outer) {
    l.blank = true;  // the table stays at end of file: its fields read blank
    *ok = true;
  }
  if (*ok) return positionLookups(i);
  return Status::OK();
}

Result<bool> TableRowSource::next(std::vector<Value>& row) {
  if (levels_.empty() || (done_ && !started_)) return false;
  const size_t deepest = levels_.size() - 1;
  size_t i = 0;
  bool first = true;
  if (started_) {
    i = deepest;
    first = false;
  }
  started_ = true;
  for (;;) {
    bool ok = false;
    if (i == 0) {
      auto r = stepMaster(first);
      if (!r.ok()) return r.status();
      ok = r.value();
    } else if (auto s = stepLevel(i, first, &ok); !s.ok()) {
      return s;
    }
    if (ok) {
      if (i == deepest) break;
      ++i;
      first = true;
      continue;
    }
    if (i == 0) return false;
    --i;
    first = false;
  }
  // Only the fields of tables that moved are read again.
  values_.resize(slots_.size());
  for (size_t s = 0; s < slots_.size(); ++s) {
    Slot& slot = slots_[s];
    if (slot.seen == *slot.moves) continue;
    values_[s] = static_cast<const LiveField&>(*slot.reader).current();
    slot.seen = *slot.moves;
  }
  if (auto f = lookupFailure(); !f.ok()) return f;
  row = values_;
  return true;
}

}  // namespace zentor::report
