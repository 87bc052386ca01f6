/*
 * Builds the demo's CAMT.053 bank statement from invoices already numbered in the company's
 * tables. readInvoices walks the order heads in TYPNR order and keeps each invoice with a number
 * and a positive printed gross, along with its customer's name and payment terms.
 * writeDemoStatement picks up to three of them as payments: the first whose customer has cash
 * discount terms is paid less the discount, and the next ones in number order are paid in full. It
 * then adds two entries that match no invoice, assembles the XML as a plain string and writes it
 * to the given path. It returns the payments so the caller knows which invoices the statement
 * settles.
 */
#include "demo_statement.h"

#include <fstream>

#include "base/strings.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "exports/xml_writer.h"
#include "logic/fibu.h"
#include "logic/girocode.h"
#include "logic/money.h"
#include "logic/print.h"

namespace zentor::cli::demo {
namespace {

// One numbered invoice as read. payer and terms keep their defaults when the customer number is
// not found.
struct Invoice {
  uint32_t auftrag = 0, number = 0, kndnr = 0;
  dbf::Date date;
  std::string priceMode;
  double vat = 0;
  std::string payer;
  logic::FibuTerms terms;
  int64_t grossCents = 0;
};

// Names and texts of the demo's own tables; one the XML writer would refuse goes in empty.
std::string xml(std::string_view s) {
  // A text the escaper rejects becomes an empty element, so one bad name never stops the
  // statement.
  auto escaped = exports::escapeXmlText(s);
  return escaped.ok() ? escaped.value() : std::string();
}

// Turns the YYYYMMDD form of dtos into the YYYY-MM-DD form that CAMT dates use.
std::string isoDate(dbf::Date d) {
  const std::string s = d.dtos();
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
}

// Two decimals for a non-negative amount: 4500 gives "45" and "0" padded to "45.00", and 1205
// gives "12.05".
std::string amount(int64_t cents) {
  const std::string frac = std::to_string(cents % 100);
  return std::to_string(cents / 100) + "." + (frac.size() < 2 ? "0" : "") + frac;
}

std::string trimmed(const std::string& s) { return std::string(base::trim(s)); }

// The numbered invoices, lowest number first, with their customers' names and terms.
base::Status readInvoices(const logic::Context& ctx, std::vector<Invoice>& out) {
  data::DBAKO ako(ctx.env, true, true);
  data::DBAPO apo(ctx.env, true, true);
  data::DBKND knd(ctx.env, true, true);
  if (!ako.ok()) return ako.status();
  if (!apo.ok()) return apo.status();
  if (!knd.ok()) return knd.status();
  // TYPNR gives the walk its number order, and AUFTRAG and KNDNR are the keys the total and the
  // customer seek below rely on.
  if (auto s = ako->selectTag("TYPNR"); !s.ok()) return s;
  if (auto s = apo->selectTag("AUFTRAG"); !s.ok()) return s;
  if (auto s = knd->selectTag("KNDNR"); !s.ok()) return s;
  if (auto s = ako->goTop(); !s.ok()) return s;
  for (; !ako->eof(); (void)ako->skip(1)) {
    // Skips other order kinds and invoices not yet numbered, whose TYPNR is still zero.
    if (trimmed(ako->getString("TYP")) != "R" || ako->getNumber("TYPNR") <= 0) continue;
    Invoice i;
    i.auftrag = static_cast<uint32_t>(ako->getNumber("AUFTRAG"));
    i.number = static_cast<uint32_t>(ako->getNumber("TYPNR"));
    i.kndnr = static_cast<uint32_t>(ako->getNumber("KNDNR"));
    i.date = ako->getDate("TYPDATUM");
    i.priceMode = ako->getString("NTOBTO");
    i.vat = ako->getNumber("MWST");
    // Customer keys are the number as a width-5 dBase string, matching the KNDNR tag.
    if (knd->seek(dbf::dbaseStr(i.kndnr, 5), false).ok() && knd->found()) {
      const std::string first = trimmed(knd->getString("VORNAME")), last = trimmed(knd->getString("ZUNAME"));
      i.payer = first.empty() ? last : first + " " + last;
      i.terms = logic::fibuTerms(knd->getString("ZIEL"));
    }
    // Takes the gross exactly as the printed document shows it, so a payment matches the amount
    // the customer saw. Zero or negative totals are dropped.
    auto totals = logic::printedTotals(apo.table(), i.auftrag, i.priceMode, i.vat);
    if (!totals.ok()) return totals.status();
    i.grossCents = logic::toCents(totals.value().gross);
    if (i.grossCents > 0) out.push_back(std::move(i));
  }
  return base::Status::OK();
}

}  // namespace

std::vector<StatementPayment> writeDemoStatement(const logic::Context& ctx, const std::string& iban,
                                                 const std::string& holder, const std::string& path,
                                                 std::string* error) {
  std::vector<Invoice> invoices;
  if (base::Status s = readInvoices(ctx, invoices); !s.ok()) {
    *error = "demo bank statement: " + s.toString();
    return {};
  }
  // One invoice of a customer with cash discount terms is paid less the discount, two in full.
  std::vector<std::pair<const Invoice*, bool>> paid;
  // Takes only the first invoice, in number order, whose terms give both a percentage and a
  // period. At most one payment is discounted.
  for (const Invoice& i : invoices)
    if (i.terms.discountPercent > 0 && i.terms.discountDays > 0) {
      paid.emplace_back(&i, true);
      break;
    }
  // Fills up to three payments in number order, skipping the invoice already taken. With no
  // discount terms all three are paid in full, and with fewer invoices there are fewer payments.
  for (const Invoice& i : invoices) {
    if (paid.size() >= 3) break;
    if (paid.empty() || paid.front().first != &i) paid.emplace_back(&i, false);
  }

  const dbf::Date today = ctx.today();
  std::vector<StatementPayment> out;
  std::string entries;
  int n = 0;
  // Appends one booked entry dated today. n numbers the entries from 1, so each AcctSvcrRef is
  // distinct within the statement. credit picks CRDT and a debtor, otherwise DBIT and a creditor.
  // An empty end-to-end id becomes NOTPROVIDED, and the account element appears only when an IBAN
  // is given.
  auto entry = [&](int64_t cents, bool credit, const std::string& party, const std::string& partyIban,
                   const std::string& endToEnd, const std::string& text) {
    ++n;
    const std::string ref = "DEMO" + today.dtos() + "0000" + std::to_string(n);
    entries += "      <Ntry>\n        <Amt Ccy=\"EUR\">" + amount(cents) + "</Amt>\n        <CdtDbtInd>" +
               (credit ? "CRDT" : "DBIT") + "</CdtDbtInd>\n        <Sts><Cd>BOOK</Cd></Sts>\n" +
               "        <BookgDt><Dt>" + isoDate(today) + "</Dt></BookgDt>\n        <ValDt><Dt>" + isoDate(today) +
               "</Dt></ValDt>\n        <AcctSvcrRef>" + ref + "</AcctSvcrRef>\n        <NtryDtls><TxDtls>\n" +
               "          <Refs><EndToEndId>" + xml(endToEnd.empty() ? "NOTPROVIDED" : endToEnd) +
               "</EndToEndId></Refs>\n          <Amt Ccy=\"EUR\">" + amount(cents) + "</Amt>\n" +
               "          <RltdPties><" + (credit ? "Dbtr" : "Cdtr") + "><Pty><Nm>" + xml(party) + "</Nm></Pty></" +
               (credit ? "Dbtr" : "Cdtr") + ">" +
               (partyIban.empty() ? std::string()
                                  : std::string("<") + (credit ? "DbtrAcct" : "CdtrAcct") + "><Id><IBAN>" + partyIban +
                                        "</IBAN></Id></" + (credit ? "DbtrAcct" : "CdtrAcct") + ">") +
               "</RltdPties>\n          <RmtInf><Ustrd>" + xml(text) + "</Ustrd></RmtInf>\n" +
               "        </TxDtls></NtryDtls>\n      </Ntry>\n";
  };
  for (size_t k = 0; k < paid.size(); ++k) {
    const auto& [inv, discounted] = paid[k];
    StatementPayment p;
    p.invoice = inv->number;
    p.grossCents = inv->grossCents;
    p.payer = inv->payer;
    // Rounds the discount half up to the cent: 12345 cents at 3 % gives (37035 + 50) / 100 = 370,
    // so 11975 is paid.
    const int64_t discount = discounted ? (inv->grossCents * inv->terms.discountPercent + 50) / 100 : 0;
    p.paidCents = inv->grossCents - discount;
    const std::string number = std::to_string(inv->number);
    // Payers word it differently: the number in the text, in their own reference, with the discount.
    const std::string text = discounted
                                 ? "RE " + number + " abzgl. " + std::to_string(inv->terms.discountPercent) + "% Skonto"
                             : k % 2 ? "Danke für die rasche Erledigung"
                                     : "Rechnung " + number;
    // An odd-numbered full payment has a text without the invoice number, so the number goes into
    // its end-to-end reference instead. Every payment still carries the number somewhere.
    entry(p.paidCents, true, p.payer, "", k % 2 && !discounted ? "RE" + number : "", text);
    out.push_back(std::move(p));
  }
  // These two entries are not returned as payments, so the import has a credit and a debit left
  // over that fit no invoice.
  entry(4500, true, "Wiener Städtische Versicherung", "", "", "Schadensfall 2026/0815 Erstattung");
  entry(128000, false, "Hausverwaltung Gruber", "AT483200000000123456", "", "Miete Werkstatt");

  std::string doc =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:camt.053.001.08\">\n"
      "  <BkToCstmrStmt>\n    <GrpHdr><MsgId>DEMO-" +
      today.dtos() + "</MsgId><CreDtTm>" + isoDate(today) +
      "T18:00:00</CreDtTm></GrpHdr>\n    <Stmt>\n      <Id>DEMO-" + today.dtos() +
      "</Id>\n      <ElctrncSeqNb>1</ElctrncSeqNb>\n      <Acct><Id><IBAN>" + logic::compactIban(iban) +
      "</IBAN></Id><Ownr><Nm>" + xml(holder) + "</Nm></Ownr></Acct>\n" + entries +
      "    </Stmt>\n  </BkToCstmrStmt>\n</Document>\n";
  // Binary mode keeps the "\n" line ends as written, and trunc replaces any earlier statement. An
  // empty result with *error untouched means no invoice qualified.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!(f << doc) || !f.flush()) {
    *error = "demo bank statement: cannot write " + path;
    return {};
  }
  return out;
}

}  // namespace zentor::cli::demo
