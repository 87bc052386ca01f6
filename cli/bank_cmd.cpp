// zentorctl bank import: reads a bank statement file and proposes which open item each credit
// pays, the same proposals the dialog "Kontoauszug einlesen" shows. With --yes it books the
// entries matched "sicher" and nothing else; the rest wants a person's eye in the dialog.

#include <string>

#include "base/format.h"
#include "company_ctx.h"
#include "exports/bank_statement.h"

namespace zentor::cli {
namespace {

// The checks run in a fixed order, so an entry that is both booked before and duplicated in the
// file shows "bereits gebucht". A debit is named as such before any match is looked at. The
// certainty text is used only when none of the earlier states applies and a match exists.
std::string stateOf(const logic::BankProposal& p) {
  if (p.debit) return "Lastschrift";
  if (p.bookedBefore) return "bereits gebucht";
  if (p.duplicateInFile) return "doppelt in der Datei";
  if (p.certainty == logic::MatchCertainty::kNone) return "kein Posten";
  return logic::certaintyText(p.certainty);
}

int runBankImport(const Invocation& inv) {
  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "bank import", &company); s != kExitOk) return s;
  const logic::Context& ctx = company->context();

  // positional[0] is always present because the command table asks for exactly one argument, and
  // the dispatcher enforces that before calling run.
  auto preview = exports::previewBankImport(ctx, inv.args.positional[0]);
  if (!preview.ok()) return inv.fail(preview.status().message());
  const exports::BankImportPreview& p = preview.value();
  for (const std::string& f : p.statement.files) inv.out << "read: " << f << '\n';
  for (const std::string& f : p.statement.skipped) inv.out << "not a statement, skipped: " << f << '\n';
  if (p.statement.pending > 0) inv.out << p.statement.pending << " entries not yet booked by the bank, left out\n";
  inv.out << "Buchung\tBetrag\tVorschlag\tBeleg\tAuftraggeber\tVerwendungszweck\tKandidaten\n";
  for (const logic::BankProposal& e : p.proposals) {
    std::string candidates;
    // The candidate documents are joined with single spaces into one tab-separated column; no
    // candidates leaves the column empty.
    for (const std::string& c : e.candidates) candidates += (candidates.empty() ? "" : " ") + c;
    inv.out << base::formatDate(e.entry.bookingDate) << '\t' << logic::formatCents(e.entry.amountCents) << '\t'
            << stateOf(e) << '\t' << e.document << '\t' << e.entry.counterpartyName << '\t' << e.entry.remittance
            << '\t' << candidates << '\n';
  }
  // The certain decisions are computed before --yes is looked at, so the dry run can report how
  // many entries --yes would book.
  const std::vector<logic::BankDecision> certain = exports::certainDecisions(p.proposals);
  if (!inv.args.has("yes")) {
    inv.out << certain.size() << " entries matched for certain; --yes books them\n";
    return kExitOk;
  }
  // Only the decisions matched for certain are passed on; every other proposal stays for the
  // dialog.
  const logic::BankBookingResult r = exports::bookBankDecisions(ctx, certain);
  for (const logic::BankBookingLine& l : r.lines) {
    // Each line has one of three outcomes: booked now, found already booked (not a failure), or
    // not booked.
    const char* what = l.booked ? "booked" : l.alreadyBooked ? "already booked before" : "NOT booked";
    inv.out << what << ": " << l.decision.document << ' ' << logic::formatCents(l.decision.entry.amountCents) << '\n';
  }
  inv.out << logic::bookingSummary(r) << '\n';
  // A single failed booking makes the status 2, even when the other entries were booked.
  return r.failed > 0 ? kExitFailure : kExitOk;
}

}  // namespace

std::vector<Command> bankCommands() {
  return {
      {"bank import",
       "FILE",
       "reads a bank statement (CAMT.053, MT940 or a ZIP of them) and proposes the open items its credits pay",
       1,
       1,
       {{"yes", "", "book the entries matched for certain; answer Yes to the data conversion"}},
       runBankImport},
  };
}

}  // namespace zentor::cli
