// `DTAFDT`, the company data: the letterhead texts of the documents (page "Beleg"), the
// defaults of new customers and articles, the yearly order numbering and gross or net prices
// (page "Sonstiges"), the seller's data of the e-invoices and the GiroCode (page
// "E-Rechnung", whose keys are those of logic/einvoice_data.h), the tax adviser's values and the
// dunning levels (page "Mahnwesen", logic/dunning.h).
//
// The values live in the company's settings file, not in a table. Loading and saving know no
// single key: every page carries its section in its "description" property (the section is that
// text upper-cased) and every value control its key in its own; a control without one is not
// stored. Keys the window has no control for are neither shown nor touched.
//
// A value may hold line breaks, which a settings line cannot: each CR LF is kept in the file as
// the one character 0xFF ("ÿ" at the settings file's UTF-8 interface) and turned back on loading.
//
// The window is a modal dialog of the shell; it is not a data window and does not register with
// the shell.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/messages.h"
#include "exports/mail_settings.h"
#include "logic/context.h"
#include "logic/tax_adviser.h"
#include "mail/smtp.h"
#include "os/printers.h"
#include "toolkit/check_box.h"
#include "toolkit/drop_down_list.h"
#include "toolkit/multi_line_edit.h"
#include "toolkit/radio_group.h"
#include "toolkit/single_line_edit.h"

namespace zentor::ui::masterdata {

// The property naming a page's section and a control's key.
inline constexpr const char* kDescriptionProperty = "description";

// Page "Beleg": the texts printed on order documents.
class TABBE : public QWidget {
  Q_OBJECT
 public:
  explicit TABBE(QWidget* parent = nullptr);
  toolkit::SingleLineEdit* SLEWERBETEXT1;
  toolkit::SingleLineEdit* SLEWERBETEXT2;
  toolkit::SingleLineEdit* SLEADRESSE;
  toolkit::SingleLineEdit* SLEBANK1;
  toolkit::SingleLineEdit* SLEBANK2;
  toolkit::SingleLineEdit* SLEGERICHT;
  toolkit::SingleLineEdit* SLEANGEBOTSTEXT;
  toolkit::SingleLineEdit* SLEGRUSSFORMEL;
  toolkit::SingleLineEdit* SLEUNTERSCHRIFT;
};

// Page "Sonstiges": defaults of new customers and articles, the numbering and the price basis.
class TABSO : public QWidget {
  Q_OBJECT
 public:
  explicit TABSO(QWidget* parent = nullptr);
  // Fills the customer groups, proposes net prices and locks the numbering switch once an order
  // number has been issued. Runs before the values are loaded.
  void POSTINIT(const logic::Context& ctx);

  toolkit::SingleLineEdit* SLEZIEL;
  toolkit::SingleLineEdit* SLEEINHEIT;
  toolkit::DropDownList* CMBKGRNR;
  toolkit::CheckBox* CHKJAHR;
  toolkit::RadioGroup* RBGPREISE;
  QRadioButton* RDBBRUTTO;
  QRadioButton* RDBNETTO;
};

// Page "E-Rechnung": what an e-invoice says of the seller beyond the letterhead; the IBAN is
// also the GiroCode's.
class TABER : public QWidget {
  Q_OBJECT
 public:
  explicit TABER(QWidget* parent = nullptr);
  toolkit::SingleLineEdit* SLESTRASSE;
  toolkit::SingleLineEdit* SLEPLZ;
  toolkit::SingleLineEdit* SLEORT;
  toolkit::SingleLineEdit* SLELAND;
  toolkit::SingleLineEdit* SLEUSTIDNR;
  toolkit::SingleLineEdit* SLESTEUERNUMMER;
  toolkit::SingleLineEdit* SLEIBAN;
  toolkit::SingleLineEdit* SLEBIC;
  toolkit::SingleLineEdit* SLEBANK;
  toolkit::SingleLineEdit* SLEKONTOINHABER;
  toolkit::SingleLineEdit* SLEANSPRECHPARTNER;
  toolkit::SingleLineEdit* SLETELEFON;
  toolkit::SingleLineEdit* SLEEMAIL;
  toolkit::SingleLineEdit* SLEEADRESSE;
  toolkit::SingleLineEdit* SLEBEFREIUNG;
};

// Page "Steuerberater": what the tax adviser's formats of the accounting transfer need (keys of
// logic/tax_adviser.h). The rows of revenue accounts follow the VAT rates of MWS, so they are made
// by POSTINIT, before the values are loaded.
class TABSB : public QWidget {
  Q_OBJECT
 public:
  explicit TABSB(QWidget* parent = nullptr);
  // One row per VAT rate, proposing its MWS account and the domestic tax code; the defaults of the
  // radio groups (Standard, SKR03, output VAT negative).
  void POSTINIT(const logic::Context& ctx);
  // The page's values as the checks take them.
  logic::TaxAdviserSettings settings() const;
  // The control a problem of the checks is about.
  QWidget* controlOf(const logic::TaxAdviserProblem& p) const;

  toolkit::RadioGroup* RBGFORMAT;
  toolkit::SingleLineEdit* SLEBERATERNR;
  toolkit::SingleLineEdit* SLEMANDANTNR;
  toolkit::RadioGroup* RBGSKR;
  toolkit::SingleLineEdit* SLEKONTENLAENGE;
  toolkit::SingleLineEdit* SLEWJBEGINN;
  toolkit::SingleLineEdit* SLEDIKTAT;
  toolkit::RadioGroup* RBGBMDSTEUER;
  struct RateRow {
    int rate = 0;
    toolkit::SingleLineEdit* account = nullptr;  // SLEERLOES<rate>
    toolkit::SingleLineEdit* taxKey = nullptr;   // SLEBU<rate>
    toolkit::SingleLineEdit* taxCode = nullptr;  // SLESTEUERCODE<rate>
  };
  std::vector<RateRow> rates;

 private:
  QGridLayout* rateGrid_;
};

// Page "Mahnwesen": the three dunning levels with title, days, fee and text, and the interest
// (keys of logic/dunning.h). POSTINIT shows the defaults a company without settings dunns with.
class TABMW : public QWidget {
  Q_OBJECT
 public:
  explicit TABMW(QWidget* parent = nullptr);
  void POSTINIT();
  // The control of a key ("Gebuehr2"); nullptr for none.
  toolkit::SingleLineEdit* controlOf(const std::string& key) const;

  struct LevelRow {
    toolkit::SingleLineEdit* title = nullptr;  // SLETITEL<n>
    toolkit::SingleLineEdit* days = nullptr;   // SLETAGE<n>
    toolkit::SingleLineEdit* fee = nullptr;    // SLEGEBUEHR<n>
    toolkit::SingleLineEdit* text = nullptr;   // SLETEXT<n>
  };
  std::vector<LevelRow> levels;
  toolkit::SingleLineEdit* SLEBASISZINS;
  toolkit::SingleLineEdit* SLEZINSPUNKTE;
  toolkit::SingleLineEdit* SLEZINSENABSTUFE;
  toolkit::SingleLineEdit* SLEZAHLUNGSFRIST;
};

// Page "E-Mail": the mail server, the sender and the texts of the messages per document kind
// (keys of exports/mail_settings.h). The password is no key: it is kept for the workstation's user
// outside the company directory, and only when it was typed here.
class TABEM : public QWidget {
  Q_OBJECT
 public:
  explicit TABEM(QWidget* parent = nullptr);
  // The default texts in the template controls, before the values are loaded over them.
  void POSTINIT();
  // The page's values as the mail takes them (the password aside).
  exports::MailSettings settings() const;
  // Shows the texts of the kind chosen in CMBVORLAGE (index into exports::kMailKinds).
  void showKind(int index);

  toolkit::SingleLineEdit* SLESERVER;
  toolkit::SingleLineEdit* SLEPORT;
  toolkit::RadioGroup* RBGSICHERHEIT;
  toolkit::SingleLineEdit* SLEBENUTZER;
  QLineEdit* SLEKENNWORT;  // not stored in the settings file
  toolkit::SingleLineEdit* SLEABSENDER;
  toolkit::SingleLineEdit* SLEABSENDERNAME;
  toolkit::SingleLineEdit* SLEANTWORTAN;
  toolkit::CheckBox* CHKBCC;
  toolkit::MultiLineEdit* MLESIGNATUR;
  QComboBox* CMBVORLAGE;
  toolkit::SingleLineEdit* SLEBETREFF[4];  // per kind of exports::kMailKinds
  toolkit::MultiLineEdit* MLETEXT[4];
  QPushButton* PSHTEST;
  QLabel* TXTKENNWORT;  // where the password is kept
};

class DTAFDT_FORM : public QDialog {
  Q_OBJECT
 public:
  // `printers` and `gaDrucker` may be null (no printer list to refresh). `messages` is taken as
  // every window takes it; this one has nothing to report.
  DTAFDT_FORM(QWidget* owner, const logic::Context& ctx, base::MessageService& messages, os::PrinterSource* printers,
              std::vector<std::string>* gaDrucker);

  // "&Speichern" (PSHOK) and "&Abbruch" (PSHCANCEL).
  QPushButton* okButton() const { return pshOk_; }
  QPushButton* cancelButton() const { return pshCancel_; }
  QTabWidget* TABFDT;
  TABBE* tabBeleg;
  TABSO* tabSonstiges;
  TABER* tabERechnung;
  TABSB* tabSteuerberater;
  TABMW* tabMahnwesen;
  TABEM* tabEMail;

 protected:
  // Refills the program-wide printer list from the system, before any control is built. It is
  // the layout's, not the behaviour class's: a base class constructor cannot call down into a
  // derived class, and the controls are built here.
  void PREINIT();

  QPushButton* pshOk_;
  QPushButton* pshCancel_;
  base::MessageService& messages_;
  logic::Context ctx_;
  os::PrinterSource* printers_;
  std::vector<std::string>* gaDrucker_;
};

class DTAFDT : public DTAFDT_FORM {
  Q_OBJECT
 public:
  // Builds the window, prepares "Sonstiges" and loads every page from ctx.ini.
  DTAFDT(QWidget* owner, const logic::Context& ctx, base::MessageService& messages,
         os::PrinterSource* printers = nullptr, std::vector<std::string>* gaDrucker = nullptr);

  // Loads every page from the settings file.
  void POSTINIT();
  // Saves every page, then closes; an IBAN that fails its check is named in a message instead,
  // its page shown and nothing saved.
  void PSHOK();
  // Closes without saving.
  void PSHCANCEL();
  // "Test senden": a message to the sender with the page's values; the failure's text or empty.
  std::string PSHTESTCLICK();
  // The SMTP client of "Test senden"; by default libcurl (tests hand in their own).
  std::function<std::unique_ptr<mail::MailTransport>()> newMailTransport;
};

// The menu command "Firmendaten": the window, modal over `owner`, until it is closed.
void openCompanyData(QWidget* owner, const logic::Context& ctx, base::MessageService& messages,
                     os::PrinterSource* printers, std::vector<std::string>* gaDrucker);

}  // namespace zentor::ui::masterdata
