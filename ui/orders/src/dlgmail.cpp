/*
 * Shows a dialog that sends one document by e-mail. The constructor fills the fields from the
 * draft, offers a choice between PDF only and an e-invoice format, and lists the attachments for
 * that choice. Senden builds the send options from the fields, reads the mail server password and
 * calls exports::sendDocumentMail. While that call runs, a progress callback moves the bar,
 * processes events and reads cancel_, which Abbrechen sets. The outcome decides the rest: the
 * dialog closes after a sent mail, shows the problems of a refused one, or keeps a new document
 * number after a failure.
 */
#include "ui/orders/dlgmail.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "base/format.h"
#include "toolkit/dialog_units.h"
#include "ui/orders/dlgerechnung.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::orders {

using logic::EInvoiceFormat;

namespace {

// The combo box depends on this order: item 0 is "Nur PDF" and item i+1 is kFormats[i]. Reordering
// the array changes both the preselection in the constructor and what format() returns.
constexpr EInvoiceFormat kFormats[] = {EInvoiceFormat::kXRechnungCii, EInvoiceFormat::kXRechnungUbl,
                                       EInvoiceFormat::kZugferd, EInvoiceFormat::kEbInterface};
constexpr const char* kTitle = "E-Mail senden";

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Below 1024 the count is shown as bytes, for example 1000 gives "1000 Bytes". From 1024 up it is
// shown in KB with one decimal: 1536 / 1024 = 1.5 KB.
QString sizeText(size_t bytes) {
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" Bytes");
  return QString::fromStdString(base::formatNumber(static_cast<double>(bytes) / 1024.0, 1, true)) +
         QStringLiteral(" KB");
}

DLGMAIL::DLGMAIL(QWidget* owner, const logic::Context& ctx, base::MessageService& messages,
                 const exports::MailSettings& settings, const exports::DocumentMailRequest& request,
                 const exports::DocumentMailDraft& draft, mail::MailTransport& transport, report::PdfMaker& pdf)
    : QDialog(owner),
      ctx_(ctx),
      messages_(messages),
      settings_(settings),
      request_(request),
      draft_(draft),
      transport_(transport),
      pdf_(pdf) {
  setObjectName(QStringLiteral("DLGMAIL"));
  const std::string kind = exports::kindName(draft.kind);
  // The number is added only when it is nonzero, so an unnumbered document shows only its kind in
  // the title.
  setWindowTitle(q("Lumo-Zentor: " + kind + (draft.number ? " " + std::to_string(draft.number) : std::string()) +
                   " per E-Mail senden"));
  setWindowIcon(ui::shell::APPICON());
  // The average character width sets the minimum width of the recipient field to about 60
  // characters.
  const int cw = toolkit::averageCharWidth(fontMetrics());

  auto edit = [this](const char* name, const std::string& value) {
    auto* e = new QLineEdit(q(value), this);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  SLEAN = edit("SLEAN", draft.to);
  SLEAN->setPlaceholderText(QStringLiteral("name@firma.de, weitere durch Komma getrennt"));
  SLECC = edit("SLECC", draft.cc);
  SLEBCC = edit("SLEBCC", draft.bcc);
  SLEBETREFF = edit("SLEBETREFF", draft.subject);
  SLEAN->setMinimumWidth(cw * 60);
  MLETEXT = new toolkit::MultiLineEdit(QStringLiteral("MLETEXT"), this);
  MLETEXT->setValue(q(draft.text));
  MLETEXT->setMinimumHeight(fontMetrics().lineSpacing() * 10);
  CMBFORMAT = new QComboBox(this);
  CMBFORMAT->setObjectName(QStringLiteral("CMBFORMAT"));
  CMBFORMAT->addItem(QStringLiteral("Nur PDF"));
  for (EInvoiceFormat f : kFormats) CMBFORMAT->addItem(formatCaption(f));
  // A draft format that is not in kFormats leaves the combo box on item 0, "Nur PDF".
  if (draft.format) {
    for (size_t i = 0; i < std::size(kFormats); ++i)
      if (kFormats[i] == *draft.format) CMBFORMAT->setCurrentIndex(static_cast<int>(i) + 1);
  }
  // Quotations and delivery notes are no e-invoices.
  CMBFORMAT->setEnabled(draft.kind == "R" || draft.kind == "G");
  LSTANHANG = new QListWidget(this);
  LSTANHANG->setObjectName(QStringLiteral("LSTANHANG"));
  // The height fits three text lines plus the frame and a few pixels, so longer lists scroll.
  LSTANHANG->setMaximumHeight(fontMetrics().lineSpacing() * 3 + 2 * LSTANHANG->frameWidth() + 6);
  LSTANHANG->setSelectionMode(QAbstractItemView::NoSelection);
  TXTHINWEIS = new QLabel(this);
  TXTHINWEIS->setObjectName(QStringLiteral("TXTHINWEIS"));
  TXTHINWEIS->setWordWrap(true);
  PRGSENDEN = new QProgressBar(this);
  PRGSENDEN->setObjectName(QStringLiteral("PRGSENDEN"));
  PRGSENDEN->setRange(0, 100);
  PRGSENDEN->setValue(0);
  PRGSENDEN->setTextVisible(false);
  PSHSENDEN = new QPushButton(QStringLiteral("&Senden"), this);
  PSHSENDEN->setObjectName(QStringLiteral("PSHSENDEN"));
  PSHSENDEN->setDefault(true);
  PSHCANCEL = new QPushButton(QStringLiteral("&Abbrechen"), this);
  PSHCANCEL->setObjectName(QStringLiteral("PSHCANCEL"));
  PSHCANCEL->setAutoDefault(false);

  // What the user must know before sending.
  std::string hint;
  // Number 0 means the document has no number yet. Only the kinds "R" and "G" are booked as well.
  if (draft.number == 0) {
    const bool posted = draft.kind == "R" || draft.kind == "G";
    hint = "Der Beleg hat noch keine Nummer: Beim Senden wird er endgültig nummeriert" +
           std::string(posted ? " und gebucht" : "") + ", wie beim endgültigen Druck.";
  }
  // The log is scanned from its end, so only the last kSent entry found is reported.
  for (auto it = draft.log.rbegin(); it != draft.log.rend(); ++it) {
    if (it->status == logic::MailStatus::kSent) {
      hint += (hint.empty() ? "" : "\n") + logic::sentNote(*it) + ".";
      break;
    }
  }
  // Each problem goes on its own line, and any problem turns the whole hint red.
  for (const std::string& p : draft.problems) hint += (hint.empty() ? "" : "\n") + p;
  TXTHINWEIS->setText(q(hint));
  TXTHINWEIS->setVisible(!hint.empty());
  if (!draft.problems.empty()) TXTHINWEIS->setStyleSheet(QStringLiteral("color: #b00000"));

  auto label = [this](const char* text, QWidget* buddy) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setBuddy(buddy);
    return l;
  };
  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(label("&An:", SLEAN), row, 0);
  grid->addWidget(SLEAN, row++, 1);
  grid->addWidget(label("&Cc:", SLECC), row, 0);
  grid->addWidget(SLECC, row++, 1);
  grid->addWidget(label("&Bcc:", SLEBCC), row, 0);
  grid->addWidget(SLEBCC, row++, 1);
  grid->addWidget(label("Be&treff:", SLEBETREFF), row, 0);
  grid->addWidget(SLEBETREFF, row++, 1);
  grid->addWidget(label("&Text:", MLETEXT), row, 0, Qt::AlignTop);
  grid->addWidget(MLETEXT, row++, 1);
  grid->addWidget(label("&E-Rechnung:", CMBFORMAT), row, 0);
  grid->addWidget(CMBFORMAT, row++, 1, Qt::AlignLeft);
  grid->addWidget(label("Anhänge:", LSTANHANG), row, 0, Qt::AlignTop);
  grid->addWidget(LSTANHANG, row++, 1);
  grid->setColumnStretch(1, 1);
  // Row 4 is the message text (rows 0 to 3 hold the address fields), so the text field takes the
  // extra height.
  grid->setRowStretch(4, 1);
  auto* buttons = new QHBoxLayout;
  // The bar shows only while a message goes out: empty, it looked like a field to type in.
  PRGSENDEN->hide();
  buttons->addStretch(1);
  // The stretch factor of 100 against 1 lets the bar take nearly all free width while it is
  // visible.
  buttons->addWidget(PRGSENDEN, 100);
  buttons->addWidget(PSHSENDEN);
  buttons->addWidget(PSHCANCEL);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid, 1);
  outer->addWidget(TXTHINWEIS);
  outer->addLayout(buttons);

  // The list is filled once now and again on every change of format, because the attachments
  // depend on the format.
  showAttachments();
  connect(CMBFORMAT, &QComboBox::currentIndexChanged, this, [this] { showAttachments(); });
  connect(PSHSENDEN, &QPushButton::clicked, this, [this] { PSHSENDENCLICK(); });
  connect(PSHCANCEL, &QPushButton::clicked, this, [this] { PSHCANCELCLICK(); });
}

// Returns nullopt for item 0 (PDF only) and for any index outside the table, including -1 when no
// item is current.
std::optional<EInvoiceFormat> DLGMAIL::format() const {
  const int i = CMBFORMAT->currentIndex();
  if (i <= 0 || i > static_cast<int>(std::size(kFormats))) return std::nullopt;
  return kFormats[i - 1];
}

// If the chosen format matches the draft's and the draft carries prepared attachments, those are
// listed with their real sizes. Otherwise only the names from exports::attachmentNames are listed,
// marked as created at send time. Example: the draft has XRechnungUbl and the user picks ZUGFeRD,
// so only names are shown.
void DLGMAIL::showAttachments() {
  LSTANHANG->clear();
  // Two empty optionals compare equal, so choosing PDF only against a PDF-only draft counts as the
  // drafted choice.
  const bool asDrafted = format() == draft_.format && !draft_.attachments.empty();
  if (asDrafted) {
    for (const exports::MailAttachment& a : draft_.attachments)
      LSTANHANG->addItem(q(a.fileName) + QStringLiteral("  (") + sizeText(a.bytes.size()) + QStringLiteral(")"));
    return;
  }
  for (const std::string& name : exports::attachmentNames(draft_.kind, draft_.number, format()))
    LSTANHANG->addItem(q(name) + QStringLiteral("  (wird beim Senden erstellt)"));
}

std::optional<exports::DocumentMailResult> DLGMAIL::PSHSENDENCLICK() {
  // The progress callback processes events, so clicks can arrive during a send. A send that is
  // already running makes this return at once.
  if (sending_) return std::nullopt;
  exports::DocumentMailOptions o;
  o.to = SLEAN->text().toStdString();
  o.cc = SLECC->text().toStdString();
  o.bcc = SLEBCC->text().toStdString();
  o.subject = SLEBETREFF->text().toStdString();
  o.text = MLETEXT->value().toStdString();
  o.format = format();
  o.transport = &transport_;
  // The drafted number and attachments are reused only while the format is unchanged. Otherwise
  // the send creates them.
  if (format() == draft_.format) {
    o.draftNumber = draft_.number;
    o.draftAttachments = draft_.attachments;
  }
  // The password is read before any widget is disabled, so if it fails the dialog stays as it was.
  auto password = exports::mailPassword(ctx_.env.dataDir, settings_);
  if (!password.ok()) {
    messages_.error("Das Kennwort für den Mail-Server kann nicht gelesen werden:\n" + password.status().toString(),
                    kTitle, this);
    return std::nullopt;
  }
  o.password = password.value();
  // The callback turns bytes into percent, for example 3000 of 12000 gives 25. A total of 0 gives
  // 0 instead of dividing by zero. It returns false once Abbrechen has set cancel_.
  o.progress = [this](size_t sent, size_t total) {
    PRGSENDEN->setValue(total == 0 ? 0 : static_cast<int>(sent * 100 / total));
    QApplication::processEvents();
    return !cancel_;
  };

  sending_ = true;
  // A cancel left over from an earlier send must not stop this one.
  cancel_ = false;
  // PSHCANCEL stays enabled, because it is the only way to set cancel_ during the send.
  for (QWidget* w : std::initializer_list<QWidget*>{SLEAN, SLECC, SLEBCC, SLEBETREFF, MLETEXT, CMBFORMAT, PSHSENDEN})
    w->setEnabled(false);
  PRGSENDEN->setValue(0);
  PRGSENDEN->show();
  auto r = exports::sendDocumentMail(ctx_, settings_, request_, o, pdf_);
  sending_ = false;
  // The bar stays visible only after a successful send and is hidden after any failure.
  PRGSENDEN->setVisible(r.ok() && r.value().outcome == exports::DocumentMailResult::Outcome::kSent);
  for (QWidget* w : std::initializer_list<QWidget*>{SLEAN, SLECC, SLEBCC, SLEBETREFF, MLETEXT, PSHSENDEN})
    w->setEnabled(true);
  // The combo box is re-enabled by the kind rule, not unconditionally like the other widgets.
  CMBFORMAT->setEnabled(draft_.kind == "R" || draft_.kind == "G");
  if (!r.ok()) {
    messages_.error("Die E-Mail kann nicht gesendet werden:\n" + r.status().toString(), kTitle, this);
    return std::nullopt;
  }
  using Outcome = exports::DocumentMailResult::Outcome;
  const exports::DocumentMailResult& res = r.value();
  switch (res.outcome) {
    case Outcome::kSent: {
      PRGSENDEN->setValue(100);
      std::string to;
      for (const std::string& a : res.recipients) to += (to.empty() ? "" : ", ") + a;
      std::string text =
          exports::kindName(res.kind) + " " + std::to_string(res.number) + " wurde an " + to + " gesendet.";
      if (!res.warning.empty()) text += "\n\n" + res.warning;
      messages_.information(text, kTitle, this);
      // Only a sent mail closes the dialog. Every other outcome leaves it open for another try.
      accept();
      break;
    }
    // A refused send lists each problem on its own line, and the fields stay as typed so they can
    // be corrected.
    case Outcome::kRefused: {
      std::string text;
      for (const std::string& p : res.problems) text += (text.empty() ? "" : "\n") + p;
      messages_.error(text, kTitle, this);
      break;
    }
    case Outcome::kFailed:
    case Outcome::kWritten: {
      PRGSENDEN->setValue(0);
      std::string text = res.message;
      if (res.number != 0)
        text += "\n\nDer Beleg behält seine Nummer " + std::to_string(res.number) + " und kann erneut gesendet werden.";
      messages_.error(text, kTitle, this);
      // The document may have its number now: what the dialog shows follows.
      if (res.number != 0 && draft_.number == 0) {
        draft_.number = res.number;
        showAttachments();
      }
      break;
    }
  }
  // Every outcome from sendDocumentMail is returned. nullopt means a running send, an unreadable
  // password or an error status.
  return res;
}

// During a send this only sets cancel_, which the progress callback reports on its next call.
// Otherwise the dialog is rejected.
void DLGMAIL::PSHCANCELCLICK() {
  if (sending_) {
    cancel_ = true;
    return;
  }
  reject();
}

}  // namespace zentor::ui::orders
