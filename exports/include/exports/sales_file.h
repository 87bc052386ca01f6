// UMSAETZE.DAT: the sales postings of one year, narrowed to a period and a range of orders, as a
// "|"-separated text file for spreadsheets.
//
// The file has a fixed-width look (every field padded to its width) because the spreadsheets it
// was made for import it either by separator or by column; both must keep working.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/status.h"
#include "dbf/value.h"
#include "exports/text_file.h"
#include "logic/context.h"

namespace zentor::exports {

struct SalesFileOptions {
  std::string year;                     // which sales table (four digits)
  dbf::Date from, to;                   // period, both included
  uint32_t fromOrder = 0, toOrder = 0;  // order range, both included
  std::string path;                     // the file to write; empty = salesFilePath()
  Unmappable unmappable = Unmappable::kRefuse;
  std::function<bool(size_t done)> progress;  // called per record read; false asks to stop
};

struct SalesFileResult {
  size_t lines = 0;                   // data lines written (the header not counted)
  std::vector<std::string> files;     // what was written, full paths
  std::vector<TextProblem> problems;  // characters replaced
  bool stopped = false;               // the caller asked to stop; nothing was written
};

// Where the dialog and zentorctl write the file: UMSAETZE.DAT in the program directory.
std::string salesFilePath(const logic::Context& ctx);

// The first line of the file.
inline constexpr std::string_view kSalesFileHeader = "Datum     |Auftrag |Re/Gu-Nr|Artnr|Kndnr|Menge|Umsatz Nto|%";

// One data line of a posting. A value wider than its field is written whole (the field grows)
// rather than cut, so no figure is ever lost.
std::string salesFileLine(dbf::Date datum, double auftrag, double typnr, double artnr, double kndnr, double menge,
                          double umsnto, double mwst);

// Reads the year's sales table in date order from the first posting on or after `from` up to the
// last one on `to`, keeps those whose order lies in [fromOrder, toOrder], and writes the file
// (an existing one is replaced). The table is opened through its class, so a missing index is
// built first.
base::Result<SalesFileResult> writeSalesFile(const logic::Context& ctx, const SalesFileOptions& options);

}  // namespace zentor::exports
