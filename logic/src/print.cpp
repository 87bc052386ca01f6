#include "logic/print.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/strings.h"
#include "data/tables.h"
#include "dbf/expr.h"
#include "dbf/session.h"
#include "logic/einvoice.h"
#include "logic/einvoice_data.h"
#include "logic/girocode.h"
#include "logic/invoice_reference.h"
#include "logic/money.h"
#include "logic/rules.h"
#include "logic/texts.h"
#include "logic/valuation.h"
#include "os/inifile.h"
#include "report/rpreport.h"

namespace zentor::logic {
namespace {

using dbf::Value;
using Outcome = PrintResult::Outcome;

std::string twoDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// What step 3 learns from the positions: whether any carries a discount, and their value sum in
// cents (for the totals handed to the report).
struct PositionFacts {
  bool anyDiscount = false;
  int64_t sumCents = 0;
};

PositionFacts readPositions(const Context& ctx, uint32_t auftrag) {
  PositionFacts f;
  data::DBAPO apo(ctx.env);
  if (!apo.ok() || !apo->selectTag("AUFTRAG").ok()) return f;
  const std::string key = dbf::dbaseStr(auftrag, 8);
  if (!apo->setScope(key, key).ok() || !apo->goTop().ok()) return f;
  double discounts = 0;
  while (!apo->eof()) {
    const double rabatt = apo->getNumber("RABATT");
    discounts += rabatt;
    f.sumCents += apoWertCents(apo->getNumber("MENGE"), apo->getNumber("VKP"), rabatt);
    if (!apo->skip(1).ok()) break;
  }
  f.anyDiscount = discounts != 0;
  apo.close().ignoreError();  // only read
  return f;
}

}  // namespace

base::Result<OrderTotals> printedTotals(dbf::Table& apo, uint32_t auftrag, std::string_view priceMode, double vatRate) {
  if (dbf::Status s = apo.seek(dbf::dbaseStr(auftrag, 8), false); !s.ok()) return s;
  int64_t sumCents = 0;
  // The seek is exact: not found means no position at all.
  const bool any = apo.found();
  while (any && !apo.eof() && apo.getNumber("AUFTRAG") == auftrag) {
    sumCents += apoWertCents(apo.getNumber("MENGE"), apo.getNumber("VKP"), apo.getNumber("RABATT"));
    if (dbf::Status s = apo.skip(1); !s.ok()) return s;
  }
  return orderTotalsFromSum(sumCents, priceMode, vatRate);
}

namespace {

std::string belegSetting(const Context& ctx, const char* key) {
  return ctx.ini ? ctx.ini->GETSTRING("BELEG", key) : std::string();
}

// The EPC payload for the invoice's GiroCode; empty (no code) unless a numbered invoice has an
// amount to pay and the company an IBAN that passes its check.
std::string giroCode(const Context& ctx, const std::string& typ, bool deliveryNote, uint32_t number, double gross) {
  if (typ != "R" || deliveryNote || number == 0 || !ctx.ini) return {};
  const SellerData seller = readSeller(*ctx.ini);
  CreditTransfer t;
  t.bic = seller.bic;
  t.iban = seller.iban;
  // The account holder as the bank knows it; a company that left it empty pays into its own name.
  t.beneficiary = !seller.accountHolder.empty() ? seller.accountHolder : belegSetting(ctx, "Werbetext1");
  t.amountCents = toCents(gross);
  t.remittance = std::to_string(number);
  return giroCodePayload(t).value_or(std::string());
}

std::string numberingMessage(const NumberingResult& n) {
  switch (n.outcome) {
    case NumberingResult::Outcome::kExhausted:
      return exhaustedMessage(n.counter);
    case NumberingResult::Outcome::kUnavailable:
      return n.message;
    case NumberingResult::Outcome::kFailed:
      return "Die Belegnummer konnte nicht gespeichert werden. Der Beleg wurde nicht gedruckt.\n" + n.error.toString();
    default:
      return {};  // a refused lock or a document numbered elsewhere: the caller knows, or nothing to say
  }
}

}  // namespace

// A table file that does not exist is the report's business, as before.
std::pair<std::string, base::Status> unreadableForPrint(const Context& ctx) {
  if (!ctx.env.session) return {};
  dbf::Session& session = *ctx.env.session;
  for (const ReportTable& t : GETDBFARR(ctx)) {
    if (!session.fs().exists(t.file)) continue;
    auto opened = dbf::Table::open(session, t.file, dbf::OpenOptions{true, true});
    base::Status s = opened.ok() ? base::Status::OK() : opened.status();
    if (s.ok() && session.fs().exists(t.index)) s = opened.value()->attachIndex(t.index);
    if (opened.ok()) opened.value()->close().ignoreError();  // only looked at
    if (!s.ok()) return {t.alias, s};
  }
  return {};
}

std::string deliveryAddress(const dbf::Table& ako) {
  const auto line = [&](const char* field) { return std::string(base::trimRight(ako.getString(field))); };
  return line("LSADR1") + "\r\n" + line("LSADR2") + "\r\n" + line("LSADR3") + "\r\n" + line("LSADR4");
}

bool markerFileExists(const Context& ctx, const std::string& name) {
  if (ctx.env.session) return !ctx.env.session->findFile(name).empty();
  std::error_code ec;
  for (const std::string& dir : {ctx.env.programDir, ctx.env.dataDir}) {
    if (!dir.empty() && std::filesystem::exists(dir + name, ec)) return true;
  }
  return false;
}

PrintResult DOAUFTRAGPRINT(report::RpReport& report, const Context& ctx, const CompanyValues& company, void* owner,
                           dbf::Table& ako, bool final, bool complete, const std::string& printerName,
                           bool deliveryNote) {
  PrintResult result;

  // 1. The customer; missing, every customer value is empty.
  data::DBKND knd(ctx.env);
  bool customerFound = false;
  base::Status customerRead = knd.ok() ? knd.indexStatus() : knd.status();
  if (customerRead.ok()) customerRead = knd->selectTag("KNDNR");
  if (customerRead.ok()) {
    const auto kndnr = static_cast<uint32_t>(ako.getNumber("KNDNR"));
    customerRead = knd->seek(dbf::dbaseStr(kndnr, 5), false);
    customerFound = customerRead.ok() && knd->found();
  }

  // Before anything is numbered: a document printed from tables that could not be read would lack
  // its customer's country or its positions, and once numbered it cannot be printed again as new.
  base::Result<std::string> customerAddress = std::string();
  if (customerFound) customerAddress = GETREADR(ctx, knd.table());
  auto [unreadable, why] = unreadableForPrint(ctx);
  if (unreadable.empty() && !customerRead.ok()) {
    unreadable = "KND";
    why = customerRead;
  }
  if (unreadable.empty() && !customerAddress.ok()) {
    unreadable = "LND";
    why = customerAddress.status();
  }
  if (!unreadable.empty()) {
    result.outcome = Outcome::kStopped;
    result.numbering.outcome = NumberingResult::Outcome::kUnavailable;
    result.numbering.error = why;
    result.numbering.message = unavailableMessage(unreadable);
    result.message = result.numbering.message;
    result.status = why;
    knd.close().ignoreError();  // only read
    return result;
  }

  // 2. The number and date to print, or nothing at all.
  result.numbering = numberingStep(ctx, ako, knd, final, deliveryNote);
  if (!result.numbering.print()) {
    result.outcome = Outcome::kStopped;
    result.message = numberingMessage(result.numbering);
    result.status = result.numbering.error;
    knd.close().ignoreError();  // the error to report is the numbering's
    return result;
  }
  if (!result.numbering.error.ok()) {
    // Numbered, but the posting broke off: the document stands and is printed; the next print of
    // it completes the posting, which the user should know.
    result.message =
        "Der Beleg wurde nummeriert, aber nicht vollständig in die Umsätze gebucht; der nächste Druck des Belegs holt "
        "die Buchung nach.\n" +
        result.numbering.error.toString();
    result.status = result.numbering.error;
  }

  // 3. The positions.
  const auto auftrag = static_cast<uint32_t>(ako.getNumber("AUFTRAG"));
  const PositionFacts positions = readPositions(ctx, auftrag);

  // 4. The number is on disk before the report opens, whatever the user does in the preview.
  if (auto s = ako.commit(); !s.ok() && result.status.ok()) result.status = s;
  ako.unlock().ignoreError();

  // 5. The report.
  std::vector<report::TableEntry> tables;
  for (const ReportTable& t : GETDBFARR(ctx)) tables.push_back({t.alias, t.file, t.index});
  report.Init(owner, data::reportFile(ctx.env, "AUFTRAG.RPT"), ctx.env.dataDir, tables);

  if (!report.IsValid()) {
    result.outcome = Outcome::kNoReport;  // no message: the file is the administrator's business
  } else {
    // 6. The values every order report may read, in their fixed order, then our totals.
    const std::string typ = ako.getString("TYP");
    const std::string mode = ako.getString("NTOBTO");
    const double mwst = ako.getNumber("MWST");
    const auto text = [&](const char* field) { return customerFound ? knd->getString(field) : std::string(); };
    // The report language rounds in binary floating point; the totals must agree to the cent with
    // what the accounting transfer books, so they come from the same computation.
    const OrderTotals totals = orderTotalsFromSum(positions.sumCents, mode, mwst);
    // A document whose total is below zero is the other kind (an invoice that credits is a credit
    // note), as its e-invoice says: printed as that kind with its amounts turned positive, without
    // the terms of the kind it was entered as.
    const bool turned = !deliveryNote && (typ == "R" || typ == "G") && totals.gross < 0;
    const std::string printedKind = turned ? (typ == "R" ? "G" : "R") : typ;

    report.SetVariableValue("nMandant", Value(company.nMandant));
    report.SetVariableValue("nFirma", Value(company.nFirma));
    report.SetVariableValue("cLogo", Value(ctx.env.programDir + "Firma" + twoDigits(company.nFirma) + ".jpg"));
    report.SetVariableValue("lKomplett", Value::logical(complete));
    report.SetVariableValue("lRabatt", Value::logical(positions.anyDiscount));
    report.SetVariableValue("nAuftrag", Value(auftrag));
    report.SetVariableValue("nNrKreis", Value(result.numbering.number));
    report.SetVariableValue("dDatum", Value(result.numbering.date));
    report.SetVariableValue("cWerbetext1", Value(belegSetting(ctx, "Werbetext1")));
    report.SetVariableValue("cWerbetext2", Value(belegSetting(ctx, "Werbetext2")));
    report.SetVariableValue("cAdresse", Value(belegSetting(ctx, "Adresse")));
    report.SetVariableValue("cBank1", Value(belegSetting(ctx, "Bank1")));
    report.SetVariableValue("cBank2", Value(belegSetting(ctx, "Bank2")));
    report.SetVariableValue("cGericht", Value(belegSetting(ctx, "Gericht")));
    if (typ == "A") report.SetVariableValue("cAngebotstext", Value(GETANGEBOTSTEXT(ctx)));
    report.SetVariableValue("cZiel", Value(turned ? std::string() : GETZIEL(text("ZIEL"))));
    report.SetVariableValue("cKndAdresse", Value(customerAddress.value()));
    report.SetVariableValue("cKndLand", Value(text("LAND")));
    report.SetVariableValue("cKndUid", Value(text("UIDNR")));
    report.SetVariableValue("cAkoArt", Value(deliveryNote ? std::string("L") : printedKind));
    report.SetVariableValue("dAkoBedatum", Value(ako.getDate("BEDATUM")));
    report.SetVariableValue("cAkoBedurch", Value(ako.getString("BEDURCH")));
    report.SetVariableValue("cAkoVersand", Value(ako.getString("VERSAND")));
    report.SetVariableValue("nAkoMwst", Value(mwst));
    report.SetVariableValue("cAkoLsadr", Value(deliveryAddress(ako)));
    report.SetVariableValue("cAkoNtoBto", Value(mode));
    // 0 - x, not -x: a zero VAT stays 0.00 and never prints as "-0.00".
    const auto turn = [turned](double x) { return turned ? 0.0 - x : x; };
    report.SetVariableValue("nSumme", Value(turn(totals.positionsSum)));
    report.SetVariableValue("nNetto", Value(turn(totals.net)));
    report.SetVariableValue("nMwstBetrag", Value(turn(totals.vat)));
    report.SetVariableValue("nBrutto", Value(turn(totals.gross)));
    if (turned) report.SetVariableValue("lGedreht", Value::logical(true));
    // At 0 % the document says why, in the words its e-invoice gives as the exemption reason.
    if (!deliveryNote && (typ == "R" || typ == "G") && mwst == 0) {
      if (auto vat = orderVatTreatment(ctx, auftrag); vat.ok() && !vat.value().reason.empty()) {
        report.SetVariableValue("cSteuerhinweis", Value(vat.value().reason));
      } else if (!vat.ok() && result.message.empty()) {
        result.message = "Der Grund für 0 % Umsatzsteuer kann nicht gelesen werden; er fehlt im Ausdruck.\n" +
                         vat.status().toString();
        result.status = vat.status();
      }
    }
    // Handed over only when there is a code, so that every other document gets exactly the values
    // above; the report's own empty default means "no code".
    if (std::string code = giroCode(ctx, typ, deliveryNote, result.numbering.number, totals.gross); !code.empty()) {
      report.SetVariableValue("cGiroCode", Value(std::move(code)));
    }
    // A credit note names the invoice it corrects; every other document gets no such value.
    if (!deliveryNote && typ.starts_with('G')) {
      if (auto ref = readInvoiceReference(ctx, auftrag); ref.ok() && ref.value()) {
        report.SetVariableValue("cZuRechnung", Value(invoiceReferenceText(*ref.value())));
      } else if (!ref.ok() && result.message.empty()) {
        result.message = "Der Rechnungsbezug der Gutschrift kann nicht gelesen werden; er fehlt im Ausdruck.\n" +
                         ref.status().toString();
        result.status = ref.status();
      }
    }

    // 7. Output.
    dbf::Status out;
    if (printerName.empty() || markerFileExists(ctx, "NOPRINT")) {
      out = report.PrintPreview("AUFTRAG", "AUFTRAG.PRN", "Ausdruck Auftrag", "Bericht in Bearbeitung...");
    } else {
      report.PrinterDevice().SetPrinterByName(printerName);
      out = report.Print("AUFTRAG", "AUFTRAG.PRN", "Ausdruck Auftrag", "Bericht in Bearbeitung ...");
    }
    if (!out.ok()) {
      result.outcome = Outcome::kOutputFailed;
      if (!result.message.empty()) result.message += "\n\n";
      result.message += "Der Beleg konnte nicht ausgegeben werden.\n" + out.toString();
      result.status = out;
    }
  }

  // 8., 9.
  report.Close();
  knd.close().ignoreError();  // the posting committed the customer; closing releases its lock
  return result;
}

PrintResult DOAUFTRAGPRINT(const Context& ctx, const CompanyValues& company, void* owner, dbf::Table& ako, bool final,
                           bool complete, const std::string& printerName, bool deliveryNote) {
  report::RpReport report;
  return DOAUFTRAGPRINT(report, ctx, company, owner, ako, final, complete, printerName, deliveryNote);
}

base::Result<report::Document> layOutDocument(const Context& ctx, const CompanyValues& company, void* owner,
                                              dbf::Table& ako, const report::TextMetrics& metrics) {
  report::PageListOutput pages(&metrics);
  report::RpReport rpt(pages);
  const PrintResult printed = DOAUFTRAGPRINT(rpt, ctx, company, owner, ako, false, false, std::string());
  if (pages.deliveries.empty()) {
    return base::Status::IoError(printed.message.empty() ? std::string("AUFTRAG.RPT cannot be loaded")
                                                         : printed.message);
  }
  return std::move(pages.deliveries.back().doc);
}

base::Result<report::Document> layOutDocument(const Context& ctx, const CompanyValues& company, uint32_t order,
                                              const report::TextMetrics& metrics) {
  data::DBAKO ako(ctx.env);
  if (!ako.ok()) return ako.status();
  base::Status s = ako->selectTag("AUFTRAG");
  if (s.ok()) s = ako->seek(dbf::dbaseStr(order, 8), false);
  if (!s.ok()) return s;
  if (!ako->found()) return base::Status::NotFound("order " + std::to_string(order) + " does not exist");
  auto doc = layOutDocument(ctx, company, nullptr, ako.table(), metrics);
  ako.close().ignoreError();  // only read
  return doc;
}

}  // namespace zentor::logic
