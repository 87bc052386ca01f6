#include "logic/batch_print.h"

#include <tuple>

#include "base/strings.h"
#include "data/tables.h"
#include "dbf/expr.h"
#include "logic/finalise.h"

namespace zentor::logic {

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
      std::unique_ptr<report::RpReport> report = newReport();
      doc.print =
          DOAUFTRAGPRINT(*report, ctx, company, o.owner, ako.table(), open && o.flag, !open && o.flag, o.printer);
      doc.number = doc.print.numbering.number;
      doc.date = doc.print.numbering.date;
      if (o.printed) o.printed(doc);
      result.documents.push_back(std::move(doc));
      if (ctx.pendingEvents) ctx.pendingEvents();
    }
    s = ako->skip(1);
  }
  dbf::Status closed = ako.close();
  if (!s.ok()) return s;
  if (!closed.ok()) return closed;
  return result;
}

}  // namespace zentor::logic
