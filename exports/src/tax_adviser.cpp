/*
 * Classifies customers as firms or persons, formats semicolon-joined fields and amounts with a
 * decimal comma, and derives due dates for the tax adviser export. It also keeps a record of which
 * customers were already sent. That record is a text file in the data directory with one line per
 * format letter and account, holding a fingerprint of the customer's exported values.
 * readSentCustomers and writeSentCustomers convert that file both ways, and fingerprintOf builds
 * the hash, so any change to an exported value changes the fingerprint. The remaining functions
 * find a format's export files on disk and read the configured default format.
 */
#include "exports/tax_adviser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "base/strings.h"
#include "data/tables.h"
#include "exports/fibu.h"
#include "os/inifile.h"

namespace zentor::exports {

// A trimmed, upper-cased salutation starting with FIRMA always means a firm. Otherwise any first
// name means a person. Without a first name, only a salutation that starts with neither HERR nor
// FRAU counts as a firm; "Herrn Meier" with no first name is a person.
bool isFirm(std::string_view anrede, std::string_view vorname) {
  const std::string salutation = base::upperAscii(base::trim(anrede));
  if (salutation.rfind("FIRMA", 0) == 0) return true;
  if (!base::trim(vorname).empty()) return false;
  return salutation.rfind("HERR", 0) != 0 && salutation.rfind("FRAU", 0) != 0;
}

// Encodes the lines in memory, replacing characters that cannot be mapped, and returns the bytes
// with any problems found. Nothing reaches disk here, because commit is never called.
OutputFile encodeFile(std::string name, const std::vector<std::string>& lines) {
  TextFileOptions options;
  options.unmappable = Unmappable::kReplace;
  TextFileWriter w(name, options);
  for (const std::string& l : lines) w.line(l);
  return {std::move(name), w.bytes(), w.problems()};
}

// Steps over whole UTF-8 sequences, judging each by its lead byte alone; the min keeps a sequence
// cut off at the end from reaching past the input. For example, "Müller" with most 2 stops after
// the two-byte ü, at byte 3.
std::string firstChars(std::string_view utf8, size_t most) {
  size_t i = 0;
  for (size_t chars = 0; i < utf8.size() && chars < most; ++chars) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    i += lead < 0xC0 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  }
  return std::string(utf8.substr(0, std::min(i, utf8.size())));
}

std::string joinFields(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ';';
    line += fields[i];
  }
  return line;
}

dbf::Date dueDateOf(const logic::FibuDocument& doc) {
  if (doc.creditNote || doc.terms.netDays <= 0) return {};
  return doc.date.addDays(doc.terms.netDays);
}

// Rounds half away from zero: 0.125 gives 12.5 and then 13 cents.
int64_t centsOf(double amount) { return std::llround(amount * 100); }

// Works on the magnitude, so a negative amount gets a single leading sign: -5 gives "-0,05" and
// 123456 gives "1234,56".
std::string commaAmount(int64_t cents) {
  const uint64_t a = cents < 0 ? static_cast<uint64_t>(-cents) : static_cast<uint64_t>(cents);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%llu,%02llu", cents < 0 ? "-" : "", static_cast<unsigned long long>(a / 100),
                static_cast<unsigned long long>(a % 100));
  return buf;
}

std::string sentCustomersPath(const logic::Context& ctx) { return ctx.env.dataDir + "FIBUSTB.TXT"; }

base::Result<SentCustomers> readSentCustomers(const logic::Context& ctx) {
  SentCustomers sent;
  auto content = readTextFile(sentCustomersPath(ctx));
  if (!content.ok()) {
    if (content.status().isNotFound()) return sent;
    return content.status();
  }
  // A line that does not read as ours counts as not sent: the customer is sent again, which the
  // adviser's program takes as an update.
  for (const std::string& line : content.value().lines) {
    // A line counts as ours only if its first semicolon is at index 1, after the format letter,
    // and an all-digit account is followed by a second semicolon. Everything after that semicolon
    // is the fingerprint.
    const size_t a = line.find(';');
    const size_t b = a == std::string::npos ? a : line.find(';', a + 1);
    if (a != 1 || b == std::string::npos || !base::allDigits(line.substr(2, b - 2))) continue;
    const auto account = static_cast<uint32_t>(std::strtoul(line.substr(2, b - 2).c_str(), nullptr, 10));
    // A later line for the same letter and account overwrites an earlier one.
    sent.fingerprints[{line[0], account}] = line.substr(b + 1);
  }
  return sent;
}

base::Status writeSentCustomers(const logic::Context& ctx, const SentCustomers& sent) {
  std::vector<std::string> lines;
  for (const auto& [key, fingerprint] : sent.fingerprints) {
    lines.push_back(std::string(1, key.first) + ";" + std::to_string(key.second) + ";" + fingerprint);
  }
  return writeFileAtomically(sentCustomersPath(ctx), encodeFile("FIBUSTB.TXT", lines).bytes);
}

std::string fingerprintOf(const AdviserCustomer& c) {
  // FNV-1a over every value the files carry, each ended by a unit separator.
  uint64_t h = 14695981039346656037ull;
  const auto add = [&h](std::string_view s) {
    for (char ch : s) h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    h = (h ^ 0x1Fu) * 1099511628211ull;
  };
  // Values are trimmed first, so blanks added at either edge do not change the fingerprint.
  for (const std::string* s : {&c.anrede, &c.titel, &c.zuname, &c.vorname, &c.zusatz, &c.strasse, &c.plz, &c.ort,
                               &c.country, &c.vatId, &c.email}) {
    add(base::trim(*s));
  }
  add(std::to_string(c.kndnr));
  add(std::to_string(c.terms.netDays) + "/" + std::to_string(c.terms.discountDays) + "/" +
      std::to_string(c.terms.discountPercent));
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// Only BMD maps to 'B'; every other format, the standard one included, shares 'D'.
char formatLetter(logic::FibuFormat f) { return f == logic::FibuFormat::kBmd ? 'B' : 'D'; }

// Collects the distinct VAT rates of type R or G documents that are not yet marked FIBU_DONE and
// are dated on or before until; empty dates are skipped. The set drops duplicate rates and returns
// them in ascending order.
base::Result<std::vector<int>> dueVatRates(const logic::Context& ctx, dbf::Date until) {
  data::DBAKO ako(ctx.env);
  if (!ako.ok()) return ako.status();
  std::set<int> rates;
  base::Status s = ako->eval([&](dbf::Table& t) {
    const std::string typ = t.getString("TYP");
    const dbf::Date date = t.getDate("TYPDATUM");
    if (!t.getLogical("FIBU_DONE") && (typ == "R" || typ == "G") && !date.empty() && date <= until) {
      rates.insert(static_cast<int>(t.getNumber("MWST")));
    }
    return true;
  });
  if (!s.ok()) return s;
  return std::vector<int>(rates.begin(), rates.end());
}

// The standard format has fixed file names, and only those that exist are listed. The other
// formats are found by name prefix among the data directory's .csv files and then sorted. A
// filesystem error leaves files out instead of failing the call.
std::vector<std::string> fibuFormatFiles(const data::Env& env, logic::FibuFormat format) {
  std::vector<std::string> out;
  if (format == logic::FibuFormat::kStandard) {
    const FibuFiles f = fibuFiles(env);
    std::error_code ec;
    for (const std::string& p : {f.debtor, f.posting}) {
      if (std::filesystem::exists(p, ec)) out.push_back(p);
    }
    return out;
  }
  const std::vector<std::string> prefixes =
      format == logic::FibuFormat::kDatev
          ? std::vector<std::string>{"EXTF_Buchungsstapel_", "EXTF_Debitoren_Kreditoren_"}
          : std::vector<std::string>{"BMD_Buchungen_", "BMD_Personenkonten_"};
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(env.dataDir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() < 4 || name.substr(name.size() - 4) != ".csv") continue;
    for (const std::string& prefix : prefixes) {
      if (name.rfind(prefix, 0) == 0) out.push_back(env.dataDir + name);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool fibuFilesExist(const data::Env& env, logic::FibuFormat format) { return !fibuFormatFiles(env, format).empty(); }

// Without settings, or when the configured name yields no format, the standard format is used.
logic::FibuFormat defaultFibuFormat(const logic::Context& ctx) {
  if (!ctx.ini) return logic::FibuFormat::kStandard;
  return logic::fibuFormatFromName(ctx.ini->GETSTRING(logic::kTaxAdviserSection, logic::taxkey::kFormat))
      .value_or(logic::FibuFormat::kStandard);
}

}  // namespace zentor::exports
