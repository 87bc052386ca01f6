/*
 * Builds the semicolon-separated field text for the accounting export: debtor master lines, the
 * two posting lines of each invoice or credit note, and the payment terms they use, plus short
 * texts for messages and listings. Each field goes through RZL by way of small helpers that append
 * one field each, and empty(n) adds n blank fields, so the layout of a line is fixed only by the
 * order of its appends. fibuTerms reads the slash-separated terms string, which fibuPostingLines
 * then uses for the due date and the three terms fields of the customer line.
 */
#include "logic/fibu.h"

#include <cstdio>

#include "base/strings.h"
#include "data/functions.h"
#include "logic/numbers.h"
#include "logic/texts.h"

namespace zentor::logic {
namespace {

using dbf::Value;

// A part of the terms as a whole number: leading digits after blanks, anything else ends it, so
// "2,5" is 2 the way the accounting program would read it.
int wholeNumber(std::string_view part) {
  part = base::trim(part);
  int n = 0;
  for (char c : part) {
    // The n > 99999 check stops before a seventh digit, so the result stays below 1,000,000 and
    // cannot overflow int: "1234567" gives 123456.
    if (c < '0' || c > '9' || n > 99999) break;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string text(std::string_view s) { return RZL(Value(std::string(s))); }
std::string whole(double n) { return RZL(Value(n)); }
std::string amount(double a) { return RZL(Value(a), false, 2); }
// One separator per field, so n separators make n empty fields.
std::string empty(int fields) { return std::string(static_cast<size_t>(fields), ';'); }
std::string blankZero(int n) { return RZL(Value(n), true); }

}  // namespace

FibuTerms fibuTerms(std::string_view ziel) {
  const std::string s(ziel);
  FibuTerms t;
  const int days = wholeNumber(data::TOKEN(s, 1, '/'));
  t.discountPercent = wholeNumber(data::TOKEN(s, 2, '/'));
  const int net = wholeNumber(data::TOKEN(s, 3, '/'));
  // Example "14/2/30": days 14, percent 2, net 30, so netDays is 30 and discountDays is 14;
  // "10/0/0" gives netDays 10 and discountDays 0, since days only count as discount days when a
  // percent is given.
  t.netDays = net != 0 ? net : days;
  t.discountDays = t.discountPercent != 0 ? days : 0;
  return t;
}

std::string fibuDebtorLine(const FibuCustomer& c) {
  // Trimming the joined text drops the blank an empty title would leave in front of the surname.
  const std::string titled(base::trim(std::string(base::trim(c.titel)) + " " + std::string(base::trim(c.zuname))));
  const int kind = GETKONTENART(c.account);
  std::string line = whole(c.account);
  line += kind != 0 ? whole(kind) : empty(1);
  line += empty(3);
  line += text(titled + " " + c.vorname);
  line += text(c.strasse);
  line += text(c.ort);
  line += empty(4);
  line += text(c.land);
  line += text(c.plz);
  line += text(c.zusatz);
  return line;
}

std::array<std::string, 2> fibuPostingLines(const FibuDocument& d) {
  const std::string number = whole(d.number);
  const std::string date = RZL(Value(d.date));
  const std::string prefix = d.creditNote ? "GU " : "AR ";
  // Fields 10 to 20 are the same on every line but for the document number in 15 and the rate.
  const std::string middle =
      empty(3) + whole(0) + text("AR") + number + whole(1) + whole(d.vatRate) + whole(2) + whole(0) + whole(1);
  const std::string label = text(prefix + std::to_string(d.number));

  std::string customer = whole(d.customerAccount) + whole(d.revenueAccount) + number;
  std::string revenue = whole(d.revenueAccount) + whole(d.customerAccount) + whole(0) + date + empty(1) + text("EUR");
  if (!d.creditNote) {
    // The due date is the document date plus netDays, and the terms fields after it are blank when
    // zero.
    customer += date + RZL(Value(d.date.addDays(d.terms.netDays))) + text("EUR") + amount(d.amounts.gross) + amount(0) +
                amount(0) + middle + blankZero(d.terms.netDays) + blankZero(d.terms.discountDays) +
                blankZero(d.terms.discountPercent) + label;
    revenue += amount(0) + amount(d.amounts.net) + amount(d.amounts.vat) + middle + empty(3) + label;
    return {customer, revenue};
  }
  customer +=
      date + empty(1) + text("EUR") + amount(0) + amount(d.amounts.gross) + amount(0) + middle + empty(3) + label;
  revenue += amount(d.amounts.net) + amount(0) + amount(-d.amounts.vat) + middle + empty(3) + label;
  // A credit note returns its revenue line first, with the net in the first amount column and the
  // VAT negated, and puts the customer's gross in the second amount column.
  return {revenue, customer};
}

std::string fibuUnmarkedMessage(const std::vector<uint32_t>& documentNumbers) {
  std::string list;
  for (uint32_t n : documentNumbers) list += (list.empty() ? "" : ", ") + std::to_string(n);
  return "Diese Belege stehen in den Exportdateien, sind aber an einem anderen Arbeitsplatz geöffnet und "
         "wurden nicht als übergeleitet markiert: " +
         list + ". Sie werden beim nächsten Lauf noch einmal exportiert.";
}

std::string fibuCustomerText(std::string_view zuname, std::string_view vorname, std::string_view ort) {
  return std::string(base::trim(zuname)) + " " + std::string(base::trim(vorname)) + " " + std::string(base::trim(ort));
}

std::string fibuNumberText(uint32_t number) {
  char buf[16];
  // %8u right-aligns in eight places, so 42 becomes six blanks then 42; longer numbers keep all
  // their digits and still fit buf.
  std::snprintf(buf, sizeof buf, "%8u", number);
  return buf;
}

std::string fibuAmountText(double gross) {
  std::string s = RZL(Value(gross), false, 2);
  s.pop_back();  // the field's ";"
  // Pads on the left to ten characters; a longer text is returned unchanged.
  return s.size() < 10 ? std::string(10 - s.size(), ' ') + s : s;
}

}  // namespace zentor::logic
