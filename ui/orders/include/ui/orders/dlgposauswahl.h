// `DLGPOSAUSWAHL`, the modal position selection: an article or a text block, found by typing its
// beginning, handed to the positions page that opened it.
//
// Up and Down move the list while the search field keeps the focus; they are caught inside the
// dialog only, never taken from other programs. Each mode opens its own table for as long as it is
// shown. "&Abbruch" and Esc hand over an empty text, which turns the position in the form into an
// empty text position. "Freie Position" hands over a position with a price but no article (a
// journey, assembly work), for orders that may take articles.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <memory>

#include "data/dbstandard.h"
#include "logic/context.h"
#include "toolkit/radio_group.h"
#include "toolkit/single_line_edit.h"
#include "ui/orders/order_parts.h"
#include "ui/shell/mydatalistview.h"

namespace zentor::ui::orders {

class DLGPOSAUSWAHL_FORM : public QDialog {
  Q_OBJECT
 public:
  explicit DLGPOSAUSWAHL_FORM(QWidget* owner);

  toolkit::RadioGroup* RBGKZ;
  QRadioButton* RDBKZ_A;
  QRadioButton* RDBKZ_T;
  QLabel* TXTSUCHE;
  toolkit::SingleLineEdit* SLESUCHE;
  ui::shell::MYDATALISTVIEW* DLVDATA;
  QPushButton* PSHFREI;  // "&Freie Position": no article, everything typed in
  QPushButton* PSHOK;
  QPushButton* PSHCANCEL;
};

class DLGPOSAUSWAHL : public DLGPOSAUSWAHL_FORM {
  Q_OBJECT
 public:
  DLGPOSAUSWAHL(const logic::Context& ctx, PositionTaker& taker, QWidget* owner);
  ~DLGPOSAUSWAHL() override;

  // Prepares the list for `mode` ("A" articles, "T" text blocks); without articles allowed the
  // mode cannot be switched.
  void SETUP(const QString& mode = QStringLiteral("A"), bool articlesAllowed = true);

  void PSHOK_CLICKED();
  // Hands the owner a free position and ends the dialog (only where articles are allowed).
  void PSHFREI_CLICKED();
  void PSHCANCEL_CLICKED();
  void PSHUP();
  void PSHDOWN();
  void EDITCHANGE(const QString& text);

  // The mode shown and the first letter of the article price mode.
  QString cKz;
  QChar cBtoNto;

  // The table the list shows (articles or text blocks); null while none is open.
  dbf::Table* listTable() const;

  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  void BUTTONCLICK(const QVariant& mode);
  void REGISTERHOTKEYS() { hotKeys_ = true; }
  void UNREGISTERHOTKEYS() { hotKeys_ = false; }
  void CLOSE();
  void closeListTable();

  logic::Context ctx_;
  PositionTaker& taker_;
  std::unique_ptr<data::DBSTANDARD> db_;
  bool articlesAllowed_ = true;
  bool hotKeys_ = false;
  bool switching_ = false;
};

}  // namespace zentor::ui::orders
