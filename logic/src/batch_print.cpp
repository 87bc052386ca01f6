#include "logic/batch_print.h"

#include <optional>
#include <tuple>

#include "base/strings.h"
#include "data/tables.h"
#include "dbf/expr.h"
#include "logic/finalise.h"

namespace zentor::logic {

namespace {

// Whether order `auftrag` has a position; an error when APO cannot be searched, which is never
// taken for "none".
base::Result<bool> hasPositions(data::DBAPO& apo, uint32_t auftrag) {
  const std::string key = dbf::dbaseStr(auftrag, 8);
  if (dbf::Status s = apo->seek(key, false); !s.ok()) return s;
  return apo->found();
}

}  // namespace

std::string batchWithoutPositionsMessage(const std::vector<uint32_t>& orders) {
  if (orders.empty()) return {};
  std::string list;
  for (uint32_t n : orders) list += (list.empty() ? "" : ", ") + std::to_string(n);
  return orders.size() == 1 ? "Keine Positionen vorhanden: Auftrag " + list + " wurde nicht gedruckt."
                            : "Keine Positionen vorhanden: Aufträge " + list + " wurden nicht gedruckt.";
}

base::Result<BatchPrintResult> runBatchPrint(const Context& ctx, const CompanyValues& company,
                                             const report::ReportFactory& newReport, const BatchPrintOptions& o) {
  BatchPrintResult result;
  data::DBAKO ako(ctx.env);
  if (!ako.ok()) return ako.status();
  const bool open = o.kind == BatchKind::kOpen;
  if (open && o.flag) {
    auto [table, why] = unavailableForNumbering(ctx, ctx.today().year());
    if (table.empty()) std::tie(table, why) = unreadableForPrint(ctx);
    if (!table.empty()) {
      result.refused = unavailableMessage(table) + "\n" + why.toString();
      return result;
    }
  }
  // Only open orders are checked for positions; a reprint prints what was numbered.
  std::optional<data::DBAPO> apo;
  if (open) {
    apo.emplace(ctx.env, true, true);
    if (!apo->ok()) return apo->status();
    if (dbf::Status s = (*apo)->selectTag("AUFTRAG"); !s.ok()) return s;
  }
  const char* field = open ? "AUFTRAG" : "TYPNR";
  dbf::Status s = ako->selectTag(field);
  if (s.ok()) s = ako->seek(dbf::dbaseStr(o.from, 8), true);
  while (s.ok() && !ako->eof() && ako->getNumber(field) <= o.to) {
    const auto typnr = static_cast<uint32_t>(ako->getNumber("TYPNR"));
    // Open orders: only those without a document; reprints: every numbered document of any kind.
    if (open ? typnr == 0 : typnr != 0) {
      BatchDocument doc;
      doc.auftrag = static_cast<uint32_t>(ako->getNumber("AUFTRAG"));
      doc.typ = std::string(base::trimRight(ako->getString("TYP")));
      // Positions change only under the order's lock (its positions page holds it), so the look
      // is taken under it where it can be had; held elsewhere, the numbering step refuses anyway.
      const uint32_t recno = ako->recno();
      const bool locked = open && ako->lock();
      if (open) {
        const base::Result<bool> has = hasPositions(*apo, doc.auftrag);
        if (!has.ok() || !has.value()) {
          if (locked) ako->unlock(recno).ignoreError();
          if (!has.ok()) {
            s = has.status();
            break;
          }
          result.withoutPositions.push_back(doc.auftrag);
          s = ako->skip(1);
          continue;
        }
      }
      std::unique_ptr<report::RpReport> report = newReport();
      doc.print =
          DOAUFTRAGPRINT(*report, ctx, company, o.owner, ako.table(), open && o.flag, !open && o.flag, o.printer);
      if (locked) ako->unlock(recno).ignoreError();  // a print that stopped leaves our lock as it was
      doc.number = doc.print.numbering.number;
      doc.date = doc.print.numbering.date;
      if (o.printed) o.printed(doc);
      result.documents.push_back(std::move(doc));
      if (ctx.pendingEvents) ctx.pendingEvents();
    }
    s = ako->skip(1);
  }
  if (apo) apo->close().ignoreError();  // only read
  dbf::Status closed = ako.close();
  if (!s.ok()) return s;
  if (!closed.ok()) return closed;
  return result;
}

}  // namespace zentor::logic
