#include "ui/shell/code_table_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "base/strings.h"
#include "logic/rules.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::shell {

namespace {

// An edit whose write the disk refused still sits in the record buffer, and the next unlock or
// move would write it once the disk works again, even when the user has cancelled the edit. The
// record as stored (read through a handle of its own; the lock keeps everybody else off it) goes
// back into the buffer, so such a write changes nothing.
void putBackStoredValues(dbf::Table& t) {
  auto stored = dbf::Table::open(t.session(), t.path(), dbf::OpenOptions{true, true});
  if (!stored.ok()) return;
  dbf::Table& s = *stored.value();
  if (s.go(t.recno()).ok() && !s.eof()) {
    for (int i = 0; i < t.fieldCount(); ++i) t.put(i, s.get(i)).ignoreError();
  }
  s.close().ignoreError();  // only read
}

}  // namespace

CodeTableForm::CodeTableForm(base::MessageService& messages, STANDARDSHELLWINDOW* shell,
                             std::unique_ptr<data::DBSTANDARD> table, QWidget* parent)
    : MYDATAWINDOW(messages, shell, parent), db_(std::move(table)) {
  if (db_ && db_->ok()) attachTable(&db_->table());
  setWindowIcon(APPICON());
  setFont(toolkit::layoutFont(10));
  grid_ = new QGridLayout;
}

void CodeTableForm::buildLayout(bool listOnTop, int widthDlu, int heightDlu) {
  QBoxLayout* outer =
      listOnTop ? static_cast<QBoxLayout*>(new QVBoxLayout(this)) : static_cast<QBoxLayout*>(new QHBoxLayout(this));
  if (search_) {
    auto* browse = new QVBoxLayout;
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel_);
    searchRow->addWidget(search_, 1);
    browse->addLayout(searchRow);
    browse->addWidget(list_, 1);
    outer->addLayout(browse, 1);
  } else {
    outer->addWidget(list_, 1);
  }
  auto* side = new QVBoxLayout;
  side->addLayout(grid_);
  side->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(pshOk_);
  buttons->addWidget(pshCancel_);
  side->addLayout(buttons);
  outer->addLayout(side, listOnTop ? 0 : 1);
  sizeDlu_ = QSize(widthDlu, heightDlu);
  fitWindow();
  connectBrowseControls(list_);
  routeKeys();
  // In browse state the inputs show the current record.
  LINKFIELDS();
}

toolkit::SingleLineEdit* CodeTableForm::addEdit(int labelId, const QString& label, int id, const QString& name,
                                                toolkit::SingleLineEdit::Kind kind, int limit, const QString& picture) {
  auto* l = new QLabel(label, this);
  l->setProperty("id", labelId);
  auto* e = new toolkit::SingleLineEdit(name, kind, this);
  e->setProperty("id", id);
  e->setTextLimit(limit);
  if (!picture.isEmpty()) e->setPicture(picture);
  l->setBuddy(e);
  grid_->addWidget(l, row_, 0);
  grid_->addWidget(e, row_++, 1);
  inputs_.push_back(e);
  return e;
}

toolkit::SingleLineEdit* CodeTableForm::makeEdit(int id, const QString& name, toolkit::SingleLineEdit::Kind kind,
                                                 int limit, const QString& picture) {
  auto* e = new toolkit::SingleLineEdit(name, kind, this);
  e->setProperty("id", id);
  e->setTextLimit(limit);
  if (!picture.isEmpty()) e->setPicture(picture);
  return e;
}

void CodeTableForm::addRow(int labelId, const QString& label, const std::vector<std::pair<QWidget*, int>>& controls) {
  auto* l = new QLabel(label, this);
  l->setProperty("id", labelId);
  auto* row = new QHBoxLayout;
  for (auto [w, stretch] : controls) {
    row->addWidget(w, stretch);
    inputs_.push_back(w);
  }
  if (!controls.empty()) l->setBuddy(controls.front().first);
  grid_->addWidget(l, row_, 0);
  grid_->addLayout(row, row_++, 1);
}

toolkit::DropDownList* CodeTableForm::addCombo(int labelId, const QString& label, int id, const QString& name) {
  auto* l = new QLabel(label, this);
  l->setProperty("id", labelId);
  auto* c = new toolkit::DropDownList(name, this);
  c->setProperty("id", id);
  l->setBuddy(c);
  grid_->addWidget(l, row_, 0);
  grid_->addWidget(c, row_++, 1);
  inputs_.push_back(c);
  return c;
}

toolkit::DateEdit* CodeTableForm::addDate(int labelId, const QString& label, int id, const QString& name) {
  auto* l = new QLabel(label, this);
  l->setProperty("id", labelId);
  auto* d = new toolkit::DateEdit(name, this);
  d->setProperty("id", id);
  l->setBuddy(d);
  grid_->addWidget(l, row_, 0);
  grid_->addWidget(d, row_++, 1);
  inputs_.push_back(d);
  return d;
}

toolkit::SingleLineEdit* CodeTableForm::addDisplay(int labelId, const QString& label, int id, const QString& name,
                                                   const QString& picture) {
  auto* l = new QLabel(label, this);
  l->setProperty("id", labelId);
  auto* e = new toolkit::SingleLineEdit(name, toolkit::SingleLineEdit::Kind::kNumber, this);
  e->setProperty("id", id);
  if (!picture.isEmpty()) e->setPicture(picture);
  e->setEnabled(false);
  grid_->addWidget(l, row_, 0);
  grid_->addWidget(e, row_++, 1);
  displays_.push_back(e);
  return e;
}

toolkit::DateEdit* CodeTableForm::addDisplayDate(int labelId, const QString& label, int id, const QString& name) {
  auto* l = new QLabel(label, this);
  l->setProperty("id", labelId);
  auto* d = new toolkit::DateEdit(name, this);
  d->setProperty("id", id);
  d->setEnabled(false);
  grid_->addWidget(l, row_, 0);
  grid_->addWidget(d, row_++, 1);
  displays_.push_back(d);
  return d;
}

void CodeTableForm::beginGroup(int id, const QString& title) {
  group_ = new QGroupBox(title, this);
  group_->setProperty("id", id);
  formGrid_ = grid_;
  formRow_ = row_;
  grid_ = new QGridLayout(group_);
  row_ = 0;
}

void CodeTableForm::endGroup() {
  if (!group_) return;
  grid_ = formGrid_;
  row_ = formRow_;
  grid_->addWidget(group_, row_++, 0, 1, 2);
  group_ = nullptr;
  formGrid_ = nullptr;
}

toolkit::SingleLineEdit* CodeTableForm::addSearch(int labelId, const QString& label, int id, int limit) {
  searchLabel_ = new QLabel(label, this);
  searchLabel_->setProperty("id", labelId);
  search_ = new toolkit::SingleLineEdit(QStringLiteral("SLESUCHE"), toolkit::SingleLineEdit::Kind::kText, this);
  search_->setProperty("id", id);
  search_->setTextLimit(limit);
  searchLabel_->setBuddy(search_);
  browseOnly_.push_back(search_);
  return search_;
}

toolkit::CheckBox* CodeTableForm::addCheck(int id, const QString& name, const QString& text) {
  auto* c = new toolkit::CheckBox(name, text, this);
  c->setProperty("id", id);
  grid_->addWidget(c, row_++, 0, 1, 2);
  inputs_.push_back(c);
  return c;
}

toolkit::MultiLineEdit* CodeTableForm::addMemo(int id, const QString& name, int limit) {
  auto* m = new toolkit::MultiLineEdit(name, this);
  m->setProperty("id", id);
  m->setTextLimit(limit);
  grid_->addWidget(m, row_++, 0, 1, 2);
  inputs_.push_back(m);
  return m;
}

void CodeTableForm::addButtons(int okId, int cancelId, const QString& cancelText) {
  pshOk_ = new QPushButton(QStringLiteral("&Speichern"), this);
  pshOk_->setObjectName(QStringLiteral("PSHOK"));
  pshOk_->setProperty("id", okId);
  pshOk_->setDefault(true);
  pshCancel_ = new QPushButton(cancelText, this);
  pshCancel_->setObjectName(QStringLiteral("PSHCANCEL"));
  pshCancel_->setProperty("id", cancelId);
  connect(pshOk_, &QPushButton::clicked, this, [this] { PSHOK(); });
  connect(pshCancel_, &QPushButton::clicked, this, [this] { PSHCANCEL(); });
}

void CodeTableForm::setList(int id, const QString& name) {
  list_ = new MYDATALISTVIEW(name, this);
  list_->setProperty("id", id);
}

void CodeTableForm::POSTINIT() {
  if (dbf::Table* t = table(); t && !tag_.empty() && !base::equalsIgnoringCase(t->currentTag(), tag_)) {
    // An order that cannot be chosen (a damaged index) leaves the list in record order. An order
    // already chosen is kept as it is, with the scope a window may have narrowed it to.
    t->selectTag(tag_).ignoreError();
  }
  DOINIT();
  for (const toolkit::ListColumn& c : columns_) list_->addColumn(c);
  list_->attachTable(table());
  // The columns now give the list its width; the window grows to show them whole.
  fitWindow();
  list_->setFocus();
  registerWithShell();
}

void CodeTableForm::fitWindow() {
  // The list keeps room for all its columns, so no heading is ever scrolled or cut away.
  if (list_) list_->setMinimumWidth(list_->sizeHint().width());
  if (layout()) layout()->activate();
  // The planned size in the window font's dialog units, never smaller than the layout needs.
  const QSize want =
      toolkit::dialogUnitsToPixels(fontMetrics(), sizeDlu_.width(), sizeDlu_.height()).expandedTo(sizeHint());
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    // The MDI frame around the window keeps its own borders and title bar.
    sub->resize(want + (sub->size() - size()));
  }
  resize(want);
}

void CodeTableForm::PSHCANCEL() {
  MYDATAWINDOW::PSHCANCEL();
  // The input that had the focus is disabled now and the focus would go nowhere.
  if (list_) list_->setFocus();
}

void CodeTableForm::ENABLEFIELDS() {
  for (QWidget* w : inputs_) w->setEnabled(true);
  list_->setEnabled(false);
  for (QWidget* w : browseOnly_) w->setEnabled(false);
  DISABLEMENUITEMS();
  pshOk_->setEnabled(true);
  pshCancel_->setEnabled(true);
  inputs_.front()->setFocus();
}

void CodeTableForm::DISABLEFIELDS() {
  for (QWidget* w : inputs_) w->setEnabled(false);
  list_->setEnabled(true);
  for (QWidget* w : browseOnly_) w->setEnabled(true);
  ENABLEMENUITEMS();
  pshOk_->setEnabled(false);
  pshCancel_->setEnabled(false);
}

void CodeTableForm::LINKFIELDS() {
  for (QWidget* w : inputs_) linkField(w, fieldPositionOf(w));
  for (QWidget* w : displays_) linkField(w, fieldPositionOf(w));
}

void CodeTableForm::UNLINKFIELDS() {
  for (QWidget* w : inputs_) unlinkField(w);
  for (QWidget* w : displays_) unlinkField(w);
}

bool CodeTableForm::refuse(const char* text, QWidget* focus) {
  messages().error(text);
  focus->setFocus();
  return false;
}

bool CodeTableForm::datesValid() {
  for (QWidget* w : inputs_) {
    auto* date = qobject_cast<toolkit::DateEdit*>(w);
    if (!date || !date->isEnabled() || date->hasValidInput()) continue;
    messages().error("Das Datum \"" + date->text().trimmed().toStdString() +
                     "\" gibt es nicht.\nBitte als Tag.Monat.Jahr eingeben, z. B. 28.02.1980, oder das Feld leeren.");
    date->setFocus();
    return false;
  }
  return true;
}

bool CodeTableForm::refuseUnread(const char* table, const base::Status& why, QWidget* focus) {
  messages().error(logic::tableUnreadableText(table) + "\n" + why.toString());
  if (focus) focus->setFocus();
  return false;
}

bool CodeTableForm::positionForSave(QWidget* appendFocus, QWidget* lockFocus) {
  if (!db_ || !db_->ok()) return refuse("Fehler beim Einfügen eines Datensatzes", appendFocus);
  dbf::Table& t = db_->table();
  if (nRecNo == -1) {
    if (!db_->APPENDRECYCLE()) return refuse("Fehler beim Einfügen eines Datensatzes", appendFocus);
    return true;
  }
  if (!t.go(static_cast<uint32_t>(nRecNo)).ok() || !t.lock()) {
    return refuse("Datensatz kann nicht gesperrt werden", lockFocus);
  }
  return true;
}

void CodeTableForm::finishSave(dbf::Status s) {
  dbf::Table& t = db_->table();
  if (s.ok()) s = t.commit();
  if (!s.ok()) {
    // The window stays in edit mode, so the entries can be corrected and saved again or the edit
    // cancelled; nothing is reported as saved that is not. A record appended for a new entry is
    // given back as a deleted one (the next save recycles it) instead of going live half filled.
    if (nRecNo == -1) {
      t.deleteRecord().ignoreError();
      t.commit().ignoreError();
      t.unlock().ignoreError();
    } else {
      putBackStoredValues(t);
    }
    messages().error("Der Datensatz kann nicht gespeichert werden:\n" + s.toString());
    return;
  }
  nRecNo = 0;
  // Held no longer than the write: another station may edit the record right away.
  t.unlock().ignoreError();
  // The list learns of the saved record first: a new one was not listed yet, so the list had no
  // current row, and the focus the disabled inputs hand to it would then make its first row
  // current and move the table there, showing another record than the one just saved.
  list_->refresh();
  DISABLEFIELDS();
  LINKFIELDS();
  // The browse keys (F2, F3, F10) are the list's once the inputs are disabled.
  list_->setFocus();
}

void CodeTableForm::closeTable() {
  if (db_) db_->close().ignoreError();  // every save committed itself
}

}  // namespace zentor::ui::shell
