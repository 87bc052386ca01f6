// The bank statement import as the dialog and zentorctl run it: read, match, book.
#include "exports/bank_statement.h"

namespace zentor::exports {

base::Result<BankImportPreview> previewBankImport(const logic::Context& ctx, const std::string& path) {
  auto statement = readBankStatement(path);
  if (!statement.ok()) return statement.status();
  BankImportPreview p;
  p.statement = std::move(statement.value());
  auto items = logic::listOpenItems(ctx, logic::OpenItemFilter{});
  if (!items.ok())
    return base::Status::IoError("Die offenen Posten können nicht gelesen werden, es wurde nichts gebucht.\n" +
                                 items.status().message());
  p.items = std::move(items.value());
  p.proposals = logic::proposeMatches(p.statement.entries, p.items);
  // An entry read before has paid its item, which is no longer open and so matches nothing: it is
  // shown as booked, on the document it went to, and booking it again is refused as such.
  std::vector<std::string> keys;
  for (const logic::BankProposal& proposal : p.proposals) keys.push_back(proposal.key);
  auto booked = logic::documentsOfBankRefs(ctx, keys);
  if (!booked.ok())
    return base::Status::IoError("Die gebuchten Zahlungen können nicht gelesen werden, es wurde nichts gebucht.\n" +
                                 booked.status().message());
  for (logic::BankProposal& proposal : p.proposals) {
    auto it = booked.value().find(proposal.key);
    if (it == booked.value().end() || proposal.debit) continue;
    proposal.bookedBefore = true;
    proposal.document = it->second;
    proposal.certainty = logic::MatchCertainty::kSicher;
    proposal.candidates = {it->second};
    proposal.reason = "bereits gebucht";
  }
  return p;
}

std::vector<logic::BankDecision> certainDecisions(const std::vector<logic::BankProposal>& proposals) {
  std::vector<logic::BankDecision> out;
  for (const logic::BankProposal& p : proposals)
    if (p.certainty == logic::MatchCertainty::kSicher && !p.document.empty()) out.push_back({p.entry, p.document});
  return out;
}

logic::BankBookingResult bookBankDecisions(const logic::Context& ctx, const std::vector<logic::BankDecision>& d) {
  return logic::bookDecisions(d, [&ctx](const logic::PaymentInput& p) { return logic::bookPayment(ctx, p); });
}

}  // namespace zentor::exports
