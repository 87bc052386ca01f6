// The part of a transfer run that only the tax adviser's formats have: their settings checked
// before anything is written, the bookings and customers gathered while the run walks the orders,
// the files made from them at the end, and the record of the customer data sent. The run's own
// steps (selection, accounts, marks, archive) stay those of the standard transfer.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/status.h"
#include "dbf/table.h"
#include "exports/tax_adviser.h"
#include "logic/context.h"
#include "logic/tax_adviser.h"

namespace zentor::exports {

class AdviserRun {
 public:
  AdviserRun(const logic::Context& ctx, logic::FibuFormat format) : ctx_(ctx), format_(format) {}
  // False for the standard format: then nothing here is used.
  bool active() const { return format_ != logic::FibuFormat::kStandard; }

  // Reads and checks the settings for the rates of the documents due up to `until`, and reads what
  // the files will need of the country codes, e-mail addresses and the customers sent before.
  // A value: the first missing or wrong setting (nothing may be written then). An error: a table
  // or the record of sent customers could not be read.
  base::Result<std::optional<logic::TaxAdviserProblem>> prepare(dbf::Date until);

  // Whether a document of this VAT rate can go into the files: always for the standard format, else
  // when prepare() checked the rate's accounts.
  bool books(double vatRate) const { return !active() || settings_.rates.count(static_cast<int>(vatRate)) > 0; }

  // A document the run books, with its customer's record; `newAccount` when the run gave the account.
  void add(const logic::FibuDocument& doc, const dbf::Table& knd, bool newAccount);

  // The files of the run. The customers are those booked that got their account now or whose
  // data the adviser does not have yet, and every other customer sent before whose data changed.
  base::Result<std::vector<OutputFile>> files();

  // After the files and marks of the run: the customers of files() count as sent.
  base::Status recordSent();

 private:
  AdviserCustomer customerOf(const dbf::Table& knd) const;

  logic::Context ctx_;
  logic::FibuFormat format_;
  logic::TaxAdviserSettings settings_;
  SentCustomers sent_;
  std::map<std::string, std::string> countries_;  // KND.LAND upper-cased -> ISO code
  std::map<uint32_t, std::string> emails_;        // KNDNR -> e-invoice address
  std::vector<AdviserBooking> bookings_;
  std::map<uint32_t, AdviserCustomer> booked_;  // by KNDNR
  std::set<uint32_t> newAccounts_;              // KNDNRs
  std::vector<AdviserCustomer> toSend_;
};

}  // namespace zentor::exports
