// MT940 as German and Austrian banks give it: the SWIFT fields of a customer statement, field 86
// in the structure of the German "Geschäftsvorfallcode" (?20..?29 remittance, ?30 bank code or
// BIC, ?31 account or IBAN, ?32/?33 name). The text is mostly ISO-8859-1, sometimes code page 850
// and lately UTF-8; which one it is comes from the bytes.

#include <map>

#include "bank_formats.h"
#include "base/codepage.h"
#include "base/strings.h"

namespace zentor::exports::bank {

namespace {

// UTF-8 when the bytes are; else code page 850 when its umlauts (which are control characters
// in ISO-8859-1) outnumber the ISO-8859-1 umlauts, else ISO-8859-1 (read as Windows-1252).
std::string toUtf8(std::string_view b) {
  if (validUtf8(b)) return std::string(b);
  size_t dos = 0, latin = 0;
  for (char ch : b) {
    switch (static_cast<unsigned char>(ch)) {
      case 0x81:
      case 0x84:
      case 0x8E:
      case 0x94:
      case 0x99:
      case 0x9A:
      case 0xE1:
        ++dos;
        break;
      case 0xC4:
      case 0xD6:
      case 0xDC:
      case 0xE4:
      case 0xF6:
      case 0xFC:
      case 0xDF:
        ++latin;
        break;
      default:
        break;
    }
  }
  return base::toUtf8(b, dos > latin ? base::CodePage::kCp850 : base::CodePage::kCp1252);
}

struct Field {
  std::string tag;    // "61", "86", "60F", ...
  std::string value;  // lines joined by '\n'
};

bool fieldStart(std::string_view line, std::string& tag, std::string_view& rest) {
  if (line.size() < 4 || line[0] != ':' || line[1] < '0' || line[1] > '9' || line[2] < '0' || line[2] > '9')
    return false;
  size_t colon = 3;
  if (line[3] != ':') {
    if (line.size() < 5 || line[4] != ':' || !((line[3] >= 'A' && line[3] <= 'Z'))) return false;
    colon = 4;
  }
  tag = std::string(line.substr(1, colon - 1));
  rest = line.substr(colon + 1);
  return true;
}

std::vector<Field> fields(std::string_view text) {
  std::vector<Field> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string tag;
    std::string_view rest;
    if (fieldStart(line, tag, rest)) {
      out.push_back({tag, std::string(rest)});
    } else if (line == "-" || line == "-}" || line.starts_with("{") || base::trim(line).empty()) {
      // statement end, SWIFT block headers, blank lines
      if (line == "-" || line == "-}") out.push_back({"-", ""});
    } else if (!out.empty() && out.back().tag != "-") {
      out.back().value += "\n";
      out.back().value += line;
    } else {
      out.push_back({"?", std::string(line)});
    }
  }
  return out;
}

dbf::Date yymmdd(std::string_view s) {
  if (s.size() < 6 || !base::allDigits(s.substr(0, 6))) return {};
  const int yy = std::stoi(std::string(s.substr(0, 2)));
  // SWIFT years: 80..99 are the 1900s, as the banks' own readers take them.
  const int year = yy >= 80 ? 1900 + yy : 2000 + yy;
  return dbf::Date::fromYmd(year, std::stoi(std::string(s.substr(2, 2))), std::stoi(std::string(s.substr(4, 2))));
}

// "C231231EUR1234,56": the sign, date and amount of a balance.
bool balance(std::string_view v, int64_t& cents, std::string& currency) {
  v = base::trim(v);
  if (v.size() < 11 || (v[0] != 'C' && v[0] != 'D') || yymmdd(v.substr(1)).empty()) return false;
  currency = std::string(v.substr(7, 3));
  if (!parseAmount(v.substr(10), ',', cents)) return false;
  if (v[0] == 'D') cents = -cents;
  return true;
}

struct Line61 {
  dbf::Date value, booking;
  int64_t cents = 0;  // signed
  std::string customerRef, bankRef;
};

bool parse61(const std::string& v, Line61& out) {
  const size_t nl = v.find('\n');
  const std::string_view first = std::string_view(v).substr(0, nl);
  out.value = yymmdd(first);
  if (out.value.empty()) return false;
  size_t i = 6;
  if (first.size() >= 10 && base::allDigits(first.substr(6, 4))) {
    const int month = std::stoi(std::string(first.substr(6, 2))), day = std::stoi(std::string(first.substr(8, 2)));
    int year = out.value.year();
    if (month == 12 && out.value.month() == 1) --year;
    if (month == 1 && out.value.month() == 12) ++year;
    out.booking = dbf::Date::fromYmd(year, month, day);
    if (out.booking.empty()) return false;
    i = 10;
  } else {
    out.booking = out.value;
  }
  bool credit;
  if (first.substr(i, 2) == "RC") {
    credit = false;  // reversal of a credit takes money away
    i += 2;
  } else if (first.substr(i, 2) == "RD") {
    credit = true;
    i += 2;
  } else if (first.substr(i, 1) == "C" || first.substr(i, 1) == "D") {
    credit = first[i] == 'C';
    i += 1;
  } else {
    return false;
  }
  if (i < first.size() && first[i] >= 'A' && first[i] <= 'Z') ++i;  // funds code: last letter of the currency
  const size_t amountStart = i;
  while (i < first.size() && ((first[i] >= '0' && first[i] <= '9') || first[i] == ',')) ++i;
  int64_t cents = 0;
  if (!parseAmount(first.substr(amountStart, i - amountStart), ',', cents)) return false;
  out.cents = credit ? cents : -cents;
  if (i + 4 > first.size()) return false;  // the transaction type: N, F or S and three characters
  i += 4;
  const std::string_view refs = first.substr(i);
  const size_t slashes = refs.find("//");
  out.customerRef = std::string(base::trim(refs.substr(0, slashes)));
  if (slashes != std::string_view::npos) out.bankRef = std::string(base::trim(refs.substr(slashes + 2)));
  return true;
}

// Field 86: "166?00GUTSCHRIFT?20...": the business code, then sub-fields introduced by a
// separator (mostly '?') and two digits. Without that structure the whole field is the text.
std::map<int, std::string> subfields(const std::string& v) {
  std::string flat;
  for (char c : v)
    if (c != '\n') flat += c;
  std::map<int, std::string> out;
  if (flat.size() < 4 || !base::allDigits(flat.substr(0, 3))) return out;
  const char sep = flat[3];
  if (sep == ' ' || (sep >= '0' && sep <= '9')) return out;
  size_t i = 3;
  while (i < flat.size()) {
    if (flat[i] != sep || i + 2 >= flat.size() || flat[i + 1] < '0' || flat[i + 1] > '9' || flat[i + 2] < '0' ||
        flat[i + 2] > '9')
      return {};
    const int key = (flat[i + 1] - '0') * 10 + (flat[i + 2] - '0');
    size_t j = i + 3;
    while (j < flat.size() && flat[j] != sep) ++j;
    out[key] += flat.substr(i + 3, j - i - 3);
    i = j;
  }
  return out;
}

// The value after a SEPA keyword ("EREF+", "SVWZ+") up to the next keyword.
std::string sepaPart(const std::string& text, const std::string& key) {
  static const char* const kKeys[] = {"EREF+", "KREF+", "MREF+", "CRED+", "DEBT+", "SVWZ+",
                                      "ABWA+", "ABWE+", "COAM+", "OAMT+", "IBAN+", "BIC+"};
  const size_t at = text.find(key);
  if (at == std::string::npos) return {};
  const size_t start = at + key.size();
  size_t end = text.size();
  for (const char* k : kKeys) {
    const size_t n = text.find(k, start);
    if (n != std::string::npos && n < end) end = n;
  }
  return std::string(base::trim(std::string_view(text).substr(start, end - start)));
}

std::string oneLine(const std::string& s) {
  std::string out;
  for (char c : s) {
    const char d = c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
    if (!(d == ' ' && (out.empty() || out.back() == ' '))) out += d;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

base::Status parseMt940(std::string_view bytes, const std::string& name, BankStatement& out) {
  const std::string text = toUtf8(bytes);
  const std::vector<Field> all = fields(text);

  BankStatement mine;
  std::string account, statementNo, currency;
  bool open = false, haveOpening = false;
  int64_t opening = 0, movements = 0;
  int statements = 0, position = 0;
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t last = kNone;  // the entry a field 86 describes
  auto where = [&] { return "Auszug " + (statementNo.empty() ? std::to_string(statements) : statementNo) + ": "; };

  for (const Field& f : all) {
    if (f.tag == "?") return damaged("Zeile außerhalb eines Feldes: \"" + f.value.substr(0, 40) + "\"");
    if (f.tag == "-") continue;
    if (f.tag == "20") {
      if (open) return damaged(where() + "Schlusssaldo (:62F:) fehlt");
      open = true;
      ++statements;
      account.clear();
      statementNo.clear();
      haveOpening = false;
      movements = 0;
      position = 0;
      last = kNone;
      continue;
    }
    if (!open) return damaged("Feld :" + f.tag + ": vor dem Beginn eines Auszugs (:20:)");
    if (f.tag == "25") {
      const std::string v(base::trim(f.value));
      const size_t slash = v.find('/');
      account = slash != std::string::npos ? germanIban(v.substr(0, slash), v.substr(slash + 1)) : std::string();
      if (account.empty()) account = v;
    } else if (f.tag == "28C" || f.tag == "28") {
      statementNo = std::string(base::trim(f.value));
    } else if (f.tag == "60F" || f.tag == "60M") {
      if (!balance(f.value, opening, currency)) return damaged(where() + "Anfangssaldo (:60F:) ungültig");
      haveOpening = true;
    } else if (f.tag == "61") {
      if (!haveOpening || account.empty()) return damaged(where() + "Umsatz vor Konto und Anfangssaldo");
      Line61 l;
      if (!parse61(f.value, l))
        return damaged(where() + "Umsatzzeile (:61:) ungültig: " + oneLine(f.value).substr(0, 40));
      ++position;
      movements += l.cents;
      logic::BankEntry e;
      e.accountIban = account;
      e.bookingDate = l.booking;
      e.valueDate = l.value;
      e.amountCents = l.cents;
      e.currency = currency;
      const bool noBankRef = l.bankRef.empty() || l.bankRef == "NONREF";
      const bool noCustomerRef = l.customerRef.empty() || l.customerRef == "NONREF";
      // Without a reference the statement number and position tell the entries apart.
      e.bankRef = !noBankRef       ? l.bankRef
                  : !noCustomerRef ? l.customerRef
                                   : statementNo + "/" + std::to_string(position);
      e.source = name;
      mine.entries.push_back(std::move(e));
      last = mine.entries.size() - 1;
    } else if (f.tag == "86") {
      if (last == kNone) continue;  // information on the whole statement
      logic::BankEntry& entry = mine.entries[last];
      const std::map<int, std::string> sub = subfields(f.value);
      if (sub.empty()) {
        entry.remittance = oneLine(f.value);
      } else {
        std::string purpose;
        for (int k = 20; k <= 29; ++k)
          if (auto it = sub.find(k); it != sub.end()) purpose += it->second;
        for (int k = 60; k <= 63; ++k)
          if (auto it = sub.find(k); it != sub.end()) purpose += it->second;
        const std::string svwz = sepaPart(purpose, "SVWZ+");
        entry.remittance = oneLine(svwz.empty() ? purpose : svwz);
        entry.endToEndRef = sepaPart(purpose, "EREF+");
        if (entry.endToEndRef == "NOTPROVIDED") entry.endToEndRef.clear();
        std::string payer;
        if (auto it = sub.find(32); it != sub.end()) payer += it->second;
        if (auto it = sub.find(33); it != sub.end()) payer += it->second;
        entry.counterpartyName = oneLine(payer);
        if (auto it = sub.find(31); it != sub.end()) entry.counterpartyIban = std::string(base::trim(it->second));
      }
      last = kNone;
    } else if (f.tag == "62F" || f.tag == "62M") {
      int64_t closing = 0;
      std::string closingCurrency;
      if (!balance(f.value, closing, closingCurrency)) return damaged(where() + "Schlusssaldo (:62F:) ungültig");
      if (!haveOpening) return damaged(where() + "Anfangssaldo (:60F:) fehlt");
      // Opening balance plus the movements must give the closing one: a truncated or altered
      // statement is caught here instead of booked in part.
      if (opening + movements != closing)
        return damaged(where() + "Anfangssaldo und Umsätze ergeben nicht den Schlusssaldo");
      open = false;
      last = kNone;
    }
  }
  if (open) return damaged(where() + "Schlusssaldo (:62F:) fehlt, die Datei ist unvollständig");
  if (statements == 0) return damaged("kein Auszug (:20:) gefunden");
  out.entries.insert(out.entries.end(), mine.entries.begin(), mine.entries.end());
  out.files.push_back(name + " (MT940)");
  return base::Status::OK();
}

}  // namespace zentor::exports::bank
