// zentorctl report: any report file laid out headless over the tables named on the command line
// and written to a PDF (and PNG pages), through the same calls the program makes: Init with the
// table list, the variables, the narrowing, then the output.

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "command.h"
#include "dbf/value.h"

#ifdef ZENTOR_WITH_REPORTS
#include <memory>

#include "base/strings.h"
#include "headless_gui.h"
#include "report/qt/qtoutput.h"
#include "report/qt/qtrender.h"
#include "report/rpreport.h"
#endif

namespace zentor::cli {
namespace {

namespace fs = std::filesystem;

// How a --var value is read. Kept beside the parser so --help and the code cannot drift apart.
constexpr std::string_view kVarRule =
    "report variable; VALUE: 'text' or \"text\" = text, dd.mm.yyyy = date, .T./.F. = logical, 12 or 12.5 or 12,5 = "
    "number";

#ifdef ZENTOR_WITH_REPORTS

// d.m.yyyy or dd.mm.yyyy, a real calendar day.
std::optional<dbf::Date> parseVarDate(std::string_view s) {
  // Example: for "1.2.2024", a is 1 and b is 3, which gives day "1", month "2" and year "2024". A
  // value with no second '.', such as "12.5", is refused here and falls through to the number
  // parser.
  const size_t a = s.find('.');
  if (a == std::string_view::npos) return std::nullopt;
  const size_t b = s.find('.', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  const std::string_view day = s.substr(0, a), month = s.substr(a + 1, b - a - 1), year = s.substr(b + 1);
  // Day and month may have one or two digits, but the year must have exactly four, so "1.2.24" is
  // no date. That value also fails as a number, because it has two separators.
  if (!base::allDigits(day) || !base::allDigits(month) || !base::allDigits(year) || day.size() > 2 ||
      month.size() > 2 || year.size() != 4) {
    return std::nullopt;
  }
  // Whether the day exists in the calendar is left to fromYmd. An empty Date from it is refused on
  // the next line.
  const dbf::Date d =
      dbf::Date::fromYmd(std::stoi(std::string(year)), std::stoi(std::string(month)), std::stoi(std::string(day)));
  if (d.empty()) return std::nullopt;
  return d;
}

// An optional sign, digits, and at most one '.' or ',' with digits on at least one side.
std::optional<double> parseVarNumber(std::string_view s) {
  std::string text(s);
  // Only one leading sign is skipped, so "+-5" fails in the loop below.
  size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  int separators = 0, digits = 0;
  for (size_t i = start; i < text.size(); ++i) {
    if (text[i] == '.' || text[i] == ',') {
      ++separators;
      // A ',' is rewritten to '.' so that std::stod reads "12,5" as 12.5.
      text[i] = '.';
    } else if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  // Examples: "+" has no digits and "1.2.3" has two separators, so both are refused. "-.5" gives
  // -0.5 and "5." gives 5.
  if (digits == 0 || separators > 1) return std::nullopt;
  return std::stod(text);  // '.' is the C locale's point, and zentorctl never changes its locale
}

std::optional<dbf::Value> parseReportVariable(std::string_view text) {
  // Quotes are tried first, so "'12'" and "'.T.'" stay texts. A value must open and close with the
  // same quote character, so "''" gives an empty text and a lone "'" falls through.
  if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') && text.back() == text.front()) {
    return dbf::Value(text.substr(1, text.size() - 2));
  }
  // The letter may be upper or lower case, so ".t." is true. Any other three-character value with
  // dots at both ends, such as ".X.", goes on to the date and number parsers.
  if (text.size() == 3 && text[0] == '.' && text[2] == '.') {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
    if (c == 'T') return dbf::Value::logical(true);
    if (c == 'F') return dbf::Value::logical(false);
  }
  // The date is tried before the number, but each accepts a different count of separators, so the
  // order only decides the error case.
  if (auto d = parseVarDate(text)) return dbf::Value(*d);
  if (auto n = parseVarNumber(text)) return dbf::Value(*n);
  return std::nullopt;
}

// "NAME=VALUE" split at the first '='; false when there is none or NAME is empty.
bool splitAssignment(const std::string& s, std::string* name, std::string* value) {
  // Splitting at the first '=' leaves later ones in the value: "A=B=C" gives name "A" and value
  // "B=C". An empty value is allowed; callers that need one check it themselves.
  const size_t eq = s.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  *name = s.substr(0, eq);
  *value = s.substr(eq + 1);
  return true;
}

int runReport(const Invocation& inv) {
  const ParsedArgs& a = inv.args;
  const std::string reportPath = a.positional[0];
  const std::optional<std::string> pdf = a.value("pdf");
  if (!pdf || pdf->empty()) return inv.fail("report needs --pdf OUT.pdf");

  std::vector<report::TableEntry> tables;
  // Each --table is one entry, kept in the order given. For example, "ART=art.dbf,art.cdx" gives
  // alias ART, table art.dbf and index art.cdx.
  for (const std::string& t : a.values("table")) {
    std::string alias, files;
    if (!splitAssignment(t, &alias, &files) || files.empty()) {
      return inv.fail("--table " + t + ": expected ALIAS=FILE or ALIAS=FILE,INDEX");
    }
    const size_t comma = files.find(',');
    // When there is no comma, substr(0, npos) takes the whole text as the table and the index
    // stays empty.
    report::TableEntry e{alias, files.substr(0, comma),
                         comma == std::string::npos ? std::string() : files.substr(comma + 1)};
    // This refuses "ART=,x", which has no table, and "ART=art.dbf,", which has a comma but no
    // index.
    if (e.tablePath.empty() || (comma != std::string::npos && e.indexPath.empty())) {
      return inv.fail("--table " + t + ": expected ALIAS=FILE or ALIAS=FILE,INDEX");
    }
    tables.push_back(std::move(e));
  }
  std::vector<std::pair<std::string, dbf::Value>> variables;
  for (const std::string& v : a.values("var")) {
    std::string name, text;
    if (!splitAssignment(v, &name, &text)) return inv.fail("--var " + v + ": expected NAME=VALUE");
    auto value = parseReportVariable(text);
    if (!value) {
      return inv.fail("--var " + v + ": cannot tell the type of '" + text +
                      "'; write a text in quotes, a date as dd.mm.yyyy, .T./.F. or a number");
    }
    variables.emplace_back(name, std::move(*value));
  }
  std::string indexAlias, indexTag;
  // Leaving --index out is fine. When it is given, it needs both an alias and a tag.
  if (auto index = a.value("index"); index && (!splitAssignment(*index, &indexAlias, &indexTag) || indexTag.empty())) {
    return inv.fail("--index " + *index + ": expected ALIAS=TAG");
  }

  // Names without a directory are looked for in the report's own directory when --dir is left out.
  std::error_code ec;
  std::string directory = a.value("dir").value_or(std::string());
  // Without --dir, a report at /r/AUFTRAG.RPT looks for its tables in /r.
  if (directory.empty()) directory = fs::absolute(reportPath, ec).parent_path().string();
  if (!fs::is_directory(directory, ec)) return inv.fail("--dir " + directory + " is no directory");

  // The GUI is created before the output, which needs it for its font metrics.
  HeadlessGui gui;
  report::qt::PdfOutput output(fs::path(*pdf).parent_path().string());
  report::RpReport rpt(output);
  // The calls come in the program's order: Init with the tables, then the variables, the index,
  // sort, seek and while, and only then Render.
  if (!rpt.Init(nullptr, reportPath, directory, tables) || !rpt.IsValid()) {
    return inv.fail("report cannot be loaded: " + rpt.lastStatus().toString());
  }
  for (const auto& [name, value] : variables) rpt.SetVariableValue(name, value);
  if (!indexAlias.empty()) {
    rpt.SetIndex(indexAlias, indexTag);
    // SetIndex reports its outcome through lastStatus, which is read straight after the call.
    if (!rpt.lastStatus().ok())
      return inv.fail("--index " + indexAlias + "=" + indexTag + ": " + rpt.lastStatus().toString());
  }
  if (auto sort = a.value("sort")) rpt.SetSortOrder(*sort);
  if (auto seek = a.value("seek")) rpt.SeekExpression(*seek);
  if (auto cond = a.value("while")) rpt.WhileExpression(*cond);

  auto doc = rpt.Render();
  if (!doc.ok()) return inv.fail("report cannot be laid out: " + doc.status().toString());
  // The PDF title is the report's file name without its extension, so AUFTRAG.RPT gives "AUFTRAG".
  const std::string title = fs::path(reportPath).stem().string();
  if (auto s = report::qt::writePdf(doc.value(), *pdf, title); !s.ok()) {
    return inv.fail("cannot write " + *pdf + ": " + s.toString());
  }
  std::vector<std::string> pngs;
  if (auto pngDir = a.value("png")) {
    fs::create_directories(*pngDir, ec);
    if (ec) return inv.fail("cannot create " + *pngDir + ": " + ec.message());
    // The page files are named after the PDF's stem inside DIR. The written paths come back and
    // are listed after the page count.
    auto written = report::qt::writePngPages(doc.value(), (fs::path(*pngDir) / fs::path(*pdf).stem()).string());
    if (!written.ok()) return inv.fail("cannot write the PNG pages: " + written.status().toString());
    pngs = std::move(written.value());
  }
  rpt.Close();

  // Both the page count and the PNGs come from the one rendered document.
  const size_t pages = doc.value().pages.size();
  inv.out << pages << (pages == 1 ? " page" : " pages") << " written to " << *pdf << '\n';
  for (const std::string& p : pngs) inv.out << p << '\n';
  return kExitOk;
}

#else

int runReport(const Invocation& inv) {
  return inv.fail("this zentorctl was built without the report renderer (configure with -DZENTOR_GUI=ON)");
}

#endif

}  // namespace

// The two 1s make FILE.RPT the one and only positional argument. The trailing true on --table and
// --var lets them be repeated, and runReport reads them with values().
std::vector<Command> reportCommands() {
  return {
      {"report",
       "FILE.RPT",
       "lays out a report over the given tables and writes it as PDF; prints the page count",
       1,
       1,
       {{"dir", "DATADIR", "where table and index names without a directory are looked for (default: the report's)"},
        {"table", "ALIAS=FILE[,INDEX]", "a table of the report, with its index file", true},
        {"var", "NAME=VALUE", kVarRule, true},
        {"index", "ALIAS=TAG", "orders the table by this tag"},
        {"sort", "EXPR", "sorts the master's rows by this expression (without --index)"},
        {"seek", "VALUE", "start key, an expression: 'MAIER' (text in quotes) or 11 (number)"},
        {"while", "EXPR", "rows are read while this holds, e.g. Art.Agrnr<=15"},
        {"pdf", "OUT.pdf", "the PDF to write (required)"},
        {"png", "DIR", "also writes every page as DIR/<pdf name>-<n>.png"}},
       runReport},
  };
}

}  // namespace zentor::cli
