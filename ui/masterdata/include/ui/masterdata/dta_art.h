// `DTAART`, the articles: text, group, unit, VAT rate, purchase and sales price, discount and an
// additional text, with the sales statistics that only the order postings change.
//
// The list is sorted by the article text and searched incrementally from `SLESUCHE`. A new
// article takes the next article number, derived from the highest in use while the number-range
// record is locked, so that two stations saving at once cannot store the same number.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "base/messages.h"
#include "data/tables.h"
#include "logic/context.h"
#include "ui/masterdata/dlg_artgrafik.h"
#include "ui/shell/code_table_form.h"

namespace zentor::ui::masterdata {

class DTAART_FORM : public ui::shell::CodeTableForm {
  Q_OBJECT
 public:
  DTAART_FORM(const logic::Context& ctx, base::MessageService& messages, ui::shell::STANDARDSHELLWINDOW* shell,
              std::unique_ptr<data::DBART> table = nullptr, QWidget* parent = nullptr);
  toolkit::SingleLineEdit* SLESUCHE;
  toolkit::SingleLineEdit* TXT;
  toolkit::DropDownList* AGRNR;
  toolkit::SingleLineEdit* EINHEIT;
  toolkit::SingleLineEdit* MWST;
  QLabel* TXTEKP;
  toolkit::SingleLineEdit* EKP;
  QLabel* TXTVKP;
  toolkit::SingleLineEdit* VKP;
  toolkit::SingleLineEdit* RABATT;
  toolkit::MultiLineEdit* ZUSATZ;
  toolkit::SingleLineEdit* VKMENGE;
  toolkit::SingleLineEdit* VKUMSNTO;
  toolkit::DateEdit* ANLDAT;
  toolkit::DateEdit* LBWDAT;
  QPushButton* pshGrafik;  // PSHGRAFIK "Umsatzgrafik...": the article's months as a chart

 protected:
  logic::Context ctx_;

 private:
  // The group list, filled once: every article group, sorted by its text.
  void fillGroups();
};

class DTAART : public DTAART_FORM {
  Q_OBJECT
 public:
  using DTAART_FORM::DTAART_FORM;

  // The two highlight colours of the program: net prices are labelled in the first, gross prices
  // in the second. The application hands in its own; a window opened without them uses black and
  // red.
  void setPriceColours(const QColor& net, const QColor& gross);

  void POSTINIT() override;
  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHOK() override;
  void CLEARFIELDS() override;
  // Opens the article's chart (or brings it forward); it follows the current article.
  void PSHGRAFIK();
  DLGARTGRAFIK* chartWindow() const { return chart_; }

 protected:
  void tableMoved(dbf::Table& t) override;

 private:
  void followArticle();
  void showPriceLabels();
  void alignStatistics();
  // The inputs in their write order onto the current record; the first refused put ends it.
  dbf::Status putFields();
  // State new: number, record and fields under the number-range lock.
  void saveNew();

  std::vector<double> permittedRates_;
  QString defaultUnit_;
  bool netPrices_ = false;
  QColor netColour_ = Qt::black;
  QColor grossColour_ = Qt::red;
  bool opened_ = false;  // POSTINIT has run: the labels show the price mode
  QPointer<DLGARTGRAFIK> chart_;
};

}  // namespace zentor::ui::masterdata
