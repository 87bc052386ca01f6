// The GiroCode: the EPC QR code of a SEPA credit transfer that banking apps read off a printed
// invoice, and the IBAN check the company data window and the code share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentor::logic {

// An IBAN as it is stored and encoded: blanks dropped, letters upper-cased.
std::string compactIban(std::string_view iban);

// Whether the IBAN (blanks allowed) is well-formed: two letters, two check digits, then up to 30
// letters or digits, 15 to 34 characters in all, and the ISO 7064 check (mod 97) gives 1.
bool ibanValid(std::string_view iban);

struct CreditTransfer {
  std::string bic;          // may be empty (within the EEA banks find the bank from the IBAN)
  std::string beneficiary;  // UTF-8; the account holder
  std::string iban;
  int64_t amountCents = 0;
  std::string remittance;  // UTF-8; unstructured, such as the invoice number
};

// The EPC QR payload ("BCD", version 002, UTF-8, SCT, BIC, name, IBAN, "EUR" amount, purpose,
// structured reference, remittance text), lines joined by LF. The name is cut to 70 and the
// remittance text to 140 characters, line breaks in them become blanks. nullopt when no code may
// be printed: an invalid IBAN, no beneficiary, an amount below 0.01 or above 999,999,999.99 EUR.
std::optional<std::string> giroCodePayload(const CreditTransfer& t);

}  // namespace zentor::logic
