/*
 * Checks the shape of identifiers that e-invoices carry: VAT ids against a per-country pattern
 * table, BICs by length, character classes and country code, and Leitweg-IDs by their parts and
 * ISO 7064 Mod 97-10 check digits. vatIdProblem and leitwegIdProblem return a German message for
 * the user, or nullopt when nothing is wrong or the value is not theirs to judge; validBic answers
 * yes or no. fitsAny splits a pattern list and hands each alternative to fitsForm. mod97 serves
 * both for computing Leitweg check digits and for verifying them.
 */
#include "logic/einvoice_codes.h"

#include <array>
#include <cctype>

namespace zentor::logic {
namespace {

// Only ASCII digits and upper-case letters count; mod97 upper-cases before asking, the other
// callers in this file do not.
bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return c >= 'A' && c <= 'Z'; }

// The forms of the member states' VAT ids after the prefix: "d" a digit, "a" a letter, "x" a
// letter or digit, "i" a letter, "+" or "*" (Ireland's old form), an upper-case letter itself;
// alternatives separated by "|".
struct VatForm {
  // The two letters the id starts with, compared exactly by vatIdProblem.
  std::string_view prefix;
  // Each alternative has a fixed length, so a country whose ids vary in length lists one form per
  // length, as RO does from 2 to 10 digits.
  std::string_view forms;
  std::string_view example;
};
// Searched in order by vatIdProblem; a prefix missing here is only checked to be a known country
// code.
constexpr std::array<VatForm, 28> kVatForms{{
    {"AT", "Udddddddd", "ATU12345678"},
    {"BE", "0ddddddddd|1ddddddddd", "BE0123456789"},
    {"BG", "ddddddddd|dddddddddd", "BG123456789"},
    {"CY", "dddddddda", "CY12345678X"},
    {"CZ", "dddddddd|ddddddddd|dddddddddd", "CZ12345678"},
    {"DE", "ddddddddd", "DE123456789"},
    {"DK", "dddddddd", "DK12345678"},
    {"EE", "ddddddddd", "EE123456789"},
    {"EL", "ddddddddd", "EL123456789"},
    {"ES", "xdddddddx", "ESX1234567X"},
    {"FI", "dddddddd", "FI12345678"},
    {"FR", "xxddddddddd", "FR12345678901"},
    {"HR", "ddddddddddd", "HR12345678901"},
    {"HU", "dddddddd", "HU12345678"},
    {"IE", "ddddddda|dddddddaa|diddddda", "IE1234567X"},
    {"IT", "ddddddddddd", "IT12345678901"},
    {"LT", "ddddddddd|dddddddddddd", "LT123456789"},
    {"LU", "dddddddd", "LU12345678"},
    {"LV", "ddddddddddd", "LV12345678901"},
    {"MT", "dddddddd", "MT12345678"},
    {"NL", "dddddddddBdd", "NL123456789B01"},
    {"PL", "dddddddddd", "PL1234567890"},
    {"PT", "ddddddddd", "PT123456789"},
    {"RO", "dd|ddd|dddd|ddddd|dddddd|ddddddd|dddddddd|ddddddddd|dddddddddd", "RO1234567890"},
    {"SE", "dddddddddddd", "SE123456789012"},
    {"SI", "dddddddd", "SI12345678"},
    {"SK", "dddddddddd", "SK1234567890"},
    {"XI", "ddddddddd|dddddddddddd|GDddd|HAddd", "XI123456789"},
}};

// The length must match exactly and each position must satisfy its pattern character;
// "dddddddddBdd" takes "123456789B01" but not "123456789b01", since a literal must match itself,
// case included.
bool fitsForm(std::string_view form, std::string_view rest) {
  if (form.size() != rest.size()) return false;
  for (size_t i = 0; i < form.size(); ++i) {
    const char f = form[i], c = rest[i];
    const bool ok = f == 'd'   ? digit(c)
                    : f == 'a' ? letter(c)
                    : f == 'x' ? digit(c) || letter(c)
                    : f == 'i' ? letter(c) || c == '+' || c == '*'
                               : c == f;
    if (!ok) return false;
  }
  return true;
}

// On the last alternative find returns npos, and substr(0, npos) takes the rest whole, so a list
// without a bar is a single form; an empty alternative matches only an empty rest.
bool fitsAny(std::string_view forms, std::string_view rest) {
  while (true) {
    const size_t bar = forms.find('|');
    if (fitsForm(forms.substr(0, bar), rest)) return true;
    if (bar == std::string_view::npos) return false;
    forms.remove_prefix(bar + 1);
  }
}

// ISO 7064 Mod 97-10 over digits and letters (A = 10 ... Z = 35); hyphens are left out. -1 for any
// other character.
int mod97(std::string_view text) {
  // Only the running remainder is kept, so text of any length stays small: at most 96*100+35
  // before the modulo.
  int rest = 0;
  for (char raw : text) {
    if (raw == '-') continue;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
    if (digit(c)) {
      rest = (rest * 10 + (c - '0')) % 97;
    } else if (letter(c)) {
      // A letter stands for two decimal digits, hence the shift by 100: "A1" gives 10, then
      // (10*10+1) % 97 = 4.
      rest = (rest * 100 + (c - 'A' + 10)) % 97;
    } else {
      return -1;
    }
  }
  return rest;
}

}  // namespace

std::optional<std::string> vatIdProblem(std::string_view vatId) {
  const std::string hint = " (z. B. DE123456789)";
  // The length check guards the index reads; a lower-case prefix is refused, since letter takes
  // only A-Z.
  if (vatId.size() < 3 || !letter(vatId[0]) || !letter(vatId[1])) return "beginnt nicht mit einem Ländercode" + hint;
  const std::string_view prefix = vatId.substr(0, 2), rest = vatId.substr(2);
  // Greek ids are listed under EL in the table, so GR gets its own message pointing there.
  if (prefix == "GR") return std::string("muss für Griechenland mit EL beginnen (z. B. EL123456789)");
  for (const VatForm& f : kVatForms) {
    if (f.prefix != prefix) continue;
    // The first entry with the prefix decides; a form that does not fit ends the search with the
    // example of that entry.
    if (fitsAny(f.forms, rest)) return std::nullopt;
    return "hat nicht die Form einer USt-IdNr. aus " + std::string(prefix) + " (z. B. " + std::string(f.example) + ")";
  }
  if (!knownCountryCode(prefix)) return "beginnt nicht mit einem Ländercode" + hint;
  return std::nullopt;  // outside the EU: the country's own forms are not ours to judge
}

bool validBic(std::string_view bic) {
  // Positions 0-5 must be letters, 6 onward letters or digits; then positions 4-5 must be a known
  // country code, e.g. "ABCDDEFF" is asked about "DE".
  if (bic.size() != 8 && bic.size() != 11) return false;
  for (size_t i = 0; i < bic.size(); ++i) {
    const char c = bic[i];
    if (i < 6 ? !letter(c) : !(letter(c) || digit(c))) return false;
  }
  return knownCountryCode(bic.substr(4, 2));
}

std::string leitwegCheckDigits(std::string_view withoutCheck) {
  // Appending "00" and taking 98 minus the remainder makes the whole leave remainder 1: for "12",
  // 1200 % 97 = 36, check 98 - 36 = 62, and 1262 % 97 = 1. The remainder is 0 to 96, so the check
  // is 2 to 98 and always two digits; an invalid character gives an empty string.
  const int rest = mod97(std::string(withoutCheck) + "00");
  if (rest < 0) return {};
  const int check = 98 - rest;
  return std::string{static_cast<char>('0' + check / 10), static_cast<char>('0' + check % 10)};
}

std::optional<std::string> leitwegIdProblem(std::string_view reference) {
  // The shape: a coarse address of digits, an optional fine address, two check digits.
  const size_t first = reference.find('-'), last = reference.rfind('-');
  // A reference without a hyphen, or not starting with a digit, is not taken for a Leitweg-ID, and
  // nullopt lets it through unjudged.
  if (first == std::string_view::npos || first == 0 || !digit(reference[0])) return std::nullopt;
  // With one hyphen it splits coarse from check; with more, everything between the first and last
  // hyphen is the fine part.
  const std::string_view coarse = reference.substr(0, first), check = reference.substr(last + 1);
  const std::string_view fine = first == last ? std::string_view() : reference.substr(first + 1, last - first - 1);
  // A non-digit coarse part or a check part that is not two digits likewise marks some other kind
  // of reference, not an error.
  for (char c : coarse)
    if (!digit(c)) return std::nullopt;
  if (check.size() != 2 || !digit(check[0]) || !digit(check[1])) return std::nullopt;
  const std::string name = "Die Leitweg-ID \"" + std::string(reference) + "\"";
  if (coarse.size() < 2 || coarse.size() > 12)
    return name + " ist ungültig: die Grobadressierung vor dem ersten Bindestrich hat 2 bis 12 Ziffern";
  if (first != last) {
    bool ok = !fine.empty() && fine.size() <= 30;
    // Lower-case letters and any further hyphen inside the fine part fail here, as letter takes
    // only A-Z.
    for (char c : fine) ok = ok && (digit(c) || letter(c));
    if (!ok)
      return name + " ist ungültig: die Feinadressierung hat 1 bis 30 Ziffern oder Großbuchstaben ohne Bindestrich";
  }
  const std::string_view body = reference.substr(0, last);
  // The whole reference, hyphens skipped, must leave remainder 1; "12-62" does, as 1262 % 97 = 1.
  // The suggestion keeps the body as typed and computes fresh check digits for it.
  if (mod97(reference) == 1) return std::nullopt;
  return name + " hat eine falsche Prüfziffer: richtig wäre " + std::string(body) + "-" + leitwegCheckDigits(body);
}

}  // namespace zentor::logic
