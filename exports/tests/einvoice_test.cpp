// E-invoices of invoices and credit notes: the figures equal the printed document's and the
// accounting transfer's, the rounding and terms are the ones the rules want, and missing data stop
// the file with the pre-flight messages. (einvoice_validator_test runs the official rules.)
#include "exports/einvoice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "data/functions.h"
#include "data/tables.h"
#include "exports/fibu.h"
#include "logic/money.h"
#include "logic/print.h"
#include "os/inifile.h"
#include "report/recording.h"
#include "support/einvoice_orders.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::exports {
namespace {

using dbf::Date;
using dbf::Value;
using logic::EInvoiceFormat;
using logic::testing::addRecord;
using logic::testing::Company;
using testing::Order;

// Each test gets its own company filled by addEverything, so changes a test makes to settings or
// tables do not reach the next test.
class EInvoice : public ::testing::Test {
 protected:
  void SetUp() override { testing::addEverything(c_); }
  Company c_;
};

// The printed document's totals: the report values the print hands to AUFTRAG.RPT.
std::map<std::string, double> printedTotals(Company& c, uint32_t auftrag) {
  // Finds the order header by the AUFTRAG index with an eight-character key, and fails the test
  // when the order is not there.
  data::DBAKO ako(c.ctx.env);
  EXPECT_TRUE(ako->selectTag("AUFTRAG").ok());
  EXPECT_TRUE(ako->seek(dbf::dbaseStr(auftrag, 8), false).ok() && ako->found());
  // The print runs into a recording report, whose variables() gives every value handed over, so
  // the totals are read without a printed page.
  report::RecordingRpReport recording(true);
  logic::DOAUFTRAGPRINT(recording, c.ctx, {1, 1}, nullptr, ako.table(), false, true, "");
  std::map<std::string, double> out;
  // Only the three totals are kept. The caller asserts there are three, so a missing variable
  // fails the test.
  for (const auto& [name, value] : recording.variables())
    if (name == "nNetto" || name == "nMwstBetrag" || name == "nBrutto") out[name] = value.number();
  return out;
}

// The transfer's amounts of every document: net, VAT and gross as booked, and the due date.
struct Booked {
  // The amounts as the posting file writes them, with a decimal comma and possibly a minus, and
  // the due date as text.
  std::string net, vat, gross, due;
};
// Runs the accounting transfer for company 1 up to the year's end and reads back its posting file,
// keying the lines of each document by its document number.
std::map<std::string, Booked> transferred(Company& c) {
  FibuOptions o;
  o.until = Date::fromYmd(2025, 12, 31);
  o.companyNumber = 1;
  auto r = runFibu(c.ctx, o);
  EXPECT_TRUE(r.ok()) << r.status().toString();
  std::map<std::string, Booked> out;
  std::istringstream lines(testkit::readFile(fibuFiles(c.ctx.env).posting));
  std::string line;
  while (std::getline(lines, line)) {
    // Splits the line at each ';' by hand and drops '\r', so files with CR LF line ends read the
    // same way.
    std::vector<std::string> f;
    std::string field;
    for (char ch : line) {
      if (ch == ';') {
        f.push_back(field);
        field.clear();
      } else if (ch != '\r') {
        field += ch;
      }
    }
    // Lines with fewer than fifteen fields have no document number field and are skipped.
    if (f.size() < 15) continue;
    // Both lines of a document carry its number in field 15; the customer's account is 20000 up.
    Booked& d = out[f[14]];
    if (std::stoul(f[0]) >= 20000) {
      // The amount stands either in the debit column (index 6) or in the credit column (index 7),
      // and whichever is not "0,00" is taken, so invoices and credit notes read alike. The
      // customer's line also carries the due date in index 4.
      d.gross = f[6] != "0,00" ? f[6] : f[7];
      d.due = f[4];
    } else {
      d.net = f[6] != "0,00" ? f[6] : f[7];
      // The other line carries the net and, in index 8, the VAT.
      d.vat = f[8];
    }
  }
  return out;
}

// An amount of the transfer's files without its sign, which the debit and credit columns carry.
std::string unsignedAmount(std::string booked) {
  if (!booked.empty() && booked[0] == '-') booked.erase(0, 1);
  return booked;
}

// Formats the absolute amount with a decimal comma and two decimals: -2053 gives "20,53" and 5
// gives "0,05".
std::string decimalComma(int64_t cents) {
  char buf[32];
  const int64_t a = cents < 0 ? -cents : cents;
  std::snprintf(buf, sizeof buf, "%lld,%02lld", static_cast<long long>(a / 100), static_cast<long long>(a % 100));
  return buf;
}

// Checks each order's totals three ways: against the print, against the sum of its lines and
// against the transfer.
TEST_F(EInvoice, FiguresEqualThePrintedDocumentAndTheTransfer) {
  std::map<uint32_t, std::map<std::string, double>> printed;
  // All printed totals are gathered first, and then the transfer runs once for every document.
  for (const Order& o : testing::orders()) printed[o.auftrag] = printedTotals(c_, o.auftrag);
  const auto booked = transferred(c_);
  for (const Order& o : testing::orders()) {
    SCOPED_TRACE(o.what);
    auto built = logic::buildEInvoice(c_.ctx, o.auftrag, "Müller & Söhne GmbH");
    ASSERT_TRUE(built.ok()) << built.status().toString();
    const logic::EInvoice& inv = built.value();
    // A document below zero is printed as the kind it is written as, its totals turned too.
    const auto& p = printed[o.auftrag];
    ASSERT_EQ(p.size(), 3u);
    // The printed totals are doubles, so toCents turns them into cents before the comparison.
    EXPECT_EQ(inv.netCents, logic::toCents(p.at("nNetto")));
    EXPECT_EQ(inv.vatCents, logic::toCents(p.at("nMwstBetrag")));
    EXPECT_EQ(inv.grossCents, logic::toCents(p.at("nBrutto")));
    EXPECT_EQ(inv.dueCents, inv.grossCents);

    int64_t lines = 0;
    for (const logic::EInvoiceLine& l : inv.lines) lines += l.netCents;
    EXPECT_EQ(lines, inv.netCents) << "the lines sum to the document's net exactly";
    EXPECT_GE(inv.grossCents, 0) << "both kinds carry a positive total";

    const std::string number = std::to_string(inv.number);
    // The transfer keys its documents by document number, so the invoice's number must appear
    // there.
    ASSERT_TRUE(booked.count(number)) << number;
    const Booked& b = booked.at(number);
    // The e-invoice's cents and the booked text must agree to the cent. The sign is dropped on the
    // booked side because the column, not the sign, says debit or credit.
    EXPECT_EQ(unsignedAmount(b.gross), decimalComma(inv.grossCents));
    EXPECT_EQ(unsignedAmount(b.net), decimalComma(inv.netCents));
    EXPECT_EQ(unsignedAmount(b.vat), decimalComma(inv.vatCents));
    // Only invoices are compared on their due date, in the form the transfer books it: day, month
    // and four-digit year without separators.
    if (std::string(o.typ) == "R") {
      char due[16];
      std::snprintf(due, sizeof due, "%02d%02d%04d", inv.dueDate.day(), inv.dueDate.month(), inv.dueDate.year());
      EXPECT_EQ(b.due, due) << "the due date the transfer books";
    }
  }
}

TEST_F(EInvoice, RoundingAndTermsAsTheRulesWantThem) {
  // Gross 7 %: positions 12.00 + 1.05 + 7.91 + 1.01 = 21.97 gross; net round(21.97 / 1.07) = 20.53,
  // VAT 1.44 as the program computes it. The lines' own nets 11.21 + 0.98 + 7.39 + 0.94 = 20.52
  // miss by a cent, which goes to the line whose rounding dropped the most (12.00 / 1.07 = 11.2150).
  auto gross = logic::buildEInvoice(c_.ctx, 2, "M");
  ASSERT_TRUE(gross.ok());
  EXPECT_EQ(gross.value().netCents, 2053);
  EXPECT_EQ(gross.value().vatCents, 144);
  std::vector<int64_t> nets;
  for (const auto& l : gross.value().lines) nets.push_back(l.netCents);
  // The first line carries the extra cent, 1122 instead of 1121, so that 11.22 + 0.98 + 7.39 +
  // 0.94 = 20.53.
  EXPECT_EQ(nets, (std::vector<int64_t>{1122, 98, 739, 94}));

  struct Case {
    uint32_t order;
    const char* terms;
    Date due;
  };
  // termsText gives the readable terms and, where a cash discount applies, a second line in the
  // #SKONTO# form with the days and the percentage at two decimals, so 2,5 % is written as 2.50.
  const Case cases[] = {
      {1, "Zahlbar innerhalb von 14 Tagen mit 2% Skonto oder 30 Tage netto\n#SKONTO#TAGE=14#PROZENT=2.00#\n",
       Date::fromYmd(2025, 4, 13)},
      {2, "Zahlbar innerhalb von 14 Tagen netto\n", Date::fromYmd(2025, 3, 28)},
      {3, "Zahlbar innerhalb von 7 Tagen mit 2,5% Skonto oder 30 Tage netto\n#SKONTO#TAGE=7#PROZENT=2.50#\n",
       Date::fromYmd(2025, 4, 13)},
      {7, "", Date::fromYmd(2025, 3, 14)},
      {5, "", Date::fromYmd(2025, 3, 14)},  // a credit note carries no terms
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.order);
    auto inv = logic::buildEInvoice(c_.ctx, k.order, "M");
    ASSERT_TRUE(inv.ok());
    EXPECT_EQ(inv.value().termsText(), k.terms);
    EXPECT_EQ(inv.value().dueDate, k.due);
  }

  // Order 3 is the intra-community sale. Order 4 is the exempt one, whose reason is the text from
  // the seller's settings.
  auto ic = logic::buildEInvoice(c_.ctx, 3, "M");
  EXPECT_EQ(ic.value().category, logic::VatCategory::kIntraCommunity);
  auto exempt = logic::buildEInvoice(c_.ctx, 4, "M");
  EXPECT_EQ(exempt.value().category, logic::VatCategory::kExempt);
  EXPECT_EQ(exempt.value().exemptionText, "Steuerfreie Ausfuhrlieferung");
  // Order 8 totals below zero. quantityE1 counts tenths and netPriceE4 ten-thousandths, as the
  // voucher line bears out: -10 × 50000 is -1 × 5.0000 = -5.00, the -500 cents expected. So the
  // credit note's first line has quantity 3.
  auto credits = logic::buildEInvoice(c_.ctx, 8, "M");
  EXPECT_TRUE(credits.value().negated);
  EXPECT_TRUE(credits.value().creditNote) << "an invoice below zero is written as a credit note";
  EXPECT_EQ(credits.value().lines.at(0).quantityE1, 30);
  // Order 6's third line is the voucher.
  auto voucher = logic::buildEInvoice(c_.ctx, 6, "M");
  const logic::EInvoiceLine& v = voucher.value().lines.at(2);
  EXPECT_EQ(v.quantityE1, -10) << "a negative price is a positive one of a negative quantity";
  EXPECT_EQ(v.netPriceE4, 50000);
  EXPECT_EQ(v.netCents, -500);
  // Order 6 has no notes. Order 1's two note lines come as one entry joined by a newline.
  EXPECT_EQ(voucher.value().notes.size(), 0u);
  EXPECT_EQ(logic::buildEInvoice(c_.ctx, 1, "M").value().notes,
            (std::vector<std::string>{"Lieferung frei Haus\nBitte Zufahrt freihalten"}));
}

// A credit note that names the invoice it corrects carries it as the preceding invoice (BT-25,
// BT-26) in every format; one that names none carries nothing of the kind. A free position (no
// article, a price) is a line like any other.
TEST_F(EInvoice, ACreditNoteNamesTheInvoiceItCorrects) {
  struct Case {
    EInvoiceFormat format;
    const char* reference;
  };
  const Case cases[] = {
      {EInvoiceFormat::kXRechnungCii,
       "<ram:InvoiceReferencedDocument><ram:IssuerAssignedID>2025001</ram:IssuerAssignedID>"
       "<ram:FormattedIssueDateTime><qdt:DateTimeString format=\"102\">20250314</qdt:DateTimeString>"
       "</ram:FormattedIssueDateTime></ram:InvoiceReferencedDocument>"},
      {EInvoiceFormat::kXRechnungUbl,
       "<cac:BillingReference><cac:InvoiceDocumentReference><cbc:ID>2025001</cbc:ID>"
       "<cbc:IssueDate>2025-03-14</cbc:IssueDate></cac:InvoiceDocumentReference></cac:BillingReference>"},
      {EInvoiceFormat::kEbInterface,
       "<RelatedDocument><InvoiceNumber>2025001</InvoiceNumber><InvoiceDate>2025-03-14</InvoiceDate>"
       "<DocumentType>Invoice</DocumentType></RelatedDocument>"},
  };
  // Drops line breaks and the spaces that follow a '>', so the writer's indentation vanishes and a
  // group of elements can be searched as one text. A space after other text stays: "<a>\n  <b>x
  // y</b>" gives "<a><b>x y</b>".
  auto withoutLayout = [](std::string xml) {
    std::string out;
    bool tagEnded = false;
    for (char ch : xml) {
      if (ch == '\n') continue;
      if (tagEnded && ch == ' ') continue;  // indentation after a tag
      tagEnded = ch == '>' || (tagEnded && ch == ' ');
      out += ch;
    }
    return out;
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(logic::formatName(k.format)));
    // The credit note of order 5 is written without a path, and the reference group must appear in
    // it whole.
    auto credit = writeEInvoice(c_.ctx, {5, k.format, "Müller & Söhne GmbH", {}});
    ASSERT_TRUE(credit.ok()) << credit.status().toString();
    EXPECT_NE(withoutLayout(credit.value().xml).find(k.reference), std::string::npos) << credit.value().xml;
    auto other = writeEInvoice(c_.ctx, {9, k.format, "Müller & Söhne GmbH", {}});
    ASSERT_TRUE(other.ok()) << other.status().toString();
    // Only the first 20 characters of the group are searched for, so even the start of the group
    // must be absent when no invoice is named.
    EXPECT_EQ(withoutLayout(other.value().xml).find(std::string(k.reference).substr(0, 20)), std::string::npos);
  }
  // An ordinary invoice has no preceding invoice. Its last line is a free position without an
  // article number, with a net of 85.00.
  auto invoice = logic::buildEInvoice(c_.ctx, 1, "M");
  ASSERT_TRUE(invoice.ok());
  EXPECT_FALSE(invoice.value().precedingInvoice);
  const logic::EInvoiceLine& free = invoice.value().lines.back();
  EXPECT_EQ(free.name, "Anfahrt und Montage");
  EXPECT_EQ(free.artnr, 0u);
  EXPECT_EQ(free.netCents, 8500);
}

// With seller data blanked and a customer's Leitweg-ID removed, each of four orders in different
// formats must list exactly the expected problems.
TEST_F(EInvoice, MissingDataAreNamedAndNoFileIsWritten) {
  testkit::ScratchDir out;
  const std::string path = out.path() + "/r.xml";
  {
    // Blanks four seller settings: IBAN, phone, exemption text and postcode.
    os::INIFILE& ini = *c_.ini;
    for (const char* key : {logic::sellerkey::kIban, logic::sellerkey::kPhone, logic::sellerkey::kExemptionText,
                            logic::sellerkey::kPostcode})
      ini.WRITESTRING(logic::kSellerSection, key, "");
    // Customer 10234 is written with an empty Leitweg-ID.
    ASSERT_TRUE(logic::writeBuyer(c_.ctx, {10234, "", "", std::nullopt}).ok());
    // Order 4 gains a second position in unit "Fass", which the expected message names as "Fas"
    // without a unit code.
    data::DBAPO apo(c_.ctx.env);
    addRecord(apo.table(), {{"AUFTRAG", Value(4)},
                            {"MENGE", Value(1)},
                            {"EINHEIT", "Fass"},
                            {"TXT", "Most"},
                            {"VKP", Value(30)},
                            {"SORT", Value(9)}});
  }
  struct Case {
    uint32_t order;
    EInvoiceFormat format;
    std::vector<std::string> problems;
  };
  // Each format asks for different data. ebInterface needs neither the phone nor the Leitweg-ID,
  // ZUGFeRD for order 4 asks for neither, the 0 % order 4 needs the exemption reason, and the
  // credit note of order 5 needs no IBAN. Each message names where to enter the value.
  const Case cases[] = {
      {1,
       EInvoiceFormat::kXRechnungCii,
       {"PLZ der Firma fehlt (Firmendaten, Seite E-Rechnung)", "IBAN der Firma fehlt (Firmendaten, Seite E-Rechnung)",
        "Telefon der Firma fehlt (Firmendaten, Seite E-Rechnung)",
        "Leitweg-ID fehlt beim Kunden 10234 (Kunden / Verwalten, E-Rechnung: Leitweg-ID/Referenz)"}},
      {1,
       EInvoiceFormat::kEbInterface,
       {"PLZ der Firma fehlt (Firmendaten, Seite E-Rechnung)", "IBAN der Firma fehlt (Firmendaten, Seite E-Rechnung)"}},
      {4,
       EInvoiceFormat::kZugferd,
       {"PLZ der Firma fehlt (Firmendaten, Seite E-Rechnung)", "IBAN der Firma fehlt (Firmendaten, Seite E-Rechnung)",
        "Befreiungsgrund für Rechnungen mit 0 % Umsatzsteuer fehlt (Firmendaten, Seite E-Rechnung)",
        "Einheit \"Fas\" der Position 2 hat keinen Einheitencode (Basisdaten, Einheiten-Codes (UN/ECE))"}},
      {5,
       EInvoiceFormat::kXRechnungUbl,
       {"PLZ der Firma fehlt (Firmendaten, Seite E-Rechnung)",
        "Telefon der Firma fehlt (Firmendaten, Seite E-Rechnung)",
        "Leitweg-ID fehlt beim Kunden 10234 (Kunden / Verwalten, E-Rechnung: Leitweg-ID/Referenz)"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.order) + " " + std::string(logic::formatName(k.format)));
    // A path is given this time, so the absence of the file below shows that nothing is written
    // once a problem is found.
    auto r = writeEInvoice(c_.ctx, {k.order, k.format, "Müller & Söhne GmbH", path});
    ASSERT_TRUE(r.ok()) << r.status().toString();
    // The problems come back in a result whose status is still ok; a refused document is not an
    // error status.
    EXPECT_EQ(r.value().problems, k.problems);
    EXPECT_TRUE(r.value().xml.empty());
    EXPECT_FALSE(testkit::fileExists(path));
  }
}

// The XML without the writer's indentation, to look for a group of elements as one text.
std::string withoutLayout(const std::string& xml) {
  std::string out;
  bool tagEnded = false;
  for (char ch : xml) {
    if (ch == '\n' || ch == '\r') continue;
    if (tagEnded && ch == ' ') continue;  // indentation after a tag
    tagEnded = ch == '>' || (tagEnded && ch == ' ');
    out += ch;
  }
  return out;
}

// Writes the order without a path and returns its XML without layout, or an empty string when the
// writer fails.
std::string xmlOf(Company& c, uint32_t order, EInvoiceFormat format) {
  auto r = writeEInvoice(c.ctx, {order, format, "Müller & Söhne GmbH", {}});
  EXPECT_TRUE(r.ok()) << r.status().toString();
  if (!r.ok()) return {};
  // The streamed message is evaluated only when the expectation fails, that is, when problems is
  // not empty, so front() never runs on an empty list.
  EXPECT_TRUE(r.value().problems.empty()) << r.value().problems.front();
  return withoutLayout(r.value().xml);
}

// The report values the print hands over, as text.
std::map<std::string, std::string> printedValues(Company& c, uint32_t auftrag) {
  data::DBAKO ako(c.ctx.env);
  EXPECT_TRUE(ako->selectTag("AUFTRAG").ok());
  EXPECT_TRUE(ako->seek(dbf::dbaseStr(auftrag, 8), false).ok() && ako->found());
  report::RecordingRpReport recording(true);
  logic::DOAUFTRAGPRINT(recording, c.ctx, {1, 1}, nullptr, ako.table(), false, true, "");
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : recording.variables()) {
    if (value.type() == base::ValueType::kCharacter)
      out[name] = value.text();
    else if (value.type() == base::ValueType::kNumeric)
      out[name] = std::to_string(logic::toCents(value.number()));  // in cents, with its sign
    else if (value.type() == base::ValueType::kLogical)
      out[name] = value.boolean() ? ".T." : ".F.";
  }
  return out;
}

// At 0 % the order (else its customer) says which case applies; the category, the reason and its
// code follow from it, and the printed document states the same reason.
TEST_F(EInvoice, TheZeroRateCaseGivesCategoryReasonAndPrintedWording) {
  struct Case {
    const char* what;
    uint32_t order;
    logic::VatCategory category;
    const char* reason;
    const char* code;
  };
  // Order 3 sells goods to a firm in Austria, 10 sells a service chosen as reverse charge, and 11
  // sells goods to Switzerland. Order 4 is domestic: its reason is the seller's own text, and no
  // code goes with it.
  const Case cases[] = {
      {"goods to an Austrian firm with a VAT id", 3, logic::VatCategory::kIntraCommunity,
       "Steuerfreie innergemeinschaftliche Lieferung", "VATEX-EU-IC"},
      {"a service to it, chosen as reverse charge", 10, logic::VatCategory::kReverseCharge,
       "Steuerschuldnerschaft des Leistungsempfängers", "VATEX-EU-AE"},
      {"goods to Switzerland", 11, logic::VatCategory::kExport, "Steuerfreie Ausfuhrlieferung", "VATEX-EU-G"},
      {"at home", 4, logic::VatCategory::kExempt, "Steuerfreie Ausfuhrlieferung", ""},  // the seller's text
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto inv = logic::buildEInvoice(c_.ctx, k.order, "M");
    ASSERT_TRUE(inv.ok());
    EXPECT_EQ(inv.value().category, k.category);
    EXPECT_EQ(inv.value().exemptionText, k.reason);
    EXPECT_EQ(inv.value().exemptionCode, k.code);
    // The print's tax note states the same reason as the e-invoice.
    EXPECT_EQ(printedValues(c_, k.order)["cSteuerhinweis"], k.reason);
    const std::string cii = xmlOf(c_, k.order, EInvoiceFormat::kXRechnungCii);
    EXPECT_NE(cii.find("<ram:ExemptionReason>" + std::string(k.reason) + "</ram:ExemptionReason>"), std::string::npos);
    // vatCategoryCode gives the code that the CII file must contain for each category.
    EXPECT_NE(cii.find("<ram:CategoryCode>" + std::string(logic::vatCategoryCode(k.category)) + "</ram:CategoryCode>"),
              std::string::npos);
  }
  EXPECT_EQ(printedValues(c_, 1).count("cSteuerhinweis"), 0u) << "19 % needs no reason";

  // The customer's case is the default of its orders; the order's own choice wins over it.
  logic::BuyerData gruber{12, "", "EK-77", std::nullopt};
  gruber.zeroRate = logic::ZeroRateCase::kReverseCharge;
  ASSERT_TRUE(logic::writeBuyer(c_.ctx, gruber).ok());
  EXPECT_EQ(logic::buildEInvoice(c_.ctx, 3, "M").value().category, logic::VatCategory::kReverseCharge);
  // The order's own case wins over the customer's. Setting it back to automatic changes only the
  // order, and the customer's default is kept.
  ASSERT_TRUE(logic::writeOrderZeroRate(c_.ctx, 3, logic::ZeroRateCase::kIntraCommunity).ok());
  EXPECT_EQ(logic::buildEInvoice(c_.ctx, 3, "M").value().category, logic::VatCategory::kIntraCommunity);
  ASSERT_TRUE(logic::writeOrderZeroRate(c_.ctx, 3, logic::ZeroRateCase::kAuto).ok());
  EXPECT_EQ(logic::readOrderZeroRate(c_.ctx, 3).value(), logic::ZeroRateCase::kAuto);
  EXPECT_EQ(logic::readBuyer(c_.ctx, 12).value().zeroRate, logic::ZeroRateCase::kReverseCharge);

  // A case that does not fit the customer's country is refused, not written.
  ASSERT_TRUE(logic::writeOrderZeroRate(c_.ctx, 11, logic::ZeroRateCase::kIntraCommunity).ok());
  auto wrong = writeEInvoice(c_.ctx, {11, EInvoiceFormat::kXRechnungCii, "M", {}});
  ASSERT_TRUE(wrong.ok());
  EXPECT_EQ(wrong.value().problems,
            (std::vector<std::string>{"Innergemeinschaftliche Lieferung an Kunden 15 in \"CH\" ist nicht möglich: nur "
                                      "an Unternehmen in einem anderen EU-Land (Auftrag, 0 %-Fall, oder Kunden / "
                                      "Verwalten, E-Rechnung: 0 %-Fall)"}));
}

// The supply as the printed document states it: a date is the date of supply, a week or a month
// the invoicing period; a text stays a note, with only the delivery note's date beside it.
TEST_F(EInvoice, TheSupplyIsWhatThePrintedDocumentStates) {
  struct Case {
    uint32_t order;
    Date delivery, from, to;
    const char* cii;
    const char* ubl;
    const char* ebInterface;
  };
  // Order 10 states a calendar week, which gives its first to last day. Order 11 states a month,
  // which gives the whole month. Order 12 states a single date, which becomes the date of supply.
  // Order 13 states a free text, which is kept only as a note.
  const Case cases[] = {
      {10,
       {},
       Date::fromYmd(2025, 3, 10),
       Date::fromYmd(2025, 3, 16),
       "<ram:BillingSpecifiedPeriod><ram:StartDateTime><udt:DateTimeString format=\"102\">20250310"
       "</udt:DateTimeString></ram:StartDateTime><ram:EndDateTime><udt:DateTimeString format=\"102\">20250316",
       "<cac:InvoicePeriod><cbc:StartDate>2025-03-10</cbc:StartDate><cbc:EndDate>2025-03-16</cbc:EndDate>",
       "<Delivery><Period><FromDate>2025-03-10</FromDate><ToDate>2025-03-16</ToDate></Period>"},
      {11,
       {},
       Date::fromYmd(2025, 3, 1),
       Date::fromYmd(2025, 3, 31),
       "<ram:StartDateTime>",
       "<cbc:EndDate>2025-03-31",
       "<ToDate>2025-03-31</ToDate>"},
      {12,
       Date::fromYmd(2025, 3, 11),
       {},
       {},
       "<udt:DateTimeString format=\"102\">20250311",
       "<cbc:ActualDeliveryDate>2025-03-11</cbc:ActualDeliveryDate>",
       "<Delivery><Date>2025-03-11</Date>"},
      {13,
       {},
       {},
       {},
       "<ram:Content>Lieferzeitraum: nach Vereinbarung</ram:Content>",
       "<cbc:Note>Lieferzeitraum: nach Vereinbarung</cbc:Note>",
       "Lieferzeitraum: nach Vereinbarung"},
      {1,
       Date::fromYmd(2025, 3, 12),
       {},
       {},
       "20250312",
       "<cbc:ActualDeliveryDate>2025-03-12",
       "<Delivery><Date>2025-03-12</Date>"},  // no text: the delivery note's date
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.order);
    auto inv = logic::buildEInvoice(c_.ctx, k.order, "M");
    ASSERT_TRUE(inv.ok());
    // A default Date stands for none, as the empty fields of the cases expect.
    EXPECT_EQ(inv.value().deliveryDate, k.delivery);
    EXPECT_EQ(inv.value().periodStart, k.from);
    EXPECT_EQ(inv.value().periodEnd, k.to);
    EXPECT_NE(xmlOf(c_, k.order, EInvoiceFormat::kXRechnungCii).find(k.cii), std::string::npos);
    EXPECT_NE(xmlOf(c_, k.order, EInvoiceFormat::kXRechnungUbl).find(k.ubl), std::string::npos);
    EXPECT_NE(xmlOf(c_, k.order, EInvoiceFormat::kEbInterface).find(k.ebInterface), std::string::npos);
  }
  // Nothing is made up: the text-only supply carries no date at all.
  EXPECT_EQ(xmlOf(c_, 13, EInvoiceFormat::kXRechnungCii).find("ActualDeliverySupplyChainEvent"), std::string::npos);
  EXPECT_EQ(xmlOf(c_, 13, EInvoiceFormat::kEbInterface).find("<Delivery>"), std::string::npos);

  // An intra-community supply needs a date: a text without a delivery note is refused.
  {
    // Order 3's supply becomes the text "sofort" and its delivery-note date is cleared. The record
    // is locked, changed and committed, and the result of the unlock is ignored.
    data::DBAKO ako(c_.ctx.env);
    ASSERT_TRUE(ako->selectTag("AUFTRAG").ok());
    ASSERT_TRUE(ako->seek(dbf::dbaseStr(3, 8), false).ok() && ako->found());
    ASSERT_TRUE(ako.lock());
    ASSERT_TRUE(ako->put("VERSAND", Value("sofort")).ok());
    ASSERT_TRUE(ako->put("LSDATUM", Value(Date())).ok());
    ASSERT_TRUE(ako->commit().ok());
    ako->unlock().ignoreError();
  }
  // ZUGFeRD refuses the order with a message naming the order, the text and where to enter a date.
  auto refused = writeEInvoice(c_.ctx, {3, EInvoiceFormat::kZugferd, "M", {}});
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused.value().problems,
            (std::vector<std::string>{"Auftrag 3: eine innergemeinschaftliche Lieferung braucht das Lieferdatum; "
                                      "\"sofort\" ist kein Datum, keine Kalenderwoche und kein Monat (Auftrag, "
                                      "Lieferzeitr.)"}));
}

// The delivery address printed on the document is the ship-to of every format.
TEST_F(EInvoice, TheDeliveryAddressIsTheShipTo) {
  // Order 11's delivery address: a name, two address lines, postcode, town and country.
  auto abroad = logic::buildEInvoice(c_.ctx, 11, "M");
  ASSERT_TRUE(abroad.ok() && abroad.value().shipTo);
  const logic::ShipTo& to = *abroad.value().shipTo;
  EXPECT_EQ(to.name, "Uhren Meier AG");
  EXPECT_EQ(to.lines, (std::vector<std::string>{"Lager Ost", "Industriestrasse 4"}));
  EXPECT_EQ(to.postcode, "8005");
  EXPECT_EQ(to.town, "Zürich");
  EXPECT_EQ(to.country, "CH");
  // CII puts the two address lines into LineOne and LineTwo, with the postcode first.
  EXPECT_NE(xmlOf(c_, 12, EInvoiceFormat::kXRechnungCii)
                .find("<ram:ShipToTradeParty><ram:Name>Anna Weiß</ram:Name><ram:PostalTradeAddress>"
                      "<ram:PostcodeCode>10117</ram:PostcodeCode><ram:LineOne>Baustelle Neubau</ram:LineOne>"
                      "<ram:LineTwo>Gartenweg 3</ram:LineTwo><ram:CityName>Berlin</ram:CityName>"
                      "<ram:CountryID>DE</ram:CountryID></ram:PostalTradeAddress></ram:ShipToTradeParty>"),
            std::string::npos);
  // UBL writes the address lines as StreetName and AdditionalStreetName under DeliveryLocation,
  // and the name under DeliveryParty.
  EXPECT_NE(xmlOf(c_, 12, EInvoiceFormat::kXRechnungUbl)
                .find("<cac:DeliveryLocation><cac:Address><cbc:StreetName>Baustelle Neubau</cbc:StreetName>"
                      "<cbc:AdditionalStreetName>Gartenweg 3</cbc:AdditionalStreetName><cbc:CityName>Berlin"
                      "</cbc:CityName><cbc:PostalZone>10117</cbc:PostalZone><cac:Country><cbc:IdentificationCode>DE"
                      "</cbc:IdentificationCode></cac:Country></cac:Address></cac:DeliveryLocation><cac:DeliveryParty>"
                      "<cac:PartyName><cbc:Name>Anna Weiß</cbc:Name>"),
            std::string::npos);
  // ebInterface has a single Street element, so the two lines are joined with ", ".
  EXPECT_NE(xmlOf(c_, 11, EInvoiceFormat::kEbInterface)
                .find("<Address><Name>Uhren Meier AG</Name><Street>Lager Ost, Industriestrasse 4</Street>"
                      "<Town>Zürich</Town><ZIP>8005</ZIP><Country CountryCode=\"CH\">CH</Country></Address>"),
            std::string::npos);
  // Without a delivery address none is made up, except the country an intra-community supply
  // must name: the buyer's.
  EXPECT_FALSE(logic::buildEInvoice(c_.ctx, 1, "M").value().shipTo);
  // Order 3 has no delivery address but is intra-community, so its ship-to carries the buyer's
  // country and town.
  auto ic = logic::buildEInvoice(c_.ctx, 3, "M");
  ASSERT_TRUE(ic.value().shipTo);
  EXPECT_EQ(ic.value().shipTo->country, "AT");
  EXPECT_EQ(ic.value().shipTo->town, "Linz");
}

// Codes and identifiers the official rules refuse stop the file, each named with where to mend it.
TEST(EInvoiceChecks, CodesAndIdentifiersTheRulesRefuseStopTheFile) {
  using Change = std::function<void(Company&)>;
  // Builds a change that writes one seller setting; the captured pointers are the cases' string
  // literals.
  const auto seller = [](const char* key, const char* value) -> Change {
    return [key, value](Company& c) { c.ini->WRITESTRING(logic::kSellerSection, key, value); };
  };
  // Builds a change that sets the VAT id of customer 12, found by its five-character key, and
  // writes it under a lock.
  const auto customerVatId = [](const char* id) -> Change {
    return [id](Company& c) {
      data::DBKND knd(c.ctx.env);
      ASSERT_TRUE(knd->selectTag("KNDNR").ok());
      ASSERT_TRUE(knd->seek(dbf::dbaseStr(12, 5), false).ok() && knd->found());
      ASSERT_TRUE(knd.lock());
      ASSERT_TRUE(knd->put("UIDNR", Value(id)).ok());
      ASSERT_TRUE(knd->commit().ok());
      knd->unlock().ignoreError();
    };
  };
  struct Case {
    const char* what;
    Change change;
    uint32_t order;
    EInvoiceFormat format;
    std::vector<std::string> problems;
  };
  // The suffix that names where the seller's data are entered.
  const std::string company = " (Firmendaten, Seite E-Rechnung)";
  // Order 3's customer 12 is in Austria, so its VAT id is checked against the Austrian form. The
  // Leitweg-ID message gives the ID with its correct check digit. Order 2 already has four
  // positions, as the rounding test shows, so the added one is position 5.
  const Case cases[] = {
      {"a tax number but no VAT id: every EN 16931 file fails BR-CO-26",
       seller(logic::sellerkey::kVatId, ""),
       1,
       EInvoiceFormat::kXRechnungCii,
       {"USt-IdNr. der Firma fehlt; die Regeln der E-Rechnung (EN 16931) verlangen sie, die Steuernummer allein "
        "genügt nicht" +
        company}},
      {"ebInterface takes the tax number", seller(logic::sellerkey::kVatId, ""), 1, EInvoiceFormat::kEbInterface, {}},
      {"the seller's VAT id without its country",
       seller(logic::sellerkey::kVatId, "12345678"),
       1,
       EInvoiceFormat::kZugferd,
       {"USt-IdNr. der Firma \"12345678\" beginnt nicht mit einem Ländercode (z. B. DE123456789)" + company}},
      {"a country that does not exist",
       seller(logic::sellerkey::kCountry, "XX"),
       1,
       EInvoiceFormat::kXRechnungUbl,
       {"Land der Firma \"XX\" ist kein ISO-Ländercode (ISO 3166-1)" + company}},
      {"a BIC of the wrong form",
       seller(logic::sellerkey::kBic, "RZOO"),
       1,
       EInvoiceFormat::kXRechnungCii,
       {"BIC der Firma \"RZOO\" ist ungültig: 8 oder 11 Zeichen, Bank und Land in Buchstaben" + company}},
      {"the customer's VAT id of the wrong form",
       customerVatId("ATU1234"),
       3,
       EInvoiceFormat::kXRechnungCii,
       {"USt-IdNr. \"ATU1234\" beim Kunden 12 hat nicht die Form einer USt-IdNr. aus AT (z. B. ATU12345678) "
        "(Kunden / Verwalten, Feld UidNr)"}},
      {"the Leitweg-ID with a wrong check digit",
       [](Company& c) {
         ASSERT_TRUE(logic::writeBuyer(c.ctx, {10234, "", "04011000-12345-34", std::nullopt}).ok());
       },
       1,
       EInvoiceFormat::kXRechnungUbl,
       {"Die Leitweg-ID \"04011000-12345-34\" hat eine falsche Prüfziffer: richtig wäre 04011000-12345-03 "
        "(Kunden / Verwalten, Kunde 10234, E-Rechnung: Leitweg-ID/Referenz)"}},
      {"a unit code put into the table by another program",
       [](Company& c) {
         data::DBEINHCODE t(c.ctx.env);
         addRecord(t.table(), {{"EINHEIT", "Fas"}, {"CODE", "ABC"}});
         data::DBAPO apo(c.ctx.env);
         addRecord(apo.table(), {{"AUFTRAG", Value(4)},
                                 {"MENGE", Value(1)},
                                 {"EINHEIT", "Fas"},
                                 {"TXT", "Most"},
                                 {"VKP", Value(30)},
                                 {"SORT", Value(9)}});
       },
       4,
       EInvoiceFormat::kEbInterface,
       {"Einheit \"Fas\" der Position 2 hat den ungültigen Code \"ABC\" (Basisdaten, Einheiten-Codes (UN/ECE))"}},
      {"a position without unit, until the empty unit has a code",
       [](Company& c) {
         data::DBAPO apo(c.ctx.env);
         addRecord(apo.table(), {{"AUFTRAG", Value(2)},
                                 {"MENGE", Value(1)},
                                 {"EINHEIT", ""},
                                 {"TXT", "Kiste"},
                                 {"VKP", Value(3)},
                                 {"SORT", Value(9)}});
       },
       2,
       EInvoiceFormat::kXRechnungCii,
       {"Position 5 hat keine Einheit; geben Sie der leeren Einheit einen Einheitencode, z. B. C62 für Stück "
        "(Basisdaten, Einheiten-Codes (UN/ECE))"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case gets its own company, so one case's change never reaches another.
    Company c;
    testing::addEverything(c);
    // The change runs before writing. An ASSERT inside a change leaves only the lambda, so the
    // write still runs after a failed change.
    k.change(c);
    auto r = writeEInvoice(c.ctx, {k.order, k.format, "Müller & Söhne GmbH", {}});
    ASSERT_TRUE(r.ok()) << r.status().toString();
    EXPECT_EQ(r.value().problems, k.problems);
    // XML is produced exactly when there are no problems.
    EXPECT_EQ(r.value().xml.empty(), !k.problems.empty());
    if (std::string(k.what).starts_with("a position without unit")) {
      // What the pre-flight asks for: a code for the empty unit.
      ASSERT_TRUE(logic::setMapping(c.ctx, logic::CodeMapping::kUnit, "", "C62").ok());
      auto mapped = writeEInvoice(c.ctx, {k.order, k.format, "Müller & Söhne GmbH", {}});
      ASSERT_TRUE(mapped.ok());
      EXPECT_TRUE(mapped.value().problems.empty());
      EXPECT_NE(mapped.value().xml.find("unitCode=\"C62\""), std::string::npos);
    }
  }
}

// Our supplier number at the customer goes to ebInterface's biller.
TEST_F(EInvoice, TheSupplierNumberAtTheCustomerIsWritten) {
  // Customer 12, the customer of order 3, gets a supplier number.
  logic::BuyerData gruber{12, "", "EK-77", std::nullopt};
  gruber.billerId = "L-4711";
  ASSERT_TRUE(logic::writeBuyer(c_.ctx, gruber).ok());
  // The number is written inside Biller, after the contact, as ebInterface's
  // InvoiceRecipientsBillerID.
  EXPECT_NE(xmlOf(c_, 3, EInvoiceFormat::kEbInterface)
                .find("<Contact><Name>Eva Müller</Name></Contact><InvoiceRecipientsBillerID>L-4711"
                      "</InvoiceRecipientsBillerID></Biller>"),
            std::string::npos);
  EXPECT_EQ(xmlOf(c_, 2, EInvoiceFormat::kEbInterface).find("InvoiceRecipientsBillerID"), std::string::npos);
}

// A range into a folder that is not there yet makes it.
TEST_F(EInvoice, ARangeMakesItsFolder) {
  // The target is two folder levels that do not exist yet, the last one with a non-ASCII name.
  testkit::ScratchDir dir;
  EInvoiceRangeOptions o;
  o.fromOrder = 1;
  o.toOrder = 2;
  o.format = EInvoiceFormat::kXRechnungCii;
  o.sellerName = "M";
  o.directory = dir.path() + "/2025/März";
  auto range = writeEInvoiceRange(c_.ctx, o);
  ASSERT_TRUE(range.ok()) << range.status().toString();
  // Each file is named after its kind and its document number.
  EXPECT_TRUE(testkit::fileExists(dir.path() + "/2025/März/Rechnung_2025001.xml"));
  EXPECT_TRUE(testkit::fileExists(dir.path() + "/2025/März/Rechnung_2025002.xml"));
}

// A document whose total is below zero is printed as the kind its e-invoice is: an invoice that
// credits prints as a credit note with positive amounts and no terms.
TEST_F(EInvoice, ANegativeInvoicePrintsAsTheCreditNoteItIsWrittenAs) {
  // Order 8 is the invoice below zero.
  auto inv = logic::buildEInvoice(c_.ctx, 8, "M");
  ASSERT_TRUE(inv.ok() && inv.value().creditNote);
  auto printed = printedValues(c_, 8);
  // The print hands over "G" as the kind, ".T." for the turned totals, an empty terms text, the
  // built gross and net as positive cents, and no cGiroCode.
  EXPECT_EQ(printed["cAkoArt"], "G");
  EXPECT_EQ(printed["lGedreht"], ".T.");
  EXPECT_EQ(printed["cZiel"], "");
  EXPECT_EQ(printed["nBrutto"], std::to_string(inv.value().grossCents));
  EXPECT_EQ(printed["nNetto"], std::to_string(inv.value().netCents));
  EXPECT_EQ(printed.count("cGiroCode"), 0u);
  // Order 1 prints as an invoice and gets no lGedreht variable at all.
  auto ordinary = printedValues(c_, 1);
  EXPECT_EQ(ordinary["cAkoArt"], "R");
  EXPECT_EQ(ordinary.count("lGedreht"), 0u);
}

TEST_F(EInvoice, OnlyNumberedInvoicesAndCreditNotesAreWritten) {
  {
    data::DBAKO ako(c_.ctx.env);
    // Order 20 is of type "A": it has a number but is neither an invoice nor a credit note.
    addRecord(ako.table(), {{"AUFTRAG", Value(20)},
                            {"KNDNR", Value(11)},
                            {"TYP", "A"},
                            {"TYPNR", Value(5)},
                            {"TYPDATUM", Value(Date::fromYmd(2025, 3, 14))},
                            {"NTOBTO", "N"},
                            {"MWST", Value(19)}});
    // Order 21 is an invoice without a document number.
    addRecord(ako.table(),
              {{"AUFTRAG", Value(21)}, {"KNDNR", Value(11)}, {"TYP", "R"}, {"NTOBTO", "N"}, {"MWST", Value(19)}});
    data::DBAPO apo(c_.ctx.env);
    // Both orders get one position, so only their kind or their missing number can stop them.
    for (uint32_t a : {20u, 21u})
      addRecord(apo.table(), {{"AUFTRAG", Value(a)},
                              {"MENGE", Value(1)},
                              {"EINHEIT", "Stk"},
                              {"TXT", "Tisch"},
                              {"VKP", Value(100)},
                              {"SORT", Value(1)}});
  }
  // Refusals come back as problems with an ok status.
  auto quotation = writeEInvoice(c_.ctx, {20, EInvoiceFormat::kXRechnungCii, "M", {}});
  ASSERT_TRUE(quotation.ok());
  EXPECT_EQ(quotation.value().problems,
            (std::vector<std::string>{
                "Auftrag 20 ist keine Rechnung und keine Gutschrift; nur diese werden als E-Rechnung geschrieben"}));
  auto open = writeEInvoice(c_.ctx, {21, EInvoiceFormat::kEbInterface, "M", {}});
  ASSERT_TRUE(open.ok());
  EXPECT_EQ(open.value().problems,
            (std::vector<std::string>{"Auftrag 21 hat noch keine Belegnummer (Auftrag, Beleg endgültig drucken)"}));
  // An order that does not exist gives a NotFound status rather than a problem.
  EXPECT_TRUE(writeEInvoice(c_.ctx, {99, EInvoiceFormat::kEbInterface, "M", {}}).status().isNotFound());

  // A range passes over both and writes every other document, each in its customer's format.
  testkit::ScratchDir dir;
  // Customer 12 now prefers ebInterface.
  ASSERT_TRUE(logic::writeBuyer(c_.ctx, {12, "", "EK-77", EInvoiceFormat::kEbInterface}).ok());
  // No format is set, so each document is written in its customer's preferred format.
  EInvoiceRangeOptions o;
  o.fromOrder = 2;
  o.toOrder = 21;
  o.sellerName = "Müller & Söhne GmbH";
  o.directory = dir.path();
  auto range = writeEInvoiceRange(c_.ctx, o);
  ASSERT_TRUE(range.ok()) << range.status().toString();
  std::vector<std::string> names;
  // Each item of the range carries the path its result was written to.
  for (const auto& item : range.value()) names.push_back(std::filesystem::path(item.result.path).filename().string());
  // Orders 20 and 21 are left out without failing the range. The prefix follows the stored kind:
  // order 8, although it is written as a credit note, still gets "Rechnung".
  EXPECT_EQ(names, (std::vector<std::string>{"Rechnung_2025002.xml", "Rechnung_2025003.xml", "Rechnung_2025004.xml",
                                             "Gutschrift_2025005.xml", "Rechnung_2025006.xml", "Rechnung_2025007.xml",
                                             "Rechnung_2025008.xml", "Gutschrift_2025009.xml", "Rechnung_2025010.xml",
                                             "Rechnung_2025011.xml", "Rechnung_2025012.xml", "Rechnung_2025013.xml"}));
  // The file with number 2025003 carries the ebInterface 6p1 namespace because of customer 12's
  // preference.
  EXPECT_NE(testkit::readFile(dir.path() + "/Rechnung_2025003.xml").find("www.ebinterface.at/schema/6p1"),
            std::string::npos)
      << "the customer's preferred format";
  EXPECT_NE(testkit::readFile(dir.path() + "/Rechnung_2025002.xml").find("CrossIndustryInvoice"), std::string::npos)
      << "XRechnung CII where the customer prefers none";
}

}  // namespace
}  // namespace zentor::exports
