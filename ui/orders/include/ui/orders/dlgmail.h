// "E-Mail..." of the order window: the order's document to the customer by e-mail
// (exports/mail_document.h). The dialog shows the recipients, subject and text from the company's
// templates and the attachments by name and size; "Senden" numbers a document that has no number
// yet (as the final print does), sends it with a progress bar and can be cancelled while it runs.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <memory>
#include <optional>
#include <string>

#include "base/messages.h"
#include "exports/mail_document.h"
#include "exports/mail_settings.h"
#include "logic/context.h"
#include "mail/smtp.h"
#include "report/pdf_maker.h"
#include "toolkit/multi_line_edit.h"

namespace zentor::ui::orders {

class DLGMAIL : public QDialog {
  Q_OBJECT
 public:
  // `draft` is what draftDocumentMail gave; `transport` and `pdf` send and make the attachments.
  DLGMAIL(QWidget* owner, const logic::Context& ctx, base::MessageService& messages,
          const exports::MailSettings& settings, const exports::DocumentMailRequest& request,
          const exports::DocumentMailDraft& draft, mail::MailTransport& transport, report::PdfMaker& pdf);

  QLineEdit* SLEAN;
  QLineEdit* SLECC;
  QLineEdit* SLEBCC;
  QLineEdit* SLEBETREFF;
  toolkit::MultiLineEdit* MLETEXT;
  QComboBox* CMBFORMAT;
  QListWidget* LSTANHANG;
  QLabel* TXTHINWEIS;
  QProgressBar* PRGSENDEN;
  QPushButton* PSHSENDEN;
  QPushButton* PSHCANCEL;

  // "Senden": sends, says how it went and closes on success. The outcome (tests); nothing when
  // the send could not be started at all.
  std::optional<exports::DocumentMailResult> PSHSENDENCLICK();
  // "Abbrechen": stops a send under way, else closes.
  void PSHCANCELCLICK();
  bool sending() const { return sending_; }

 private:
  std::optional<logic::EInvoiceFormat> format() const;
  void showAttachments();

  logic::Context ctx_;
  base::MessageService& messages_;
  exports::MailSettings settings_;
  exports::DocumentMailRequest request_;
  exports::DocumentMailDraft draft_;
  mail::MailTransport& transport_;
  report::PdfMaker& pdf_;
  bool sending_ = false;
  bool cancel_ = false;
};

// "1,2 KB", "345 Bytes": an attachment's size as the dialog shows it.
QString sizeText(size_t bytes);

}  // namespace zentor::ui::orders
