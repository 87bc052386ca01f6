// `TABAPO`, the positions page of the order window: the positions of the one order the window
// stands on, one at a time in the form, filled from articles and text blocks.
//
// The page works on the positions table the order window relates to its order table, so its list
// and commands concern that order only; what it needs of the order it reads through OrderHeader.
// A position with an article number is an article position; one without is a free position when
// it has a quantity or a price (sold like an article, without article statistics), otherwise a
// text position, which carries no quantity, price or discount.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <memory>

#include "base/messages.h"
#include "data/tables.h"
#include "logic/context.h"
#include "toolkit/multi_line_edit.h"
#include "toolkit/single_line_edit.h"
#include "ui/orders/order_parts.h"
#include "ui/orders/order_totals.h"
#include "ui/shell/code_table_form.h"

namespace zentor::ui::orders {

class TABAPO_FORM : public ui::shell::CodeTableForm {
  Q_OBJECT
 public:
  TABAPO_FORM(const logic::Context& ctx, base::MessageService& messages, OrderHeader& header,
              std::unique_ptr<data::DBAPO> table = nullptr, QWidget* parent = nullptr);

  QLabel* TXTAUFTRAG;
  toolkit::SingleLineEdit* SORT;
  toolkit::SingleLineEdit* MENGE;
  QLabel* TXTEINHEIT;
  toolkit::SingleLineEdit* EINHEIT;
  QLabel* TXTVKP;
  toolkit::SingleLineEdit* VKP;
  toolkit::SingleLineEdit* RABATT;
  QLabel* TXTWERT;
  // The value of the position in the form; shown, never typed into and never bound to a field.
  toolkit::SingleLineEdit* WERT;
  QLabel* TXTTXT;
  toolkit::SingleLineEdit* TXT;
  toolkit::MultiLineEdit* ZUSATZ;
  QPushButton* PSHPOSITION;
  OrderTotalsBox* GRPSUMME;  // the order's totals as printed, under the list

 protected:
  // "Artikel/Text": the behaviour class opens the position selection.
  virtual void PSHPOSITION_CLICKED() {}

  logic::Context ctx_;
  OrderHeader& header_;
};

class TABAPO : public TABAPO_FORM, public PositionTaker {
  Q_OBJECT
 public:
  using TABAPO_FORM::TABAPO_FORM;

  void POSTINIT() override;
  // Set by the order window when the page is shown: the caption line ("Auftrag 17 Huber") and the
  // price and value labels and the list's price column for a net or gross order, in `colour`.
  void setOrderHeading(const QString& caption, bool net, const QColor& colour);
  // Whether the order the page stands on has positions (its list is not empty).
  bool hasPositions() const;

  void SETAPOARTIKEL(uint32_t artnr, const QString& einheit, double vkp, double rabatt, const QString& txt,
                     const QString& zusatz) override;
  void SETAPOTEXT(const QString& txtnr, const QString& txt, const QString& zusatz) override;
  // A free position: quantity 1, the company's default unit, the order's discount; the text
  // kept, the price to type.
  void SETAPOFREI() override;

  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHOK() override;
  void PSHCANCEL() override;
  void ENABLEFIELDS() override;
  void DISABLEFIELDS() override;
  void CLEARFIELDS() override;
  // Enables the numeric inputs the position's kind and the order's state allow.
  void SETFIELDS();
  // Opens the position selection over the page.
  void PSHPOSITION_CLICKED() override;

  // The position in the form: its article number (0 for a text or free position) and kind, "A"
  // article, "T" text, "F" free (no article, but a quantity or a price).
  uint32_t nArtNr = 0;
  QString cKz = QStringLiteral("A");

 protected:
  void tableMoved(dbf::Table& t) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Articles may go into an open order or a quotation; a numbered invoice or credit note has
  // been posted and takes texts only.
  bool articlesAllowed();
  // A stored position of a numbered invoice or credit note: posted with its article, quantity,
  // price and discount, which it keeps whatever is chosen or typed; only its texts may change.
  bool keepsPostedValues();
  // WERT from the quantity, price and discount the form holds.
  void showValue();
  // The SORT of the list's last row + 10 (10 for the first position); from 9990 on unchanged.
  int proposedSort() const;
  // The inputs onto the current record, text positions without article, quantity, price, discount.
  dbf::Status putFields();
  // The list shows the positions of the order the relation put the table on.
  void followOrder();
  // The order's totals after a position changed or another order is shown.
  void showTotals();

  bool opened_ = false;
  double shownOrder_ = -1;  // the order the list was last taken for
};

}  // namespace zentor::ui::orders
