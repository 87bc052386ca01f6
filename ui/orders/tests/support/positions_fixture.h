// The positions page on its own: a scratch company, an order table standing in for the order
// window's header side, related to the page's positions table as the order window relates them,
// and helpers that drive the page and its selection dialog through their controls.
#pragma once

#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "data/tables.h"
#include "support/company.h"
#include "support/qt_app.h"
#include "ui/orders/dlgposauswahl.h"
#include "ui/orders/tabapo.h"

namespace zentor::ui::orders::testing {

using Fields = std::vector<std::pair<std::string, dbf::Value>>;

// The order as the positions page reads it: the order table on the order shown, the article
// price mode of the company, and every edit state the page reports.
class TestHeader : public OrderHeader {
 public:
  explicit TestHeader(const logic::Context& ctx);
  dbf::Table& orderTable() override { return ako.table(); }
  char articlePriceMode() const override { return mode; }
  void reportState(int nRecNo) override { states.push_back(nRecNo); }

  data::DBAKO ako;
  char mode = 'N';
  std::vector<int> states;
};

struct PositionsFixture {
  PositionsFixture();
  explicit PositionsFixture(dbf::FileSystem& fs);

  logic::testing::Company company;
  base::RecordingMessageService messages;
  TestHeader header{company.ctx};

  void addOrder(const Fields& fields);
  void addArticle(const Fields& fields);
  void addText(const Fields& fields);
  void addPosition(const Fields& fields);

  // Opens the page, relates the order table to its positions table and puts it on `auftrag`.
  std::unique_ptr<TABAPO> open(uint32_t auftrag);
  // Moves the order table to order `auftrag`; the relation moves the positions along.
  void goOrder(uint32_t auftrag);
};

// Runs `act` on the position selection as soon as it is shown (arm it before the command that
// opens the dialog). A dialog `act` leaves open is cancelled, so no test waits for ever.
void onSelection(std::function<void(DLGPOSAUSWAHL&)> act);
// Runs `act` on a selection opened by `opens` and tells whether a selection was shown at all.
bool withSelection(const std::function<void()>& opens, std::function<void(DLGPOSAUSWAHL&)> act);

using zentor::testing::focusName;
// Key by key, umlauts included.
inline void keys(QWidget* w, const QString& text) { zentor::testing::typeKeys(w, text); }
// Into an edit, as a user does: focus, empty, type.
inline void type(toolkit::SingleLineEdit* e, const QString& text) { zentor::testing::typeInto(e, text); }
// The live positions of `auftrag` in SORT order, read through a fresh table object; each record
// handed to `visit`.
int positionsOf(const logic::Context& ctx, uint32_t auftrag, const std::function<void(dbf::Table&)>& visit = {});

}  // namespace zentor::ui::orders::testing
