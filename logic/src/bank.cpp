/*
 * Matches incoming bank statement entries to open items and books the chosen payments.
 * proposeMatches builds one proposal per entry. It first looks for a document number in the
 * remittance text or end-to-end reference, then falls back to amount and payer, and gives each
 * proposal a certainty and a German reason. nameWords, namesMatch and settles supply the fuzzy
 * tests. bookDecisions hands each decision to the given booker through paymentFor and stops at the
 * first failure; bookingSummary then reports the counts. bankRefKey links both halves: it flags
 * repeated entries in one file and travels with each payment as its bank reference.
 */
#include "logic/bank.h"

#include <algorithm>
#include <set>

#include "base/strings.h"

namespace zentor::logic {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Leaves at least one character, so "0042" gives "42" and "000" gives "0"; numeric document
// numbers are compared through it regardless of leading zeros.
std::string_view stripZeros(std::string_view s) {
  while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
  return s;
}

// Lower case, umlauts spelt out, everything else than letters and digits a word break: bank
// statements often give names in capitals and without umlauts ("MUELLER HANS").
std::vector<std::string> nameWords(std::string_view name) {
  // Folded to lower case first, so the spelling-out below needs only the folded forms.
  std::string folded = base::lowerUtf8(name);
  std::string plain;
  for (size_t i = 0; i < folded.size(); ++i) {
    const auto c = static_cast<unsigned char>(folded[i]);
    if (c == 0xC3 && i + 1 < folded.size()) {
      const auto d = static_cast<unsigned char>(folded[i + 1]);
      const char* spelt = d == 0xA4 ? "ae" : d == 0xB6 ? "oe" : d == 0xBC ? "ue" : d == 0x9F ? "ss" : nullptr;
      if (spelt) {
        plain += spelt;
        ++i;
        continue;
      }
    }
    // Any other byte becomes a word break, including every byte of any other non-ASCII letter.
    plain += c < 0x80 && isAsciiAlnum(static_cast<char>(c)) ? static_cast<char>(c) : ' ';
  }
  // Legal forms, titles and salutations say nothing about who pays and are dropped, as are
  // one-letter words: "Müller Bau GmbH" leaves "mueller" and "bau".
  static const std::set<std::string> kFiller = {"gmbh",   "mbh",  "und",  "co",    "kg", "ag", "ohg", "eu",
                                                "gesmbh", "herr", "frau", "firma", "fa", "dr", "ing", "mag"};
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < plain.size()) {
    // find gives npos after the last word, which is clipped to the end; runs of breaks give empty
    // words, which the length test drops.
    const size_t end = std::min(plain.find(' ', pos), plain.size());
    std::string w = plain.substr(pos, end - pos);
    if (w.size() >= 2 && !kFiller.count(w)) words.push_back(std::move(w));
    pos = end + 1;
  }
  return words;
}

// Every word of one name found in the other: "Hans Müller" and "MUELLER, HANS" match, "Müller
// Bau GmbH" and "Mueller" do too; a single short word is not enough to go on.
bool namesMatch(std::string_view a, std::string_view b) {
  const std::vector<std::string> wa = nameWords(a), wb = nameWords(b);
  if (wa.empty() || wb.empty()) return false;
  // True when every word of `small` occurs in `big` and those words have at least 4 letters
  // together. "Hans Müller" against "MUELLER, HANS" gives hans and mueller, 11 letters, a match.
  // "Lo" against "Lo Bau" has only 2 letters and fails both ways.
  auto within = [](const std::vector<std::string>& small, const std::vector<std::string>& big) {
    size_t letters = 0;
    for (const std::string& w : small) {
      if (std::find(big.begin(), big.end(), w) == big.end()) return false;
      letters += w.size();
    }
    return letters >= 4;
  };
  return within(wa, wb) || within(wb, wa);
}

// Only blanks are removed and ASCII letters upper-cased, so "de12 3456" and "DE123456" compare
// equal; other separators stay.
std::string compact(std::string_view iban) {
  std::string out;
  for (char c : iban)
    if (c != ' ') out += base::upperAscii(c);
  return out;
}

// The amount that settles the item when paid on `day`: its open amount, or within the
// cash-discount period the open amount less the discount on the gross.
bool settles(const OpenItem& item, int64_t amount, dbf::Date day) {
  // The exact open amount settles on any day, with or without discount.
  if (amount == item.openCents) return true;
  // A discount counts only when a percentage and a closing day are set, the booking day is known,
  // and that day is not after the closing day.
  if (item.discountPercentTimes100 <= 0 || item.discountUntil.empty() || day.empty() || day > item.discountUntil)
    return false;
  // Taken on the gross and rounded half up: gross 10000 cents at 200 (2 %) gives (2000000 + 5000)
  // / 10000 = 200, so with 10000 open any amount from 9800 to 9999 settles.
  const int64_t discount = (item.grossCents * item.discountPercentTimes100 + 5000) / 10000;
  return amount >= item.openCents - discount && amount < item.openCents;
}

}  // namespace

// Blanks in the IBAN and around the bank reference do not change the key. proposeMatches uses it
// to flag repeats within one file, and paymentFor hands it on as the payment's bank reference.
std::string bankRefKey(const BankEntry& e) {
  return compact(e.accountIban) + "|" + e.bookingDate.dtos() + "|" + std::to_string(e.amountCents) + "|" +
         std::string(base::trim(e.bankRef));
}

const char* certaintyText(MatchCertainty c) {
  switch (c) {
    case MatchCertainty::kSicher:
      return "sicher";
    case MatchCertainty::kWahrscheinlich:
      return "wahrscheinlich";
    case MatchCertainty::kUnklar:
      return "unklar";
    case MatchCertainty::kNone:
      break;
  }
  // kNone gives an empty text.
  return "";
}

bool textNamesDocument(std::string_view text, std::string_view document) {
  document = base::trim(document);
  // A blank document number names nothing; otherwise the document must appear as one whole token.
  if (document.empty()) return false;
  // An all-digit number is looked for among digit runs with leading zeros ignored, so "RE0042"
  // names "42" but "1042" does not. Any other number must equal, ignoring case, a run of letters,
  // digits, '-' and '/', so "Rg. ab-17/3" names "AB-17/3".
  const bool numeric = base::allDigits(document);
  size_t i = 0;
  while (i < text.size()) {
    // A number is a run of digits; any other document number is a run of letters and digits.
    auto inToken = [&](char c) { return numeric ? isDigit(c) : (isAsciiAlnum(c) || c == '-' || c == '/'); };
    if (!inToken(text[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && inToken(text[j])) ++j;
    const std::string_view token = text.substr(i, j - i);
    if (numeric ? stripZeros(token) == stripZeros(document) : base::equalsIgnoringCase(token, document)) return true;
    i = j;
  }
  return false;
}

std::vector<BankProposal> proposeMatches(const std::vector<BankEntry>& entries, const std::vector<OpenItem>& items) {
  // Credit notes and items with nothing open are never proposed.
  std::vector<const OpenItem*> open;
  for (const OpenItem& item : items)
    if (!item.creditNote && item.openCents > 0) open.push_back(&item);

  std::vector<BankProposal> out;
  std::set<std::string> seen;
  for (const BankEntry& e : entries) {
    BankProposal p;
    p.entry = e;
    p.key = bankRefKey(e);
    // Every entry gets a proposal, in input order; the second and later entries with the same key
    // are marked and left unmatched.
    p.duplicateInFile = !seen.insert(p.key).second;
    p.debit = e.amountCents < 0;
    out.push_back(std::move(p));
    BankProposal& prop = out.back();
    // Debits, repeats and zero amounts keep only their flags. An entry without a currency is
    // treated as euro.
    if (prop.debit || prop.duplicateInFile || e.amountCents == 0) continue;
    if (!e.currency.empty() && e.currency != "EUR") {
      prop.reason = "Fremdwährung " + e.currency;
      continue;
    }

    // By document number.
    std::vector<const OpenItem*> named;
    // Both the remittance text and the end-to-end reference are searched.
    for (const OpenItem* item : open)
      if (textNamesDocument(e.remittance, item->document) || textNamesDocument(e.endToEndRef, item->document))
        named.push_back(item);
    // With one named item the proposal is sure when the amount settles it, and only likely
    // otherwise.
    if (named.size() == 1) {
      prop.document = named[0]->document;
      prop.candidates = {prop.document};
      if (settles(*named[0], e.amountCents, e.bookingDate)) {
        prop.certainty = MatchCertainty::kSicher;
        prop.reason = "Belegnummer und Betrag";
      } else {
        prop.certainty = MatchCertainty::kWahrscheinlich;
        prop.reason = "Belegnummer, Betrag weicht ab";
      }
      continue;
    }
    if (named.size() > 1) {
      // Several numbers in the text: one of them paid exactly is still a good guess.
      std::vector<const OpenItem*> exact;
      for (const OpenItem* item : named) {
        prop.candidates.push_back(item->document);
        if (settles(*item, e.amountCents, e.bookingDate)) exact.push_back(item);
      }
      // Exactly one settling item is picked, but only as likely. With none or several, the choice
      // stays open and all named items remain candidates.
      if (exact.size() == 1) {
        prop.document = exact[0]->document;
        prop.certainty = MatchCertainty::kWahrscheinlich;
        prop.reason = "eine von mehreren Belegnummern, Betrag passt";
      } else {
        prop.certainty = MatchCertainty::kUnklar;
        prop.reason = "mehrere Belegnummern im Text";
      }
      continue;
    }

    // By amount and payer.
    const std::string payerIban = compact(e.counterpartyIban);
    std::vector<const OpenItem*> byAmount, byAmountAndPayer, byPayer;
    for (const OpenItem* item : open) {
      const bool amount = settles(*item, e.amountCents, e.bookingDate);
      // The payer matches by compacted IBAN when the statement gives one, or by name.
      const bool payer = (!payerIban.empty() && compact(item->customerIban) == payerIban) ||
                         namesMatch(item->customerName, e.counterpartyName);
      if (amount) byAmount.push_back(item);
      if (payer) byPayer.push_back(item);
      if (amount && payer) byAmountAndPayer.push_back(item);
    }
    auto offer = [&prop](const std::vector<const OpenItem*>& list) {
      for (const OpenItem* item : list) prop.candidates.push_back(item->document);
    };
    // Checked from strongest to weakest; an entry matching none of them gets no document, no
    // candidates and no reason.
    if (byAmountAndPayer.size() == 1) {
      prop.document = byAmountAndPayer[0]->document;
      prop.candidates = {prop.document};
      prop.certainty = MatchCertainty::kWahrscheinlich;
      prop.reason = "Betrag und Auftraggeber";
    } else if (byAmountAndPayer.size() > 1) {
      offer(byAmountAndPayer);
      prop.certainty = MatchCertainty::kUnklar;
      prop.reason = "mehrere Posten des Auftraggebers mit diesem Betrag";
    } else if (!byPayer.empty()) {
      offer(byPayer);
      prop.certainty = MatchCertainty::kUnklar;
      prop.reason = "Auftraggeber bekannt, Betrag passt zu keinem Posten";
    } else if (!byAmount.empty()) {
      offer(byAmount);
      prop.certainty = MatchCertainty::kUnklar;
      prop.reason = "nur der Betrag passt";
    }
  }
  return out;
}

PaymentInput paymentFor(const BankDecision& d) {
  PaymentInput p;
  p.document = d.document;
  p.date = d.entry.bookingDate;
  p.amountCents = d.entry.amountCents;
  p.kind = PaymentKind::Bank;
  std::string note = "Kontoauszug";
  if (!d.entry.counterpartyName.empty()) note += ": " + d.entry.counterpartyName;
  // The note is cut to its first 60 bytes.
  p.note = note.substr(0, 60);
  p.bankRef = bankRefKey(d.entry);
  return p;
}

BankBookingResult bookDecisions(const std::vector<BankDecision>& decisions, const PaymentBooker& book) {
  BankBookingResult r;
  for (const BankDecision& d : decisions) {
    BankBookingLine line;
    line.decision = d;
    // A decision without a document, or with an amount that is not a credit, counts as failed.
    // Like a booking error, it ends the run, and later decisions get no line.
    if (d.document.empty() || d.entry.amountCents <= 0) {
      line.error = "Keine Gutschrift mit gewähltem Beleg";
      ++r.failed;
      r.lines.push_back(std::move(line));
      break;
    }
    base::Result<PaymentOutcome> outcome = book(paymentFor(d));
    if (!outcome.ok()) {
      line.error = "Zahlung zu Beleg " + d.document + " nicht gebucht: " + outcome.status().message();
      ++r.failed;
      r.lines.push_back(std::move(line));
      break;
    }
    // A booker reporting the payment as already there is counted apart from new bookings.
    if (outcome.value().alreadyBooked) {
      line.alreadyBooked = true;
      ++r.alreadyBooked;
    } else {
      line.booked = true;
      ++r.booked;
    }
    r.lines.push_back(std::move(line));
  }
  return r;
}

std::string bookingSummary(const BankBookingResult& r) {
  // Zero, like two or more, takes the plural.
  std::string s = r.booked == 1 ? "1 Zahlung gebucht" : std::to_string(r.booked) + " Zahlungen gebucht";
  if (r.alreadyBooked > 0) s += ", " + std::to_string(r.alreadyBooked) + " bereits früher gebucht";
  s += ".";
  for (const BankBookingLine& l : r.lines)
    if (!l.error.empty()) s += "\n" + l.error + "\nDie übrigen Einträge wurden nicht gebucht.";
  return s;
}

}  // namespace zentor::logic
