/*
 * Deletes old orders and their positions, after copying the AKO and APO table files to a backup.
 * runOrderDelete walks AKO in AUFTRAG order and tests each record with orderQualifies on the
 * fields that candidateAt reads. For each order that qualifies, it calls deletePositions to mark
 * the matching APO records, then marks the order itself. At the end it packs and closes both
 * tables. If either table cannot be opened, or the backup fails, the run stops before anything is
 * deleted, and deleteRefusal turns that outcome into the user's message.
 */
#include "logic/order_delete.h"

#include "data/tables.h"
#include "dbf/expr.h"
#include "dbf/table.h"

namespace zentor::logic {
namespace {

DeleteCandidate candidateAt(const dbf::Table& ako) {
  DeleteCandidate c;
  c.typnr = static_cast<uint32_t>(ako.getNumber("TYPNR"));
  c.fibuDone = ako.getLogical("FIBU_DONE");
  c.typ = ako.getString("TYP");
  c.typdatum = ako.getDate("TYPDATUM");
  return c;
}

// Marks the positions of `auftrag` deleted; gives how many.
base::Result<uint32_t> deletePositions(dbf::Table& apo, uint32_t auftrag) {
  uint32_t count = 0;
  // The key is the order number padded to 8 characters. The loop needs APO ordered by AUFTRAG (the
  // caller selects that tag) so that an order's positions are consecutive. If no position matches,
  // the first record's AUFTRAG differs or the table is at eof, and the count stays 0.
  dbf::Status s = apo.seek(dbf::dbaseStr(auftrag, 8), false);
  if (!s.ok()) return s;
  while (!apo.eof() && static_cast<uint32_t>(apo.getNumber("AUFTRAG")) == auftrag) {
    if (s = apo.deleteRecord(); !s.ok()) return s;
    ++count;
    if (s = apo.skip(1); !s.ok()) return s;
  }
  return count;
}

}  // namespace

std::string deleteWorkText(uint32_t auftrag) { return "Bearbeitet wird: " + dbf::dbaseStr(auftrag, 8); }

std::string deleteDoneText(uint32_t count) {
  return "fertig ... gelöscht wurden " + std::to_string(count) + " Aufträge";
}

// The default cut-off is 31 December of the year three before today's year, so the last three
// calendar years plus the current one are kept.
dbf::Date deleteDefaultCutoff(const dbf::Date& today) { return dbf::Date::fromYmd(today.year() - 3, 12, 31); }

bool orderQualifies(const DeleteCandidate& order, const dbf::Date& until, bool withQuotations) {
  // Only numbered documents whose FIBU_DONE flag is set can go. Without withQuotations, only types
  // exactly "R" or "G" qualify. A document dated on the cut-off day itself still qualifies.
  if (order.typnr == 0 || !order.fibuDone) return false;
  if (!withQuotations && order.typ != "R" && order.typ != "G") return false;
  return !(order.typdatum > until);
}

base::Result<DeleteResult> runOrderDelete(const Context& ctx, const DeleteOptions& options) {
  DeleteResult result;
  if (!ctx.env.session) return base::Status::InvalidArgument("no company session");
  if (options.until.empty()) return base::Status::InvalidArgument("no cut-off date");
  data::DBAKO ako(ctx.env, false);
  data::DBAPO apo(ctx.env, false);
  if (!ako.ok() || !apo.ok()) {
    result.outcome = DeleteResult::Outcome::kBusy;
    return result;
  }
  // Taken while both tables are ours alone, so the copy is exactly what the run starts from.
  auto backup = backupFiles(*ctx.env.session, ctx.env.programDir, ctx.today(), tableFiles(ctx.env, {"AKO", "APO"}));
  if (!backup.ok()) {
    result.outcome = DeleteResult::Outcome::kBackupFailed;
    result.backupStatus = backup.status();
    return result;
  }
  result.backup = backup.value();

  dbf::Table& orders = ako.table();
  dbf::Table& positions = apo.table();
  if (dbf::Status s = positions.selectTag("AUFTRAG"); !s.ok()) return s;
  if (dbf::Status s = orders.selectTag("AUFTRAG"); !s.ok()) return s;
  {
    // All deletions run inside one BulkRun, and its finish() status must succeed before the tables
    // are packed.
    dbf::BulkRun bulk(*ctx.env.session);
    if (dbf::Status s = orders.goTop(); !s.ok()) return s;
    while (!orders.eof()) {
      if (orderQualifies(candidateAt(orders), options.until, options.withQuotations)) {
        const auto auftrag = static_cast<uint32_t>(orders.getNumber("AUFTRAG"));
        if (options.deleting) options.deleting(auftrag);
        auto removed = deletePositions(positions, auftrag);
        if (!removed.ok()) return removed.status();
        result.positions += removed.value();
        // The order is marked only after all its positions are, so a failure in deletePositions
        // returns with the order record still in place.
        if (dbf::Status s = orders.deleteRecord(); !s.ok()) return s;
        ++result.orders;
      }
      // Deleting only marks the record, so the walk skips forward from it the same way whether or
      // not it was deleted.
      if (dbf::Status s = orders.skip(1); !s.ok()) return s;
      if (ctx.pendingEvents) ctx.pendingEvents();
    }
    if (dbf::Status s = bulk.finish(); !s.ok()) return s;
  }
  // Packing physically removes the marked records once the bulk run has finished; the positions
  // are packed before the orders.
  if (dbf::Status s = positions.pack(); !s.ok()) return s;
  if (dbf::Status s = orders.pack(); !s.ok()) return s;
  if (dbf::Status s = apo.close(); !s.ok()) return s;
  if (dbf::Status s = ako.close(); !s.ok()) return s;
  return result;
}

std::string deleteRefusal(const DeleteResult& result) {
  switch (result.outcome) {
    case DeleteResult::Outcome::kBusy:
      return kDeleteBusy;
    case DeleteResult::Outcome::kBackupFailed:
      return backupFailure(result.backupStatus);
    case DeleteResult::Outcome::kDone:
      break;
  }
  // A kDone result gives an empty string, meaning there is nothing to refuse.
  return {};
}

}  // namespace zentor::logic
