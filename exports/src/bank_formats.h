// The statement formats behind exports/bank_statement.h, each reading one file's bytes.
#pragma once

#include <string>
#include <string_view>

#include "base/status.h"
#include "exports/bank_statement.h"

namespace zentor::exports::bank {

// Each appends the file's booked entries to `out` and its description to out.files, or returns
// an error whose message (German) says what is wrong, without the file name; on error `out` is
// left as it was.
base::Status parseCamt(std::string_view bytes, const std::string& name, BankStatement& out);
base::Status parseMt940(std::string_view bytes, const std::string& name, BankStatement& out);

struct ZipMember {
  std::string name;
  std::string data;
};
// The files of a ZIP archive (stored or deflated; directories left out), or an error.
base::Result<std::vector<ZipMember>> unzip(std::string_view bytes);

// Shared pieces.
base::Status damaged(std::string what);  // a Corruption status with the German text `what`
bool validUtf8(std::string_view s);
// An amount "1234,5" or "1234.56" (the decimal mark given) in cents; false when malformed.
bool parseAmount(std::string_view text, char decimalMark, int64_t& cents);
// "DE" IBAN from a German bank code and account number, as MT940 field 25 often gives them.
std::string germanIban(std::string_view blz, std::string_view account);

}  // namespace zentor::exports::bank
