#include "exports/datev.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "base/strings.h"
#include "datev_headings.h"

namespace zentor::exports {
namespace {

constexpr size_t kBookingColumns = 125;
constexpr size_t kPersonColumns = 254;

// A text field: in quotes, inner quotes doubled, line breaks and tabs as blanks, cut to `most`
// characters (not bytes: the file holds one byte per character).
std::string quoted(std::string_view utf8, size_t most = 0) {
  std::string clean(most == 0 ? utf8 : std::string_view(firstChars(utf8, most)));
  for (char& c : clean) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  base::trimInPlace(clean);
  std::string out = "\"";
  for (char c : clean) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string twoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

std::string ddmm(dbf::Date d) { return twoDigits(d.day()) + twoDigits(d.month()); }
std::string ddmmyyyy(dbf::Date d) { return ddmm(d) + std::to_string(d.year()); }

// Belegfeld 1 takes only A-Z a-z 0-9 $ & % * + - / and at most 36 of them.
std::string belegfeld(std::string_view s) {
  std::string out;
  for (char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    std::string_view("$&%*+-/").find(c) != std::string_view::npos;
    if (ok && out.size() < 36) out += c;
  }
  return out;
}

// The 31 header fields; what differs between the two categories is passed in.
std::string headerLine(const DatevOptions& o, const char* category, const char* name, const char* version,
                       dbf::Date fiscalStart, dbf::Date from, dbf::Date to, std::string_view label) {
  const bool bookings = !from.empty();
  std::vector<std::string> f(31);
  f[0] = quoted("EXTF");
  f[1] = "700";
  f[2] = category;
  f[3] = quoted(name);
  f[4] = version;
  f[5] = o.created;
  f[7] = quoted("RE");
  f[8] = quoted("");
  f[9] = quoted("");
  f[10] = std::to_string(o.header.consultant);
  f[11] = std::to_string(o.header.client);
  f[12] = fiscalStart.dtos();
  f[13] = std::to_string(o.header.accountLength);
  if (bookings) {
    f[14] = from.dtos();
    f[15] = to.dtos();
  }
  f[16] = quoted(label, 30);
  f[17] = quoted(o.initials, 2);
  if (bookings) {
    f[18] = "1";  // Buchungstyp: financial accounting
    f[19] = "0";  // Rechnungslegungszweck: none in particular
    f[20] = "0";  // not written fixed: the adviser checks them before they count
    f[21] = quoted("EUR");
  }
  f[23] = quoted("");
  f[26] = quoted(o.header.chart);
  f[29] = quoted("");
  f[30] = quoted("");
  return joinFields(f);
}

std::string bookingLine(const DatevOptions& o, const AdviserBooking& b) {
  const logic::FibuDocument& d = b.doc;
  int64_t cents = centsOf(d.amounts.gross);
  // An invoice debits the customer, a credit note credits it; an amount below 0 turns the side,
  // since DATEV takes only positive amounts.
  bool debit = !d.creditNote;
  if (cents < 0) {
    cents = -cents;
    debit = !debit;
  }
  std::vector<std::string> f(kBookingColumns);
  f[0] = commaAmount(cents);
  f[1] = quoted(debit ? "S" : "H");
  f[2] = quoted("EUR");
  f[6] = std::to_string(datevPersonAccount(d.customerAccount, o.header.accountLength));
  f[7] = std::to_string(d.revenueAccount);
  if (!b.taxKey.empty()) f[8] = quoted(b.taxKey);
  f[9] = ddmm(d.date);
  f[10] = quoted(belegfeld(std::to_string(d.number)));
  f[13] = quoted(b.customerName, 60);
  if (const dbf::Date due = dueDateOf(d); !due.empty()) f[116] = ddmmyyyy(due);
  return joinFields(f);
}

std::string personLine(const AdviserCustomer& c, int accountLength) {
  std::vector<std::string> f(kPersonColumns);
  const std::string zuname(base::trim(c.zuname));
  const std::string vorname(base::trim(c.vorname));
  f[0] = std::to_string(datevPersonAccount(c.account, accountLength));
  if (c.firm) {
    f[1] = quoted(std::string(base::trim(zuname + " " + vorname)), 50);
    f[6] = quoted("2");
  } else {
    f[3] = quoted(zuname, 30);
    f[4] = quoted(vorname, 30);
    f[6] = quoted("1");
    if (!base::trim(c.titel).empty()) f[11] = quoted(base::trim(c.titel), 25);
  }
  f[7] = quoted(zuname, 15);
  // The VAT id splits into its country prefix and the number behind it.
  const std::string vat(base::trim(c.vatId));
  if (vat.size() > 2 && std::isupper(static_cast<unsigned char>(vat[0])) &&
      std::isupper(static_cast<unsigned char>(vat[1]))) {
    f[8] = quoted(vat.substr(0, 2));
    f[9] = quoted(std::string(base::trim(vat.substr(2))));
  }
  if (!base::trim(c.anrede).empty()) f[10] = quoted(base::trim(c.anrede), 30);
  const std::string strasse(base::trim(c.strasse));
  const std::string plz(base::trim(c.plz));
  const std::string ort(base::trim(c.ort));
  if (!strasse.empty() || !ort.empty()) f[14] = quoted("STR");
  if (!strasse.empty()) f[15] = quoted(strasse, 36);
  // DATEV takes postcodes of digits only; a foreign one with letters goes before the town.
  if (base::allDigits(plz)) {
    f[17] = quoted(plz);
    if (!ort.empty()) f[18] = quoted(ort, 30);
  } else if (!plz.empty() || !ort.empty()) {
    f[18] = quoted(std::string(base::trim(plz + " " + ort)), 30);
  }
  if (!c.country.empty()) f[19] = quoted(c.country);
  if (!base::trim(c.zusatz).empty()) f[21] = quoted(base::trim(c.zusatz), 36);
  if (!c.email.empty()) f[32] = quoted(c.email, 60);
  f[98] = quoted(std::to_string(c.kndnr));
  if (c.terms.netDays > 0) f[109] = std::to_string(c.terms.netDays);
  if (c.terms.discountPercent > 0) f[110] = commaAmount(int64_t{c.terms.discountPercent} * 100);
  return joinFields(f);
}

}  // namespace

uint64_t datevPersonAccount(uint32_t account, int accountLength) {
  uint64_t a = account;
  // Our accounts have five digits: at length 4 they are DATEV's debtor accounts as they are.
  for (int i = 4; i < accountLength; ++i) a *= 10;
  return a;
}

std::vector<OutputFile> datevFiles(const DatevOptions& o, const std::vector<AdviserBooking>& bookings,
                                   const std::vector<AdviserCustomer>& customers) {
  std::vector<OutputFile> files;
  // One batch per calendar year within a fiscal year: DATEV refuses a batch across either.
  struct Batch {
    dbf::Date fiscalStart, from, to;
    std::vector<const AdviserBooking*> bookings;
  };
  std::map<std::pair<int32_t, int>, Batch> batches;  // by fiscal-year start and calendar year
  for (const AdviserBooking& b : bookings) {
    const dbf::Date start = logic::fiscalYearStartOf(b.doc.date, o.header.fiscalDay, o.header.fiscalMonth);
    Batch& batch = batches[{start.julian(), b.doc.date.year()}];
    batch.fiscalStart = start;
    if (batch.from.empty() || b.doc.date < batch.from) batch.from = b.doc.date;
    if (batch.to.empty() || b.doc.date > batch.to) batch.to = b.doc.date;
    batch.bookings.push_back(&b);
  }
  for (const auto& [key, batch] : batches) {
    std::vector<std::string> lines;
    lines.push_back(
        headerLine(o, "21", "Buchungsstapel", "13", batch.fiscalStart, batch.from, batch.to, "Ausgangsrechnungen"));
    lines.push_back(std::string(datev::kBookingHeadings));
    for (const AdviserBooking* b : batch.bookings) lines.push_back(bookingLine(o, *b));
    files.push_back(encodeFile("EXTF_Buchungsstapel_" + batch.from.dtos() + "_" + batch.to.dtos() + ".csv", lines));
  }
  if (!customers.empty()) {
    std::vector<const AdviserCustomer*> sorted;
    for (const AdviserCustomer& c : customers) sorted.push_back(&c);
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->account < b->account; });
    std::vector<std::string> lines;
    const dbf::Date start = logic::fiscalYearStartOf(o.runDate, o.header.fiscalDay, o.header.fiscalMonth);
    lines.push_back(headerLine(o, "16", "Debitoren/Kreditoren", "5", start, {}, {}, "Debitoren"));
    lines.push_back(std::string(datev::kPersonHeadings));
    for (const AdviserCustomer* c : sorted) lines.push_back(personLine(*c, o.header.accountLength));
    files.push_back(encodeFile("EXTF_Debitoren_Kreditoren_" + o.runDate.dtos() + ".csv", lines));
  }
  return files;
}

}  // namespace zentor::exports
