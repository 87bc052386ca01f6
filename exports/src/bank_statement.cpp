/*
 * Reads a bank statement file into a BankStatement and holds the helpers the format readers share.
 * readBankStatement loads the bytes and passes them to parseBankStatement, which calls parseOne.
 * parseOne identifies the format from the content, then hands the bytes to the CAMT or MT940
 * reader, or unzips an archive and runs itself once on each member. Any failure reaches the caller
 * as one Corruption status that names the file.
 */
#include "exports/bank_statement.h"

#include <fstream>
#include <sstream>

#include "bank_formats.h"
#include "base/strings.h"
#include "utf8.h"

namespace zentor::exports {

namespace bank {

base::Status damaged(std::string what) { return base::Status::Corruption(std::move(what)); }

// An empty string counts as valid, and a single malformed sequence rejects the whole text.
bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size())
    if (detail::decodeUtf8(s, i) == detail::kMalformed) return false;
  return true;
}

// No sign is accepted, so callers apply debit or credit themselves. For example, "1234,5" with ','
// gives whole 1234 and frac 5, padded to 50, so 123450 cents. "12,340" gives 1234, while "12,345"
// and a bare "," fail.
bool parseAmount(std::string_view text, char decimalMark, int64_t& cents) {
  text = base::trim(text, base::kBlankOrTab);
  if (text.empty() || text.size() > 18) return false;
  int64_t whole = 0;
  size_t i = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    whole = whole * 10 + (text[i] - '0');
    digits = true;
  }
  int64_t frac = 0;
  int fracDigits = 0;
  if (i < text.size() && text[i] == decimalMark) {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // Beyond the cent only zeros: a currency amount has no fractions of a cent.
      if (fracDigits >= 2) {
        if (text[i] != '0') return false;
        continue;
      }
      frac = frac * 10 + (text[i] - '0');
      ++fracDigits;
      digits = true;
    }
  }
  // With at most 18 characters, whole cannot overflow while it is built. The upper limit keeps
  // whole * 100 + frac well inside int64.
  if (!digits || i != text.size() || whole > 99'999'999'999'999LL) return false;
  while (fracDigits < 2) {
    frac *= 10;
    ++fracDigits;
  }
  cents = whole * 100 + frac;
  return true;
}

std::string germanIban(std::string_view blz, std::string_view account) {
  if (blz.size() != 8 || !base::allDigits(blz) || account.empty() || account.size() > 10 || !base::allDigits(account))
    return {};
  // The account is left-padded with zeros to 10 digits, so BLZ plus account always gives an
  // 18-digit BBAN.
  const std::string bban = std::string(blz) + std::string(10 - account.size(), '0') + std::string(account);
  // ISO 7064 mod 97-10 over BBAN + "DE00" with the letters as numbers (D = 13, E = 14).
  int rest = 0;
  // The remainder is taken one digit at a time, so the 24-digit number never has to fit in an int.
  for (char c : bban + "131400") rest = (rest * 10 + (c - '0')) % 97;
  // rest is between 0 and 96, so check lies between 2 and 98. A single digit is padded to two.
  const int check = 98 - rest;
  return "DE" + std::string(check < 10 ? "0" : "") + std::to_string(check) + bban;
}

}  // namespace bank

namespace {

enum class Kind { kCamt, kMt940, kZip, kUnknown };

// Both ZIP signatures are tried, the second being an archive with no entries. A UTF-8 BOM and
// leading whitespace are skipped before looking for XML's '<'. MT940 is recognised by ":20:" in
// the first 400 bytes or by a SWIFT "{1:" header.
Kind detect(std::string_view b) {
  if (b.size() >= 4 && b.substr(0, 4) == std::string_view("PK\x03\x04", 4)) return Kind::kZip;
  if (b.size() >= 4 && b.substr(0, 4) == std::string_view("PK\x05\x06", 4)) return Kind::kZip;
  if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") b.remove_prefix(3);
  b = base::trimLeft(b, " \t\r\n");
  if (!b.empty() && b.front() == '<') return Kind::kCamt;
  const std::string_view head = b.substr(0, 400);
  if (head.find(":20:") != std::string_view::npos || head.substr(0, 3) == "{1:") return Kind::kMt940;
  return Kind::kUnknown;
}

// inZip limits nesting to one archive level.
base::Status parseOne(std::string_view bytes, const std::string& name, BankStatement& out, bool inZip) {
  switch (detect(bytes)) {
    case Kind::kCamt:
      return bank::parseCamt(bytes, name, out);
    case Kind::kMt940:
      return bank::parseMt940(bytes, name, out);
    case Kind::kZip: {
      if (inZip) return bank::damaged("ein ZIP-Archiv im ZIP-Archiv wird nicht gelesen");
      auto members = bank::unzip(bytes);
      if (!members.ok()) return members.status();
      for (const bank::ZipMember& m : members.value()) {
        const std::string memberName = name + ": " + m.name;
        const std::string lower = base::lowerAscii(m.name);
        const bool looksLikeStatement =
            lower.ends_with(".xml") || lower.ends_with(".sta") || lower.ends_with(".mt940") || lower.ends_with(".940");
        // A member with a statement extension but unrecognised content is still parsed, fails
        // there, and so aborts the whole archive.
        if (detect(m.data) == Kind::kUnknown && !looksLikeStatement) {
          out.skipped.push_back(m.name);
          continue;
        }
        if (base::Status s = parseOne(m.data, memberName, out, true); !s.ok())
          return bank::damaged(m.name + ": " + s.message());
      }
      // Nested archives are refused, so out.files grows here only from this archive's members. An
      // archive whose members were all skipped therefore fails.
      if (out.files.empty()) return bank::damaged("das ZIP-Archiv enthält keinen Kontoauszug");
      return base::Status::OK();
    }
    case Kind::kUnknown:
      break;
  }
  return bank::damaged("weder CAMT.053 noch MT940");
}

}  // namespace

// On failure out is dropped, so entries from earlier ZIP members never reach the caller.
base::Result<BankStatement> parseBankStatement(std::string_view bytes, const std::string& name) {
  BankStatement out;
  if (base::Status s = parseOne(bytes, name, out, false); !s.ok())
    return base::Status::Corruption("Die Datei \"" + name + "\" ist kein lesbarer Kontoauszug (" + s.message() +
                                    "). Es wurde nichts gebucht.");
  return out;
}

base::Result<BankStatement> readBankStatement(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Status::IoError("Die Datei \"" + path + "\" kann nicht geöffnet werden.");
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return base::Status::IoError("Die Datei \"" + path + "\" kann nicht gelesen werden.");
  // The size is checked before the buffer is allocated.
  if (size > 64LL * 1024 * 1024)
    return base::Status::InvalidArgument("Die Datei \"" + path + "\" ist für einen Kontoauszug zu groß.");
  in.seekg(0);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!in.read(bytes.data(), size))
    return base::Status::IoError("Die Datei \"" + path + "\" kann nicht gelesen werden.");
  std::string name = path;
  // Only the last path component, split on either slash, becomes the name used in entries and
  // messages.
  if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
  return parseBankStatement(bytes, name);
}

}  // namespace zentor::exports
