/*
 * Builds the positions page test scene on a scratch company. The constructors make sure a Qt
 * application exists, and the add helpers write records straight into the order, article, text and
 * position tables through short-lived table objects. open shows the page, waits until it is
 * exposed and active, runs POSTINIT, and then relates the header's order table to the page's
 * positions table so that seeking an order moves the positions along. The selection helpers arm a
 * timer chain that polls for the modal DLGPOSAUSWAHL and runs the test's action on it. positionsOf
 * counts the stored positions of one order independently of the page.
 */
#include "support/positions_fixture.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace zentor::ui::orders::testing {

// Puts the order table on its AUFTRAG tag so that goOrder's eight-wide key seek finds orders; the
// status is dropped here, and a missing tag shows up only when goOrder's assertions fail.
TestHeader::TestHeader(const logic::Context& ctx) : ako(ctx.env) { ako->selectTag("AUFTRAG").ignoreError(); }

// Each constructor calls ensureApplication before any widget exists; `header` is declared after
// `company`, so its order table opens on the company's environment.
PositionsFixture::PositionsFixture() { zentor::testing::ensureApplication(); }
PositionsFixture::PositionsFixture(dbf::FileSystem& fs) : company(fs) { zentor::testing::ensureApplication(); }

void PositionsFixture::addOrder(const Fields& fields) { logic::testing::addRecord(header.ako.table(), fields); }

void PositionsFixture::addArticle(const Fields& fields) {
  data::DBART art(company.ctx.env);
  logic::testing::addRecord(art.table(), fields);
}

void PositionsFixture::addText(const Fields& fields) {
  data::DBTXT txt(company.ctx.env);
  logic::testing::addRecord(txt.table(), fields);
}

void PositionsFixture::addPosition(const Fields& fields) {
  data::DBAPO apo(company.ctx.env);
  logic::testing::addRecord(apo.table(), fields);
}

// The window is shown and made active before POSTINIT, so focus and typed keys reach it as they
// would for a user.
std::unique_ptr<TABAPO> PositionsFixture::open(uint32_t auftrag) {
  auto w = std::make_unique<TABAPO>(company.ctx, messages, header);
  w->show();
  (void)QTest::qWaitForWindowExposed(w.get());
  w->activateWindow();
  (void)QTest::qWaitForWindowActive(w.get());
  w->POSTINIT();
  // The key expression matches the eight-wide key goOrder builds, so a seek on the order table
  // moves the page's positions to that order.
  EXPECT_TRUE(header.ako->setRelation(*w->table(), "Str(AUFTRAG,8)").ok());
  goOrder(auftrag);
  // Lets the page handle the events queued by the seek and the relation before the test looks at
  // it.
  QCoreApplication::processEvents();
  return w;
}

void PositionsFixture::goOrder(uint32_t auftrag) {
  // In a void helper, gtest's ASSERT_TRUE returns only from goOrder; the calling test goes on,
  // with the failure recorded.
  ASSERT_TRUE(header.ako->seek(dbf::dbaseStr(auftrag, 8), false).ok());
  ASSERT_TRUE(header.ako->found()) << auftrag;
}

namespace {

// Each try that finds no visible DLGPOSAUSWAHL as the active modal widget schedules the next one 5
// ms later, so 400 tries wait roughly two seconds before giving up without a failure.
void poll(std::shared_ptr<std::function<void(DLGPOSAUSWAHL&)>> act, int triesLeft) {
  auto* d = qobject_cast<DLGPOSAUSWAHL*>(QApplication::activeModalWidget());
  if (!d || !d->isVisible()) {
    if (triesLeft > 0) QTimer::singleShot(5, [act, triesLeft] { poll(act, triesLeft - 1); });
    return;
  }
  (*act)(*d);
  // A dialog still visible after `act` would block the modal loop, so it is rejected and the test
  // is marked failed.
  if (d->isVisible()) {
    ADD_FAILURE() << "the selection was left open";
    d->reject();
  }
}

}  // namespace

void onSelection(std::function<void(DLGPOSAUSWAHL&)> act) {
  // The action is held by a shared_ptr so that each copied timer lambda in the poll chain refers
  // to the same function object.
  auto shared = std::make_shared<std::function<void(DLGPOSAUSWAHL&)>>(std::move(act));
  // A zero timeout runs the first poll only once an event loop runs, typically the modal loop of
  // the dialog that the caller opens next.
  QTimer::singleShot(0, [shared] { poll(shared, 400); });
}

bool withSelection(const std::function<void()>& opens, std::function<void(DLGPOSAUSWAHL&)> act) {
  bool shown = false;
  // `shown` becomes true only if the poll found the dialog while `opens` was running.
  onSelection([&shown, act = std::move(act)](DLGPOSAUSWAHL& d) {
    shown = true;
    act(d);
  });
  opens();
  return shown;
}

int positionsOf(const logic::Context& ctx, uint32_t auftrag, const std::function<void(dbf::Table&)>& visit) {
  data::DBAPO apo(ctx.env);
  // Returns -1 when the positions table or its AUFTRAG tag cannot be opened, so a count of 0 still
  // means no positions.
  if (!apo.ok() || !apo->selectTag("AUFTRAG").ok()) return -1;
  const std::string key = dbf::dbaseStr(auftrag, 8);
  int n = 0;
  for (dbf::Status s = apo->seek(key, true); s.ok() && !apo->eof(); s = apo->skip(1)) {
    // Stops at the first record of another order. For example, with positions for orders 7 and 8
    // and auftrag 7, the count stops at the first record of order 8; when order 7 has no positions
    // at all, the first record reached belongs to another order and the result is 0.
    if (apo->getNumber("AUFTRAG") != auftrag) break;
    ++n;
    if (visit) visit(apo.table());
  }
  return n;
}

}  // namespace zentor::ui::orders::testing
