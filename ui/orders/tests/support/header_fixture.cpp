/*
 * Test support for the order header window. A fixture seeds a company's tables with tax rates,
 * customers, orders and positions, opens the DTAAKO window, and reads back order records and
 * position counts. OrderHeldElsewhere starts a separate process that locks one order record until
 * released, so tests can exercise contention. Free helpers answer modal dialogs from a polling
 * timer and collect list column texts and recorded messages.
 */
#include "support/header_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "data/tables.h"

namespace zentor::ui::orders::header_testing {

using logic::testing::addRecord;

HeaderFixture::HeaderFixture() { zentor::testing::ensureApplication(); }
HeaderFixture::HeaderFixture(dbf::FileSystem& fs) : company(fs) { zentor::testing::ensureApplication(); }

// Gives three rates: 10 active but not default, 16 inactive, and 20 as the active default.
void HeaderFixture::usualCompany() {
  company.ini->WRITESTRING("SONSTIGES", "BtoNto", "Netto");
  addRate(10, false);
  addRate(16, false, false);
  addRate(20, true);
}

void HeaderFixture::addRate(int rate, bool isDefault, bool active) {
  data::DBMWS mws(company.ctx.env);
  addRecord(mws.table(), {{"MWST", rate},
                          {"FIBU", 8400},
                          {"DEFAULT", dbf::Value::logical(isDefault)},
                          {"AKTIV", dbf::Value::logical(active)}});
}

void HeaderFixture::addCustomer(int kndnr, const char* zuname, const Fields& more) {
  data::DBKND knd(company.ctx.env);
  Fields fields = {{"KNDNR", kndnr}, {"ZUNAME", zuname}};
  fields.insert(fields.end(), more.begin(), more.end());
  addRecord(knd.table(), fields);
}

void HeaderFixture::addOrder(int auftrag, const Fields& more) {
  data::DBAKO ako(company.ctx.env);
  Fields fields = {{"AUFTRAG", auftrag}, {"TYP", "R"}, {"MWST", 20}, {"NTOBTO", "N"}};
  // Extra fields are appended after the defaults rather than merged, so a repeated name appears
  // twice in the list.
  fields.insert(fields.end(), more.begin(), more.end());
  addRecord(ako.table(), fields);
}

void HeaderFixture::addPosition(int auftrag, int sort, const Fields& more) {
  data::DBAPO apo(company.ctx.env);
  Fields fields = {{"AUFTRAG", auftrag}, {"SORT", sort}};
  fields.insert(fields.end(), more.begin(), more.end());
  addRecord(apo.table(), fields);
}

std::unique_ptr<DTAAKO> HeaderFixture::open() {
  auto w = std::make_unique<DTAAKO>(company.ctx, messages, nullptr, setup);
  // The exposure result is ignored. POSTINIT runs only after showing, and pending events are then
  // processed so the window has settled before the test inspects it.
  w->show();
  (void)QTest::qWaitForWindowExposed(w.get());
  w->POSTINIT();
  QCoreApplication::processEvents();
  return w;
}

// Returns 0 when the table, the AUFTRAG tag or the seek fails, or no record matches.
uint32_t HeaderFixture::recnoOf(int auftrag) {
  data::DBAKO ako(company.ctx.env);
  if (!ako.ok() || !ako->selectTag("AUFTRAG").ok()) return 0;
  if (!ako->seek(dbf::dbaseStr(auftrag, 8), false).ok() || !ako->found()) return 0;
  return ako->recno();
}

Fields HeaderFixture::order(int auftrag) {
  Fields out;
  data::DBAKO ako(company.ctx.env);
  const uint32_t recno = recnoOf(auftrag);
  // Uses its own handle, positioned by record number; an empty list means not found.
  if (!ako.ok() || recno == 0 || !ako->go(recno).ok()) return out;
  for (const dbf::FieldDef& f : ako->fields()) out.emplace_back(f.name, ako->get(f.name));
  return out;
}

int HeaderFixture::positionsOf(int auftrag) {
  data::DBAPO apo(company.ctx.env);
  if (!apo.ok()) return -1;
  // Deleted records are skipped. -1 on failure keeps an error distinct from zero positions.
  auto n = apo->count([auftrag](const dbf::Table& t) { return !t.deleted() && t.getNumber("AUFTRAG") == auftrag; });
  return n.ok() ? static_cast<int>(*n) : -1;
}

OrderHeldElsewhere::OrderHeldElsewhere(HeaderFixture& f, int auftrag) {
  const uint32_t recno = f.recnoOf(auftrag);
  logic::testing::Company& company = f.company;
  // The child opens the company as a rival and reports 'L' only if it got the lock. It then holds
  // the lock until release_ is signalled.
  pid_ = testkit::spawn([&] {
    logic::testing::Company::Rival rival(company);
    data::DBAKO ako(rival.ctx.env);
    locked_.send(ako.ok() && ako->go(recno).ok() && ako->lock() ? 'L' : 'F');
    release_.wait();
    return 0;
  });
  // Blocks until the child has reported.
  holding_ = locked_.wait() == 'L';
}

OrderHeldElsewhere::~OrderHeldElsewhere() { release(); }

int OrderHeldElsewhere::release() {
  // Later calls return -1 because pid_ is reset, so the destructor's call after an explicit
  // release does nothing.
  if (pid_ < 0) return -1;
  release_.send('x');
  const int status = testkit::join(pid_);
  pid_ = -1;
  return status;
}

void whenDialogOpens(std::function<void(QDialog&)> act) {
  // Polled, since the dialog appears only once the caller's command runs its own event loop.
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Polls every 5 ms for up to 200 ticks, then gives up without calling act.
    if (!dialog && ++*tries < 200) return;
    timer->stop();
    timer->deleteLater();
    if (!dialog) return;
    act(*dialog);
    // Rejects a dialog that act left open, so the caller's event loop can return.
    if (dialog->isVisible()) dialog->reject();
  });
  timer->start(5);
}

void whenCustomerSelectionOpens(std::function<void(DLGKNDAUSWAHL&)> act, bool* opened) {
  if (opened) *opened = false;
  whenDialogOpens([act, opened](QDialog& d) {
    auto* selection = qobject_cast<DLGKNDAUSWAHL*>(&d);
    // The timer has already stopped, so if another dialog appears first, act never runs and
    // *opened stays false.
    if (!selection) return;
    if (opened) *opened = true;
    act(*selection);
  });
}

QStringList columnTexts(const QAbstractItemView& list, int column) {
  QStringList out;
  const QAbstractItemModel* m = list.model();
  for (int row = 0; row < m->rowCount(); ++row) out << m->index(row, column).data().toString().trimmed();
  return out;
}

std::vector<std::string> takeTexts(base::RecordingMessageService& m) {
  std::vector<std::string> out = m.texts();
  // Clearing means the next call returns only messages recorded after this one.
  m.clear();
  return out;
}

}  // namespace zentor::ui::orders::header_testing
