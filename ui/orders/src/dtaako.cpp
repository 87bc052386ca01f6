#include "ui/orders/dtaako.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::orders {

namespace {

const int kHeaderPage = 0;
const int kPositionsPage = 1;

}  // namespace

DTAAKO_FORM::DTAAKO_FORM(const logic::Context& ctx, base::MessageService& messages,
                         ui::shell::STANDARDSHELLWINDOW* shell, const OrderSetup& setup, QWidget* parent)
    : ui::shell::MYDATAWINDOW(messages, shell, parent), ctx_(ctx), setup_(setup) {
  setObjectName(QStringLiteral("DTAAKO"));
  setWindowTitle(QStringLiteral("Lumo-Zentor: Aufträge"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));
  tabs = new QTabWidget(this);
  tabs->setProperty("id", 100);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(4, 4, 4, 4);
  outer->addWidget(tabs);
}

DTAAKO::DTAAKO(const logic::Context& ctx, base::MessageService& messages, ui::shell::STANDARDSHELLWINDOW* shell,
               const OrderSetup& setup, QWidget* parent)
    : DTAAKO_FORM(ctx, messages, shell, setup, parent) {
  // The moves of the menu and toolbar are the page's, not this window's (which has no table).
  for (int id : {ui::shell::kCmdGoTop, ui::shell::kCmdSkipPrevious, ui::shell::kCmdSkipNext, ui::shell::kCmdGoBottom}) {
    command(id)->disconnect(this);
    connect(command(id), &QAction::triggered, this, [this, id] { forward(id); });
  }
}

DTAAKO::~DTAAKO() { closeTable(); }

void DTAAKO::POSTINIT() {
  OTPTABAKO = new TABAKO(ctx_, messages(), setup_, nullptr, tabs);
  OTPTABAKO->setOrderWindow(this);
  tabs->addTab(OTPTABAKO, QStringLiteral("Aufträge"));
  dbf::Table* orders = OTPTABAKO->table();
  // Positions belong to an order: without the order table there is nothing to relate them to.
  if (orders && orders->isOpen()) {
    OTPTABAPO = new TABAPO(ctx_, messages(), *this, nullptr, tabs);
    tabs->addTab(OTPTABAPO, QStringLiteral("Positionen"));
  }
  // The pages' keys are this window's: the same shortcut twice in one window would fire neither.
  for (ui::shell::MYDATAWINDOW* page :
       {static_cast<ui::shell::MYDATAWINDOW*>(OTPTABAKO), static_cast<ui::shell::MYDATAWINDOW*>(OTPTABAPO)}) {
    if (!page) continue;
    for (QAction* a : page->actions()) page->removeAction(a);
  }
  OTPTABAKO->POSTINIT();
  if (OTPTABAPO) {
    dbf::Table* positions = OTPTABAPO->table();
    if (positions && positions->isOpen()) {
      // Positions in SORT order within their order, narrowed to the order before the page takes
      // its rows: unnarrowed, its list would take the half million positions of all orders.
      if (positions->currentTag() != "AUFTRAG") positions->selectTag("AUFTRAG").ignoreError();
      dbf::Status s = orders->setRelation(*positions, "Str(AUFTRAG,8)");
      if (s.ok()) s = orders->skip(0);
      if (!s.ok()) messages().error("Die Tabelle kann nicht gelesen oder geschrieben werden:\n" + s.toString());
    }
    OTPTABAPO->POSTINIT();
    OTPTABAKO->setPositionsQuery([this] { return OTPTABAPO->hasPositions(); });
  }
  connect(tabs, &QTabWidget::currentChanged, this, [this](int index) { TABSELECT(index); });
  showPage(kHeaderPage);
  fitToPages();
  OTPTABAKO->list()->setFocus();
  registerWithShell();
}

void DTAAKO::fitToPages() {
  if (layout()) layout()->activate();
  const QSize want = sizeHint().expandedTo(minimumSizeHint());
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->resize(want + (sub->size() - size()));
  resize(want);
}

ui::shell::MYDATAWINDOW* DTAAKO::pageShown() const {
  return qobject_cast<ui::shell::MYDATAWINDOW*>(tabs->currentWidget());
}

void DTAAKO::forward(int id) {
  if (ui::shell::MYDATAWINDOW* page = pageShown()) {
    // A page in new or edit state has its own commands disabled, so nothing happens then.
    if (QAction* a = page->command(id); a && a->isEnabled()) a->trigger();
  }
}

void DTAAKO::PSHNEW() { forward(ui::shell::kCmdNew); }

void DTAAKO::PSHEDIT() { forward(ui::shell::kCmdEdit); }

void DTAAKO::PSHDELETE() { forward(ui::shell::kCmdDelete); }

void DTAAKO::PSHCANCEL() {
  if (ui::shell::MYDATAWINDOW* page = pageShown()) page->PSHCANCEL();
}

void DTAAKO::PSHOK() {
  if (ui::shell::MYDATAWINDOW* page = pageShown()) page->PSHOK();
}

void DTAAKO::showPage(int index) {
  switching_ = true;
  tabs->setCurrentIndex(index);
  switching_ = false;
}

void DTAAKO::TABSELECT(int index) {
  if (switching_ || !OTPTABAKO || !OTPTABAPO) return;
  dbf::Table* orders = OTPTABAKO->table();
  if (index == kPositionsPage) {
    if (nRecNo != 0 || !orders || !OTPTABAKO->oneOrderSelected()) return showPage(kHeaderPage);
    // The order stays locked for as long as its positions are shown.
    if (!orders->tryLock().ok()) {
      showPage(kHeaderPage);
      messages().error("Auftrag derzeit gesperrt", "Auftrag bearbeiten");
      return;
    }
    // The relation narrows the positions at every move of the orders, but an order saved as new
    // was appended, not moved to: its positions would still be those of the order shown before.
    if (const dbf::Status s = orders->skip(0); !s.ok()) {
      orders->unlock().ignoreError();
      showPage(kHeaderPage);
      messages().error("Die Tabelle kann nicht gelesen oder geschrieben werden:\n" + s.toString());
      return;
    }
    // Shown afresh: another station may have added positions to the order meanwhile.
    OTPTABAPO->list()->refresh();
    const bool net = QString::fromStdString(orders->getString("NTOBTO")).trimmed() == QLatin1String("N");
    const QString caption = QStringLiteral("Auftrag %1 %2")
                                .arg(static_cast<qlonglong>(orders->getNumber("AUFTRAG")))
                                .arg(QString::fromStdString(orders->getString("ZUNAME")).trimmed());
    OTPTABAPO->setOrderHeading(caption, net, net ? setup_.netColour : setup_.grossColour);
    if (OTPTABAPO->list()) OTPTABAPO->list()->setFocus();
    return;
  }
  // No way back while a position is being entered or changed.
  if (nRecNo != 0) return showPage(kPositionsPage);
  if (orders && orders->isOpen()) orders->unlock().ignoreError();
  // The positions may have changed the order's sums.
  OTPTABAKO->showTotals();
  OTPTABAKO->list()->setFocus();
}

dbf::Table& DTAAKO::orderTable() { return *OTPTABAKO->table(); }

char DTAAKO::articlePriceMode() const { return OTPTABAKO ? OTPTABAKO->_cbToNto : 0; }

void DTAAKO::reportState(int state) {
  nRecNo = state;
  if (state == 0) {
    ENABLEMENUITEMS();
  } else {
    DISABLEMENUITEMS();
  }
}

void DTAAKO::closeTable() {
  // Closing the tables drops every lock of the window, the order's on "Positionen" included.
  if (OTPTABAKO && OTPTABAKO->table()) OTPTABAKO->table()->clearRelations();
  if (OTPTABAPO) OTPTABAPO->QUERYCLOSE();
  if (OTPTABAKO) OTPTABAKO->QUERYCLOSE();
}

}  // namespace zentor::ui::orders
