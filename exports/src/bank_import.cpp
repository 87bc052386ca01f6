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
