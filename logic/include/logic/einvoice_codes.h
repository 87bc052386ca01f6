// The codes and identifiers an e-invoice carries, checked for what the official rules accept:
// country and unit codes against their lists, VAT ids by their country's form, BICs by theirs,
// and the Leitweg-ID by its check digits. Each check gives the German sentence for the user, or
// nothing when the value passes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentor::logic {

// ISO 3166-1 alpha-2, as the rules accept it ("DE", "CH"; not "XX", not "de").
bool knownCountryCode(std::string_view iso);
// UN/ECE Recommendation 20 (and 21), as the rules accept it ("H87", "C62", "XPK"; not "ABC").
bool knownUnitCode(std::string_view code);

// Whether `vatId` (upper case, no blanks) has the form of a VAT id: a country prefix the rules
// know (ISO 3166-1, "EL" for Greece), and for the EU member states (and "XI") the digits and
// letters that state gives. Nullopt when it passes, else what is wrong, such as
// "beginnt nicht mit einem Ländercode (z. B. DE123456789)".
std::optional<std::string> vatIdProblem(std::string_view vatId);

// A BIC: four letters (the bank), two letters (its country), two letters or digits (the place),
// optionally three letters or digits (the branch). Upper case, without blanks.
bool validBic(std::string_view bic);

// A buyer reference with the shape of a Leitweg-ID (digits, then parts joined by hyphens) is
// checked: its last part must be the two check digits ISO 7064 Mod 97-10 gives for the rest.
// Nullopt for a valid Leitweg-ID and for any reference of another shape (a customer's order
// reference); else the sentence naming the fault and, where it can, the right check digits.
std::optional<std::string> leitwegIdProblem(std::string_view reference);

// The two check digits of a Leitweg-ID's coarse and fine address (without the check part):
// "04011000-12345" gives "03". Empty when the text holds anything but digits, letters and hyphens.
std::string leitwegCheckDigits(std::string_view withoutCheck);

}  // namespace zentor::logic
