// A scratch company for the order window and its header page: customers, VAT rates, orders and
// positions put straight into the tables, a recording message service, and helpers that drive
// the window and the modal customer selection through their real controls.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "dbf/value.h"
#include "support/company.h"
#include "support/qt_app.h"
#include "testkit/rival.h"
#include "ui/orders/dlgkndauswahl.h"
#include "ui/orders/dtaako.h"

namespace zentor::ui::orders::header_testing {

using Fields = std::vector<std::pair<std::string, dbf::Value>>;

struct HeaderFixture {
  HeaderFixture();
  // On `fs` (a file system that injects faults) instead of the real one.
  explicit HeaderFixture(dbf::FileSystem& fs);
  logic::testing::Company company;
  base::RecordingMessageService messages;
  OrderSetup setup;

  // Active VAT rates 10 and 20 (20 the default), net article prices.
  void usualCompany();
  void addRate(int rate, bool isDefault, bool active = true);
  void addCustomer(int kndnr, const char* zuname, const Fields& more = {});
  void addOrder(int auftrag, const Fields& more = {});
  void addPosition(int auftrag, int sort, const Fields& more = {});
  // The order window, shown and opened (POSTINIT).
  std::unique_ptr<DTAAKO> open();
  // Record number of order `auftrag` (0 when there is none).
  uint32_t recnoOf(int auftrag);
  // The fields of order `auftrag`, read through a fresh table object.
  Fields order(int auftrag);
  int positionsOf(int auftrag);
};

// Another station, a forked process, holding the record lock of order `auftrag` until it is
// released (at the latest when this goes).
class OrderHeldElsewhere {
 public:
  OrderHeldElsewhere(HeaderFixture& f, int auftrag);
  ~OrderHeldElsewhere();
  OrderHeldElsewhere(const OrderHeldElsewhere&) = delete;
  OrderHeldElsewhere& operator=(const OrderHeldElsewhere&) = delete;
  // Whether the other station got the lock.
  bool holding() const { return holding_; }
  // Lets go; the other station's exit status (0 when it ran through).
  int release();

 private:
  testkit::Pipe locked_;
  testkit::Pipe release_;
  pid_t pid_ = -1;
  bool holding_ = false;
};

// Runs `act` on the next modal dialog once it is shown (by whatever the caller does next); a
// dialog `act` leaves open is cancelled, so no test hangs in it.
void whenDialogOpens(std::function<void(QDialog&)> act);
// The same for the customer selection; `opened` tells whether it appeared.
void whenCustomerSelectionOpens(std::function<void(DLGKNDAUSWAHL&)> act, bool* opened = nullptr);
using zentor::testing::focusName;
using zentor::testing::typeKeys;
// The list's cell texts of column `column`, top to bottom.
QStringList columnTexts(const QAbstractItemView& list, int column);
// The message texts recorded so far, then forgotten.
std::vector<std::string> takeTexts(base::RecordingMessageService& m);

}  // namespace zentor::ui::orders::header_testing
