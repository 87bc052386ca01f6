#include "logic/girocode.h"

#include <cstdio>

#include "logic/einvoice_codes.h"

namespace zentor::logic {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }

// One line of the payload: line breaks and tabs as blanks, trimmed, at most `maxChars` characters
// (UTF-8 sequences are not split).
std::string field(std::string_view s, size_t maxChars) {
  std::string out;
  for (char c : s) out += c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  out.erase(0, first);
  out.erase(out.find_last_not_of(' ') + 1);
  size_t chars = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if ((static_cast<unsigned char>(out[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (++chars > maxChars) {
      out.resize(i);
      out.erase(out.find_last_not_of(' ') + 1);
      break;
    }
  }
  return out;
}

}  // namespace

std::string compactIban(std::string_view iban) {
  std::string out;
  for (char c : iban) {
    if (c == ' ' || c == '\t') continue;
    out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

bool ibanValid(std::string_view text) {
  const std::string iban = compactIban(text);
  if (iban.size() < 15 || iban.size() > 34) return false;
  if (!isUpper(iban[0]) || !isUpper(iban[1]) || !isDigit(iban[2]) || !isDigit(iban[3])) return false;
  // The country and check digits go to the end; letters count as 10..35; the remainder, taken
  // digit by digit, must come to 1.
  const std::string moved = iban.substr(4) + iban.substr(0, 4);
  int rest = 0;
  for (char c : moved) {
    if (isDigit(c)) {
      rest = (rest * 10 + (c - '0')) % 97;
    } else if (isUpper(c)) {
      rest = (rest * 100 + (c - 'A' + 10)) % 97;
    } else {
      return false;
    }
  }
  return rest == 1;
}

std::optional<std::string> giroCodePayload(const CreditTransfer& t) {
  const std::string iban = compactIban(t.iban);
  const std::string name = field(t.beneficiary, 70);
  if (!ibanValid(iban) || name.empty()) return std::nullopt;
  if (t.amountCents < 1 || t.amountCents > 99'999'999'999) return std::nullopt;
  char amount[32];
  std::snprintf(amount, sizeof amount, "EUR%lld.%02lld", static_cast<long long>(t.amountCents / 100),
                static_cast<long long>(t.amountCents % 100));
  std::string out = "BCD\n002\n1\nSCT\n";
  // A BIC of the wrong form would send the transfer nowhere; version 002 lets the bank find it
  // from the IBAN instead.
  const std::string bic = compactIban(t.bic);
  out += (validBic(bic) ? bic : std::string()) + "\n";
  out += name + "\n";
  out += iban + "\n";
  out += std::string(amount) + "\n";
  out += "\n";  // purpose code
  out += "\n";  // structured creditor reference: we give the unstructured text instead
  out += field(t.remittance, 140);
  return out;
}

}  // namespace zentor::logic
