// zentorctl import and delete-orders: the customer import and the deletion of invoiced orders as
// their dialogs run them, for a new installation set up from a script and for a company too large
// to clear up from a window. Both change data in bulk, so both want --yes where they remove
// anything, and both take the same copy under Sicherung first.

#include <iostream>
#include <string>

#include "base/format.h"
#include "company_ctx.h"
#include "logic/backup.h"
#include "logic/import.h"
#include "logic/order_delete.h"

namespace zentor::cli {
namespace {

// Used for outcomes that the logic refuses: the message goes to the error stream and the result is
// kExitFailure.
int refuse(const Invocation& inv, const std::string& message) {
  inv.err << "zentorctl: " << message << '\n';
  return kExitFailure;
}

int runImport(const Invocation& inv) {
  // --zap without --yes is refused before the company is opened, so no copy is taken and nothing
  // is removed.
  const bool zap = inv.args.has("zap");
  if (zap && !inv.args.has("yes"))
    return inv.fail("--zap removes every customer before the import (a copy is taken first); --yes confirms it");
  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "import", &company); s != kExitOk) return s;
  const logic::Context& ctx = company->context();

  const bool live = progressOnTerminal(inv);
  logic::ImportOptions options;
  options.file = inv.args.positional[0];
  options.zap = zap;
  options.customerGroup = logic::importCustomerGroup(ctx);
  // Called once for each imported customer. The terminal counter updates only on customer numbers
  // divisible by 100, such as 200 or 300.
  options.imported = [&inv, live](const logic::ImportedCustomer& c) {
    inv.out << c.kndnr << '\t' << c.anrede << '\t' << c.vorname << '\t' << c.zuname << '\t' << c.strasse << '\t'
            << c.ort << '\n';
    if (live && c.kndnr % 100 == 0) inv.err << "\rKundenimport: " << c.kndnr << std::flush;
  };
  auto result = logic::runImport(ctx, options);
  // Overwrites the progress line with 30 spaces so the next output starts on a clean line.
  if (live) inv.err << '\r' << std::string(30, ' ') << '\r' << std::flush;
  if (!result.ok()) return inv.fail("import: " + result.status().toString());
  const logic::ImportResult& r = result.value();
  // The backup notice is printed before the outcome is checked, so a refused import still reports
  // the copy it took.
  if (r.backup) inv.out << logic::backupNotice(*r.backup) << '\n';
  const std::string message = logic::importMessage(r);
  if (r.outcome != logic::ImportResult::Outcome::kDone) return refuse(inv, message);
  inv.out << r.imported << " customers imported";
  // The range is left out when nothing was imported. Otherwise, for example, 20 customers from 501
  // print "501 to 520".
  if (r.imported > 0) inv.out << " as " << r.firstNumber << " to " << r.firstNumber + r.imported - 1;
  inv.out << ", " << r.skipped << " records without surname skipped\n";
  if (r.limitReached)
    inv.out << "the customer numbers end at " << logic::kImportLimit << ": the rest of the file was not read\n";
  // A completed import that still has a message exits with kExitProblems after printing that
  // message.
  if (!message.empty()) {
    inv.err << "zentorctl: " << message << '\n';
    return kExitProblems;
  }
  return kExitOk;
}

int runDeleteOrders(const Invocation& inv) {
  dbf::Date until;
  if (const auto typed = inv.args.value("until")) {
    const auto d = base::parseDate(*typed);
    if (!d || d->empty()) return inv.fail("--until needs a date DD.MM.YYYY, not '" + *typed + "'");
    until = *d;
  }
  // The confirmation is required before the company is opened, so a run without --yes changes
  // nothing.
  if (!inv.args.has("yes"))
    return inv.fail("the orders are deleted for good (a copy is taken first); --yes confirms it");
  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "delete-orders", &company); s != kExitOk) return s;
  const logic::Context& ctx = company->context();
  // Without --until, the cutoff is derived from today; the help text gives 31.12. three years
  // back.
  if (until.empty()) until = logic::deleteDefaultCutoff(ctx.today());

  const bool live = progressOnTerminal(inv);
  logic::DeleteOptions options;
  options.until = until;
  options.withQuotations = inv.args.has("quotations");
  if (live) options.deleting = [&inv](uint32_t a) { inv.err << '\r' << logic::deleteWorkText(a) << std::flush; };
  auto result = logic::runOrderDelete(ctx, options);
  if (live) inv.err << '\r' << std::string(30, ' ') << '\r' << std::flush;
  if (!result.ok()) return inv.fail("delete-orders: " + result.status().toString());
  const logic::DeleteResult& r = result.value();
  // A non-empty refusal text means the deletion did not go ahead, and the command fails with that
  // text.
  if (const std::string refusal = logic::deleteRefusal(r); !refusal.empty()) return refuse(inv, refusal);
  inv.out << logic::deleteDoneText(r.orders) << '\n';
  inv.out << r.positions << " positions deleted with them, documents dated up to " << base::formatDate(until)
          << (options.withQuotations ? ", quotations included" : "") << '\n';
  // The backup notice comes last, after the counts of what was deleted.
  if (r.backup) inv.out << logic::backupNotice(*r.backup) << '\n';
  return kExitOk;
}

}  // namespace

std::vector<Command> importCommands() {
  return {
      {"import",
       "FILE",
       "imports the customers of another program's customer file KUNDEN.DAT (refused once orders exist)",
       1,
       1,
       {{"zap", "", "remove every customer first and number from 1 (needs --yes)"},
        {"yes", "", "confirm --zap; answer Yes to the data conversion"}},
       runImport},
      {"delete-orders",
       "",
       "deletes the transferred invoices and credit notes up to --until with their positions, packs the order tables",
       0,
       0,
       {{"until", "DD.MM.YYYY", "last document date deleted (default: 31.12. three years back)"},
        {"quotations", "", "delete transferred documents of every kind, quotations included"},
        {"yes", "", "confirm the deletion; answer Yes to the data conversion"}},
       runDeleteOrders},
  };
}

}  // namespace zentor::cli
