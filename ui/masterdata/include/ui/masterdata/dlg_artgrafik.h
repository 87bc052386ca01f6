// `DLGARTGRAFIK`, "Artikelumsatz": one article's net revenue (bars) and quantity (line) by month
// of the last 24 months, with the figures beside the chart. Opened from the article window, it
// follows the article chosen there until it is closed.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QTableWidget>
#include <cstdint>
#include <string>

#include "logic/context.h"

namespace zentor::ui::masterdata {

class DLGARTGRAFIK_FORM : public QDialog {
  Q_OBJECT
 public:
  explicit DLGARTGRAFIK_FORM(QWidget* parent = nullptr);
  QLabel* TXTARTIKEL;  // number and text of the article shown
  QWidget* GRAFIK;     // the chart view
  QTableWidget* TBLZAHLEN;
};

class DLGARTGRAFIK : public DLGARTGRAFIK_FORM {
  Q_OBJECT
 public:
  DLGARTGRAFIK(const logic::Context& ctx, QWidget* parent = nullptr);
  // Shows article `artnr` (0: none) named `text`. A sales table that cannot be read leaves the
  // chart empty and says so in place of the article's name; no box, since the window follows
  // every move in the article list.
  void SETUP(uint32_t artnr, const std::string& text);
  uint32_t article() const { return artnr_; }

 private:
  logic::Context ctx_;
  uint32_t artnr_ = 0;
};

}  // namespace zentor::ui::masterdata
