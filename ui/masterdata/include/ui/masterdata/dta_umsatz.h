// `DTAUMSATZ`, the sales postings of one customer in one year, shown read-only beside the
// customer window that opened it.
//
// The view keeps no table of its own in the sense of the other data windows: it shows the yearly
// sales table chosen in `CMBJAHR`, narrowed to the customer given by SETUP, and moves within that
// table when the record commands are used. New, edit and delete do not exist here. The article
// texts of the list come from an article table the view keeps open while it lives.
//
// Under the list a chart shows the customer's net revenue by month of the last 24 months (from
// every yearly sales table those months touch), following the customer like the list does.
#pragma once

#include <QLabel>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

#include "base/messages.h"
#include "data/tables.h"
#include "logic/context.h"
#include "logic/sales_charts.h"
#include "toolkit/drop_down_list.h"
#include "ui/shell/mydatawindow.h"

namespace zentor::ui::masterdata {

class DTAUMSATZ_FORM : public ui::shell::MYDATAWINDOW {
  Q_OBJECT
 public:
  DTAUMSATZ_FORM(const logic::Context& ctx, base::MessageService& messages, ui::shell::STANDARDSHELLWINDOW* shell,
                 QWidget* parent = nullptr);
  toolkit::DropDownList* CMBJAHR;
  ui::shell::MYDATALISTVIEW* DLVUMS;
  QLabel* TXTGRAFIK;      // what the chart shows, or why it is empty
  QWidget* GRAFIKUMSATZ;  // the chart view

 protected:
  logic::Context ctx_;
};

class DTAUMSATZ : public DTAUMSATZ_FORM {
  Q_OBJECT
 public:
  DTAUMSATZ(const logic::Context& ctx, base::MessageService& messages, ui::shell::STANDARDSHELLWINDOW* shell,
            QWidget* parent = nullptr);
  ~DTAUMSATZ() override;

  void POSTINIT();
  // Shows the postings of customer `kndnr` in the year shown.
  void SETUP(uint32_t kndnr);
  // Shows the sales table of `year` (four digits; empty: the current year's).
  void SERVEROPEN(const QString& year);
  // The user chose another year: the same customer in that year.
  void LISTBOXSELECT();
  void CLOSE() override;

  uint32_t customer() const { return kndnr_; }
  // The months the chart shows, oldest first (empty when none could be read).
  const std::vector<logic::MonthFigure>& chartMonths() const { return months_; }
  // The sales table shown, or null when none could be opened.
  data::DBUMS* salesTable() const { return ums_.get(); }

  // Without new, edit and delete, their buttons go too (with the separators left alone).
  QList<QAction*> mdiToolBarActions() const override;

 protected:
  void closeTable() override;

 private:
  QString articleText(const dbf::Table& row);
  void fitValueColumns();
  void drawChart();

  std::unique_ptr<data::DBART> art_;
  std::unique_ptr<data::DBUMS> ums_;
  uint32_t kndnr_ = 0;
  std::vector<logic::MonthFigure> months_;
};

}  // namespace zentor::ui::masterdata
