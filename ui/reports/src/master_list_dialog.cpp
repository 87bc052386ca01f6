#include "ui/reports/master_list_dialog.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "app/registry.h"
#include "exports/mailing.h"
#include "toolkit/busy_cursor.h"
#include "toolkit/dialog_units.h"
#include "ui/reports/dlg_position.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::reports {

using logic::ListMode;
using logic::ListOption;

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Why the output failed: the substitutes of the labels and the mailing file keep it themselves.
const dbf::Status& failure(const report::RpReport& rpt) {
  if (const auto* range = dynamic_cast<const logic::CustomerRangeReport*>(&rpt)) return range->outputStatus();
  return rpt.lastStatus();
}

QRadioButton* radio(const char* name, const QString& text, QWidget* parent) {
  auto* r = new QRadioButton(text, parent);
  r->setObjectName(QString::fromLatin1(name));
  return r;
}

}  // namespace

MasterListForm::MasterListForm(const MasterListTexts& texts, QWidget* parent) : QDialog(parent) {
  setWindowTitle(texts.caption);
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));
  const QFontMetrics fm(font());

  frame = new QGroupBox(this);
  frame->setObjectName(QStringLiteral("GRP100"));
  RDBGRP = radio("RDBGRP", texts.byGroup, frame);
  RDBTXT = radio("RDBTXT", texts.byName, frame);
  RDBPLZ = texts.byPostcode.isEmpty() ? nullptr : radio("RDBPLZ", texts.byPostcode, frame);
  auto* options = new QVBoxLayout(frame);
  options->addWidget(RDBGRP);
  options->addWidget(RDBTXT);
  if (RDBPLZ) options->addWidget(RDBPLZ);

  txtVon = new QLabel(QStringLiteral("Von"), this);
  txtVon->setObjectName(QStringLiteral("TXT107"));
  txtBis = new QLabel(QStringLiteral("Bis"), this);
  txtBis->setObjectName(QStringLiteral("TXT108"));
  CMBVON = new toolkit::DropDownList(QStringLiteral("CMBVON"), this);
  CMBBIS = new toolkit::DropDownList(QStringLiteral("CMBBIS"), this);
  txtVon->setBuddy(CMBVON);
  txtBis->setBuddy(CMBBIS);
  // Wide enough for a group's number and name, or a name of 25 characters, without cutting.
  for (auto* c : {CMBVON, CMBBIS}) {
    c->setMinimumWidth(toolkit::dialogUnitsX(fm, 150));
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(28);
    c->setMaxVisibleItems(20);
  }

  pshOk = new QPushButton(QStringLiteral("&Start"), this);
  pshOk->setObjectName(QStringLiteral("PSHOK"));
  pshOk->setDefault(true);
  pshCancel = new QPushButton(QStringLiteral("&Abbruch"), this);
  pshCancel->setObjectName(QStringLiteral("PSHCANCEL"));

  auto* ranges = new QVBoxLayout;
  ranges->addWidget(txtVon);
  ranges->addWidget(CMBVON);
  ranges->addSpacing(toolkit::dialogUnitsY(fm, 4));
  ranges->addWidget(txtBis);
  ranges->addWidget(CMBBIS);
  ranges->addStretch();

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(pshOk);
  buttons->addWidget(pshCancel);
  buttons->addStretch();

  auto* top = new QHBoxLayout(this);
  top->addWidget(frame, 0, Qt::AlignTop);
  top->addSpacing(toolkit::dialogUnitsX(fm, 4));
  top->addLayout(ranges, 1);
  top->addSpacing(toolkit::dialogUnitsX(fm, 4));
  top->addLayout(buttons);
  top->setSizeConstraint(QLayout::SetMinimumSize);
}

MasterListDialog::MasterListDialog(logic::ListSubject subject, const MasterListTexts& texts, const logic::Context& ctx,
                                   base::MessageService& messages, std::string companyName, QWidget* parent)
    : MasterListForm(texts, parent),
      subject_(subject),
      ctx_(ctx),
      messages_(messages),
      companyName_(std::move(companyName)),
      errorTitle_(texts.errorTitle) {
  setModal(true);
  const std::vector<std::pair<QRadioButton*, ListOption>> buttons = {
      {RDBGRP, ListOption::kGroup}, {RDBTXT, ListOption::kName}, {RDBPLZ, ListOption::kPostcode}};
  for (const auto& [button, option] : buttons) {
    if (!button) continue;
    connect(button, &QRadioButton::clicked, this, [this, o = option] { BUTTONCLICK(o); });
    button->installEventFilter(this);
  }
  connect(pshOk, &QPushButton::clicked, this, &MasterListDialog::PSHOK);
  connect(pshCancel, &QPushButton::clicked, this, &MasterListDialog::PSHCANCEL);
}

// Receiving the focus selects an option as a click does, so tabbing through the options shows
// each option's entries.
bool MasterListDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    auto* button = qobject_cast<QRadioButton*>(watched);
    if (button && !button->isChecked()) {
      button->setChecked(true);
      BUTTONCLICK(button == RDBGRP ? ListOption::kGroup : button == RDBTXT ? ListOption::kName : ListOption::kPostcode);
    }
  }
  return MasterListForm::eventFilter(watched, event);
}

void MasterListDialog::SETUP(const std::string& mode) {
  mode_ = logic::listModeFromName(mode).value_or(ListMode::kStammdaten);
  if (subject_ == logic::ListSubject::kArticles && mode_ != ListMode::kUmsatz) mode_ = ListMode::kStammdaten;
  logic::Context reading = ctx_;
  if (!reading.pendingEvents) reading.pendingEvents = [] {};
  groups_ = logic::listEntries(reading, subject_, ListOption::kGroup);
  // Selected as the focus would select it, but without waiting for a focus event: a shown dialog
  // may hold the focus on the option already, and a hidden one gets no event.
  RDBGRP->setChecked(true);
  BUTTONCLICK(ListOption::kGroup);
  RDBGRP->setFocus(Qt::OtherFocusReason);
}

void MasterListDialog::BUTTONCLICK(ListOption option) {
  // Name and postcode entries are read again on every click: the records change, the groups
  // hardly ever.
  fill(option == ListOption::kGroup ? groups_ : logic::listEntries(ctx_, subject_, option));
}

void MasterListDialog::fill(const std::vector<logic::ListEntry>& entries) {
  entries_ = entries;
  for (auto* c : {CMBVON, CMBBIS}) {
    c->clear();
    for (size_t i = 0; i < entries_.size(); ++i) {
      // Stored names carry trailing blanks; the list shows them without.
      QString text = qs(entries_[i].text);
      while (text.endsWith(QLatin1Char(' '))) text.chop(1);
      c->addEntry(text, static_cast<int>(i));
    }
    // An article's description is longer than the list is wide: the open list shows it whole.
    QAbstractItemView* view = c->view();
    view->setMinimumWidth(view->sizeHintForColumn(0) + 2 * view->frameWidth() +
                          view->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  }
  CMBVON->setCurrentIndex(entries_.empty() ? -1 : 0);
  CMBBIS->setCurrentIndex(static_cast<int>(entries_.size()) - 1);
}

ListOption MasterListDialog::option() const {
  if (RDBTXT->isChecked()) return ListOption::kName;
  if (RDBPLZ && RDBPLZ->isChecked()) return ListOption::kPostcode;
  return ListOption::kGroup;
}

std::unique_ptr<report::RpReport> MasterListDialog::reportFor(ListMode mode) {
  if (makeReport) return makeReport(mode);
  if (mode == ListMode::kMailing) return std::make_unique<exports::MailingReport>(ctx_);
  if (mode == ListMode::kEtiketten) {
    auto labels = std::make_unique<logic::EtiketteReport>(ctx_);
    labels->askStartPosition = [this] { return askStartPosition ? askStartPosition(this) : DLGPOSITION::ask(this); };
    auto cursor = std::make_shared<std::unique_ptr<toolkit::BusyCursor>>();
    labels->busy = [cursor](bool on) {
      if (on) {
        *cursor = std::make_unique<toolkit::BusyCursor>();
      } else {
        cursor->reset();
      }
    };
    return labels;
  }
  return std::make_unique<report::RpReport>();
}

void MasterListDialog::PSHOK() {
  const int from = CMBVON->currentIndex(), to = CMBBIS->currentIndex();
  if (from < 0 || to < 0 || static_cast<size_t>(from) >= entries_.size() ||
      static_cast<size_t>(to) >= entries_.size()) {
    messages_.error("Noch nicht alle Werte eingegeben", errorTitle_);
    return;
  }
  const logic::ListChoice choice{subject_, mode_, option(), entries_[static_cast<size_t>(from)],
                                 entries_[static_cast<size_t>(to)]};
  const logic::ReportCall call = logic::listReportCall(ctx_, choice, companyName_);
  std::unique_ptr<report::RpReport> rpt = reportFor(mode_);
  const logic::ListOutcome outcome = logic::runListReport(*rpt, this, call, ctx_);
  afterPrint(*rpt, outcome);
}

void MasterListDialog::afterPrint(report::RpReport& rpt, logic::ListOutcome outcome) {
  if (mode_ == ListMode::kMailing) {
    if (outcome == logic::ListOutcome::kShown) {
      messages_.information("Die Datei wurde als MAILING.DAT erstellt", "Mailing", this);
    } else {
      messages_.error("Die Datei MAILING.DAT konnte nicht geschrieben werden.\n" + failure(rpt).message(), "Mailing");
    }
    return;
  }
  if (mode_ == ListMode::kEtiketten) {
    // A temporary table that cannot be made or a preview that fails prints nothing: say so, or
    // the user waits for labels that never come. A cancelled start position says nothing.
    auto& labels = static_cast<logic::EtiketteReport&>(rpt);
    if (labels.outcome() == logic::EtiketteReport::Outcome::kFailed) {
      messages_.error("Die Etiketten konnten nicht gedruckt werden.\n" + failure(rpt).message(), "Etikettendruck");
    }
    return;
  }
  // A report that does not load prints nothing and says nothing; a failed output is the
  // preview's or the printer's own failure and is told.
  if (outcome == logic::ListOutcome::kOutputFailed) {
    messages_.error("Der Bericht konnte nicht ausgegeben werden.\n" + rpt.lastStatus().message(), errorTitle_);
  }
}

void MasterListDialog::PSHCANCEL() { reject(); }

std::string registeredCompanyName(const logic::Context& ctx) {
  const auto loaded = app::CompanyRegistry::load(ctx.env.programDir);
  if (!loaded.ok()) return {};
  const app::CompanyRegistry& r = *loaded.registry;
  if (r.mode() == app::RegistryMode::kSingle) return r.entries().empty() ? std::string() : r.entries().front().cFirma;
  auto slashed = [](std::string d) {
    if (!d.empty() && d.back() != '/') d += '/';
    return d;
  };
  for (const app::CompanyEntry& e : r.entries()) {
    if (slashed(app::companyDataDirectory(ctx.env.programDir, e.nFirma)) == slashed(ctx.env.dataDir)) return e.cFirma;
  }
  return {};
}

}  // namespace zentor::ui::reports
