/*
 * Binds input controls to the fields of a dbf::Table and keeps them showing the table's current
 * record. attachTable registers the window as the table's observer, and linkField stores
 * control-to-field pairs in links_. Each observer callback for a move, a changed record or a
 * refresh reruns showRecord, which writes every linked field into its control through
 * setControlValue. The navigation methods only move the table and repaint nothing themselves.
 * controlValue reads a control back into a dbf::Value by its concrete widget class. Links hold
 * only while a table is attached: detaching it or its closing clears them.
 */
#include "toolkit/data_window.h"

#include <algorithm>

#include "toolkit/check_box.h"
#include "toolkit/date_edit.h"
#include "toolkit/drop_down_list.h"
#include "toolkit/multi_line_edit.h"
#include "toolkit/single_line_edit.h"

namespace zentor::toolkit {

DataWindow::DataWindow(QWidget* parent) : QWidget(parent) {}

// Unregisters from the table, so the table no longer holds this window as an observer once it is
// destroyed.
DataWindow::~DataWindow() { detachTable(); }

void DataWindow::attachTable(dbf::Table* table) {
  // Attaching the same table again keeps its links. Any other table, nullptr included, first drops
  // the old table and its links.
  if (table_ == table) return;
  detachTable();
  table_ = table;
  if (table_) table_->addObserver(this);
}

void DataWindow::detachTable() {
  if (!table_) return;
  table_->removeObserver(this);
  table_ = nullptr;
  // Field indexes belong to the old table's layout, so links cannot carry over to another table.
  links_.clear();
}

int DataWindow::fieldPositionOf(const QWidget* control) const {
  if (!table_ || !table_->isOpen() || !control) return -1;
  // The field is found by the control's objectName, and the table's result for that name is passed
  // through unchecked.
  return table_->fieldIndex(control->objectName().toStdString());
}

bool DataWindow::linkField(QWidget* control, int fieldIndex) {
  if (!table_ || !table_->isOpen() || !control) return false;
  // A negative index means the field is looked up by the control's name, and the result must pass
  // the same range check as an explicit index.
  if (fieldIndex < 0) fieldIndex = fieldPositionOf(control);
  if (fieldIndex < 0 || fieldIndex >= table_->fieldCount()) return false;
  // Dropping any earlier link first keeps one link per control, so linking a control to another
  // field replaces its link rather than adding a second one.
  unlinkField(control);
  links_.push_back({control, fieldIndex});
  // The control is filled at once. At end of file it gets an empty Value, which setControlValue
  // turns into blank text, an empty date or no selection.
  setControlValue(control, table_->eof() ? dbf::Value() : table_->get(fieldIndex));
  return true;
}

void DataWindow::unlinkField(QWidget* control) {
  links_.erase(std::remove_if(links_.begin(), links_.end(), [control](const Link& l) { return l.control == control; }),
               links_.end());
}

void DataWindow::unlinkAllFields() { links_.clear(); }

bool DataWindow::isLinked(const QWidget* control) const {
  return std::any_of(links_.begin(), links_.end(), [control](const Link& l) { return l.control == control; });
}

void DataWindow::showRecord() {
  if (!table_ || !table_->isOpen()) return;
  // eof is read once for the whole pass. At end of file every linked control is blanked instead of
  // being read from a record that does not exist.
  const bool atEnd = table_->eof();
  for (const Link& l : links_) {
    if (l.control) setControlValue(l.control, atEnd ? dbf::Value() : table_->get(l.field));
  }
}

dbf::Status DataWindow::goTop() {
  // Without an open table, navigation does nothing and reports success.
  if (!table_ || !table_->isOpen()) return dbf::Status::OK();
  return table_->goTop();
}
dbf::Status DataWindow::goBottom() {
  if (!table_ || !table_->isOpen()) return dbf::Status::OK();
  return table_->goBottom();
}
// Stepping past either end stays on the last (or first) record, as a list's arrow keys do.
dbf::Status DataWindow::skipNext() {
  // At end of file there is no current record to step from, so nothing moves.
  if (!table_ || !table_->isOpen() || table_->eof()) return dbf::Status::OK();
  if (dbf::Status s = table_->skip(1); !s.ok()) return s;
  // For example, on the last record skip(1) sets eof, and goBottom puts the cursor back on that
  // record.
  return table_->eof() ? table_->goBottom() : dbf::Status::OK();
}
dbf::Status DataWindow::skipPrevious() {
  if (!table_ || !table_->isOpen() || table_->eof()) return dbf::Status::OK();
  if (dbf::Status s = table_->skip(-1); !s.ok()) return s;
  // After stepping back, either flag sends the cursor to the first record.
  return (table_->bof() || table_->eof()) ? table_->goTop() : dbf::Status::OK();
}

// Widget classes are tried in order. An unknown class, or a drop-down with nothing selected,
// yields an empty Value.
dbf::Value DataWindow::controlValue(const QWidget* control) {
  if (auto* e = qobject_cast<const SingleLineEdit*>(control)) {
    if (e->kind() == SingleLineEdit::Kind::kNumber) return dbf::Value(e->number());
    return dbf::Value(e->value().toStdString());
  }
  if (auto* m = qobject_cast<const MultiLineEdit*>(control)) return dbf::Value(m->value().toStdString());
  if (auto* c = qobject_cast<const CheckBox*>(control)) return dbf::Value::logical(c->value());
  if (auto* d = qobject_cast<const DateEdit*>(control)) return dbf::Value(d->dateValue());
  if (auto* l = qobject_cast<const DropDownList*>(control)) {
    const QVariant v = l->value();
    if (!v.isValid()) return {};
    if (v.typeId() == QMetaType::QString) return dbf::Value(v.toString().toStdString());
    return dbf::Value(v.toDouble());
  }
  return {};
}

// Values of the wrong type are blanked, not converted: a text edit given a number shows empty
// text, and a number edit given text shows 0.
void DataWindow::setControlValue(QWidget* control, const dbf::Value& v) {
  if (auto* e = qobject_cast<SingleLineEdit*>(control)) {
    if (v.isNil()) {
      e->setValue(QString());
    } else if (e->kind() == SingleLineEdit::Kind::kNumber) {
      e->setNumber(v.isNumeric() ? v.number() : 0.0);
    } else {
      e->setValue(QString::fromStdString(v.isCharacter() ? v.text() : std::string()));
    }
  } else if (auto* m = qobject_cast<MultiLineEdit*>(control)) {
    m->setValue(QString::fromStdString(v.isCharacter() ? v.text() : std::string()));
  } else if (auto* c = qobject_cast<CheckBox*>(control)) {
    c->setValue(v.boolean());
  } else if (auto* d = qobject_cast<DateEdit*>(control)) {
    d->setDateValue(v.isDate() ? v.date() : dbf::Date());
  } else if (auto* l = qobject_cast<DropDownList*>(control)) {
    // Lines stand for whole numbers (group numbers) or codes; a value no line has selects none.
    if (v.isNumeric()) {
      // The value is truncated to int so that a numeric field holding 3.0 matches a line whose
      // value is the integer 3.
      l->setValue(QVariant(static_cast<int>(v.number())));
    } else if (v.isCharacter()) {
      // The value is trimmed because fixed-width character fields arrive padded with blanks, and
      // the padding would match no line.
      l->setValue(QString::fromStdString(v.text()).trimmed());
    } else {
      l->setCurrentIndex(-1);
    }
  }
}

// All three table events lead to the same full refill of the linked controls.
void DataWindow::tableMoved(dbf::Table&) { showRecord(); }
void DataWindow::recordChanged(dbf::Table&) { showRecord(); }
void DataWindow::tableRefreshed(dbf::Table&) { showRecord(); }
void DataWindow::tableClosing(dbf::Table& t) {
  // Only the attached table matters. Its links are dropped because its field indexes end with it.
  if (&t == table_) {
    t.removeObserver(this);
    table_ = nullptr;
    links_.clear();
  }
}

}  // namespace zentor::toolkit
