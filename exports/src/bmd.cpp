/*
 * Builds the BMD export files for the adviser from bookings and customers. Each booking becomes
 * one line through bookingLine, and each customer one line through personLine. Both build their
 * fields with joinFields, and encodeFile turns the lines, with the column heading first, into an
 * OutputFile. The booking file is named after the earliest and latest document dates. The person
 * file is sorted by account and named after the run date. An empty input list produces no file of
 * that kind, so the result may hold zero, one or two files.
 */
#include "exports/bmd.h"

#include <algorithm>
#include <cstdio>

#include "base/strings.h"

namespace zentor::exports {
namespace {

// A text field: trimmed, a ";" (the separator) becomes ",", a line break a blank.
std::string text(std::string_view s) {
  std::string out(base::trim(s));
  for (char& c : out) {
    if (c == ';') c = ',';
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  return out;
}

// An empty date gives an empty field. Any other date is written zero-padded as DD.MM.YYYY.
std::string date(dbf::Date d) {
  if (d.empty()) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day(), d.month(), d.year());
  return buf;
}

// Invoices carry "1" and credit notes "2". The document number fills two fields. vatNegative flips
// the sign of the VAT amount only, never the gross. Amounts go to commaAmount in cents, via
// centsOf.
std::string bookingLine(const BmdOptions& o, const AdviserBooking& b) {
  const logic::FibuDocument& d = b.doc;
  const int64_t vat = centsOf(d.amounts.vat);
  const std::string number = std::to_string(d.number);
  return joinFields({"0", std::to_string(d.customerAccount), std::to_string(d.revenueAccount), number, date(d.date),
                     "AR", d.creditNote ? "2" : "1", std::to_string(static_cast<int>(d.vatRate)), b.taxCode,
                     commaAmount(centsOf(d.amounts.gross)), commaAmount(o.vatNegative ? -vat : vat),
                     text(b.customerName), number, date(dueDateOf(d))});
}

std::string personLine(const AdviserCustomer& c) {
  const std::string zuname = text(c.zuname);
  const std::string vorname = text(c.vorname);
  // For a firm, surname and first name form one name, trimmed so that a missing first name leaves
  // no trailing blank, and the first name and title fields stay empty. For a person, the surname
  // stands alone.
  const std::string name = c.firm ? std::string(base::trim(zuname + " " + vorname)) : zuname;
  std::string discountPercent;
  // commaAmount takes cents, so a whole percent is passed times 100; for example, 3 % goes in as
  // 300. A zero or negative value leaves the field empty, and so do zero net or discount days.
  if (c.terms.discountPercent > 0) discountPercent = commaAmount(int64_t{c.terms.discountPercent} * 100);
  // The short-name field is the first 15 characters of the cleaned surname, trimmed after cutting
  // so that a cut ending in a blank loses it.
  return joinFields({std::to_string(c.account), name, c.firm ? "" : vorname, c.firm ? "" : text(c.titel),
                     std::string(base::trim(firstChars(zuname, 15))), text(c.strasse), text(c.plz), text(c.ort),
                     c.country, text(c.vatId), text(c.email), std::to_string(c.kndnr),
                     c.terms.netDays > 0 ? std::to_string(c.terms.netDays) : "",
                     c.terms.discountDays > 0 ? std::to_string(c.terms.discountDays) : "", discountPercent});
}

}  // namespace

std::vector<OutputFile> bmdFiles(const BmdOptions& o, const std::vector<AdviserBooking>& bookings,
                                 const std::vector<AdviserCustomer>& customers) {
  std::vector<OutputFile> files;
  if (!bookings.empty()) {
    // from and to start at the first booking's date and widen over all bookings, so input order
    // does not matter for the file name.
    dbf::Date from = bookings.front().doc.date, to = from;
    std::vector<std::string> lines = {kBmdBookingColumns};
    for (const AdviserBooking& b : bookings) {
      from = std::min(from, b.doc.date);
      to = std::max(to, b.doc.date);
      lines.push_back(bookingLine(o, b));
    }
    files.push_back(encodeFile("BMD_Buchungen_" + from.dtos() + "_" + to.dtos() + ".csv", lines));
  }
  if (!customers.empty()) {
    // Pointers are sorted so the caller's vector is left untouched. std::sort is not stable, so
    // customers with equal accounts can come out in any order.
    std::vector<const AdviserCustomer*> sorted;
    for (const AdviserCustomer& c : customers) sorted.push_back(&c);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->account < b->account; });
    std::vector<std::string> lines = {kBmdPersonColumns};
    for (const AdviserCustomer* c : sorted) lines.push_back(personLine(*c));
    files.push_back(encodeFile("BMD_Personenkonten_" + o.runDate.dtos() + ".csv", lines));
  }
  return files;
}

}  // namespace zentor::exports
