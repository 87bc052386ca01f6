// `DLGUMSATZGRAFIK`, "Umsatzübersicht": the sales of a period as charts, each with its figures
// beside it: by month against the year before (with the running totals), by article group, by
// customer group and the ten largest customers. Net or gross; credit notes lower every figure.
// The four charts print (one page each) and save as PDF, the chart shown also as PNG.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <array>
#include <optional>
#include <string>

#include "base/messages.h"
#include "logic/context.h"
#include "logic/sales_charts.h"
#include "report/rpreport.h"
#include "toolkit/date_edit.h"
#include "toolkit/drop_down_list.h"

namespace zentor::ui::reports {

class DLGUMSATZGRAFIK_FORM : public QDialog {
  Q_OBJECT
 public:
  explicit DLGUMSATZGRAFIK_FORM(QWidget* parent = nullptr);

  toolkit::DropDownList* CMBJAHR;
  toolkit::DateEdit* SLEVONDATUM;
  toolkit::DateEdit* SLEBISDATUM;
  QRadioButton* RDBNETTO;
  QRadioButton* RDBBRUTTO;
  QPushButton* pshAnzeigen;
  QTabWidget* TABGRAFIK;
  // Per chart, in the order of logic::kSalesChartKinds: the chart view and its figures.
  std::array<QWidget*, 4> charts{};
  std::array<QTableWidget*, 4> figures{};
  QPushButton* pshDrucken;
  QPushButton* pshPdf;
  QPushButton* pshPng;
  QPushButton* pshClose;
};

class DLGUMSATZGRAFIK : public DLGUMSATZGRAFIK_FORM {
  Q_OBJECT
 public:
  // `company` is gcFirma for the printed pages; `output` shows the print preview (default: the
  // program's report output).
  DLGUMSATZGRAFIK(const logic::Context& ctx, base::MessageService& messages, std::string company,
                  QWidget* parent = nullptr, report::Output* output = nullptr);

  // The years with a sales table, the last one chosen with its whole year, and its charts.
  void SETUP();
  // Reads the choices and draws the charts anew; false (after an error box) when it cannot.
  bool PSHANZEIGEN();
  void PSHDRUCKEN();
  // Ask for a file name, then save; the save functions do the writing (and tests call them).
  void PSHPDF();
  void PSHPNG();
  bool savePdf(const std::string& path);
  bool savePng(const std::string& path);

  // The figures drawn last; empty before the first successful PSHANZEIGEN.
  const std::optional<logic::SalesOverview>& overview() const { return overview_; }

 private:
  std::string year() const;
  void draw(const logic::SalesOverview& o);
  report::Document document(bool currentOnly) const;

  logic::Context ctx_;
  base::MessageService& messages_;
  std::string company_;
  report::Output* output_;
  std::optional<logic::SalesOverview> overview_;
};

inline constexpr std::string_view kSalesChartWindowTitle = "Umsatzübersicht";

}  // namespace zentor::ui::reports
