/*
 * Writes one year's sales postings as a pipe-separated text file with fixed-width columns, limited
 * to a date range and an inclusive order-number range. writeSalesFile walks the table in date
 * order from the start date and stops at the first later date. salesFileLine formats each matching
 * row, and a TextFileWriter holds the lines in memory until commit writes them to disk.
 */
#include "exports/sales_file.h"

#include <cmath>

#include "base/format.h"
#include "data/tables.h"

namespace zentor::exports {

namespace {

// A value wider than the column is left whole, so it widens its column and shifts every later one.
std::string padLeft(std::string s, size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

// Halves away from zero, as the program rounds everywhere.
long long whole(double v) { return static_cast<long long>(std::llround(v)); }

}  // namespace

std::string salesFilePath(const logic::Context& ctx) { return ctx.env.programDir + "UMSAETZE.DAT"; }

std::string salesFileLine(dbf::Date datum, double auftrag, double typnr, double artnr, double kndnr, double menge,
                          double umsnto, double mwst) {
  std::string line;
  line.reserve(64);
  std::string date = base::formatDate(datum);
  date.resize(10, ' ');  // an empty date keeps the column
  line += date;
  line += '|';
  line += base::zeroPadded(whole(auftrag), 8);
  line += '|';
  line += base::zeroPadded(whole(typnr), 8);
  line += '|';
  // Rounding is half away from zero: artnr 42.5 becomes 43 and prints as "   43".
  line += padLeft(std::to_string(whole(artnr)), 5);
  line += '|';
  line += padLeft(std::to_string(whole(kndnr)), 5);
  line += '|';
  line += padLeft(std::to_string(whole(menge)), 5);
  line += '|';
  line += padLeft(base::formatNumber(umsnto, 2), 10);
  line += '|';
  line += padLeft(std::to_string(whole(mwst)), 2);
  return line;
}

base::Result<SalesFileResult> writeSalesFile(const logic::Context& ctx, const SalesFileOptions& options) {
  SalesFileResult result;
  const std::string path = options.path.empty() ? salesFilePath(ctx) : options.path;

  data::DBUMS ums(ctx.env, true, false, nullptr, 0, options.year);
  if (!ums.ok()) return ums.status();
  dbf::Table& t = ums.table();
  if (auto s = t.selectTag("DATUM"); !s.ok()) return s;
  // The loop below relies on the DATUM order set here to stop at the first date after options.to.
  if (auto s = t.seek(options.from.dtos(), true); !s.ok()) return s;

  TextFileOptions fileOptions;
  fileOptions.unmappable = options.unmappable;
  TextFileWriter out(path, fileOptions);
  out.line(kSalesFileHeader);

  const int fDatum = t.fieldIndex("DATUM"), fAuftrag = t.fieldIndex("AUFTRAG"), fTypnr = t.fieldIndex("TYPNR"),
            fArtnr = t.fieldIndex("ARTNR"), fKndnr = t.fieldIndex("KNDNR"), fMenge = t.fieldIndex("MENGE"),
            fUmsnto = t.fieldIndex("UMSNTO"), fMwst = t.fieldIndex("MWST");
  size_t done = 0;
  for (; !t.eof();) {
    const dbf::Date datum = t.get(fDatum).date();
    if (datum > options.to) break;  // the first posting after the period ends the run
    const double auftrag = t.get(fAuftrag).number();
    // Rows outside the order range are skipped but do not end the run.
    if (auftrag >= options.fromOrder && auftrag <= options.toOrder) {
      out.line(salesFileLine(datum, auftrag, t.get(fTypnr).number(), t.get(fArtnr).number(), t.get(fKndnr).number(),
                             t.get(fMenge).number(), t.get(fUmsnto).number(), t.get(fMwst).number()));
      ++result.lines;
    }
    // done counts every row read, whether it matched or not. A stop returns before commit, so no
    // file is written, and lines is reset to 0 to match.
    if (options.progress && !options.progress(++done)) {
      result.stopped = true;
      result.lines = 0;
      return result;
    }
    if (auto s = t.skip(1); !s.ok()) return s;
  }
  ums.close().ignoreError();  // read only: nothing to lose

  if (auto s = out.commit(); !s.ok()) return s;
  result.problems = out.problems();
  // The path is listed only after a successful commit.
  result.files.push_back(path);
  return result;
}

}  // namespace zentor::exports
