#include "exports/mailing.h"

#include "base/strings.h"
#include "logic/rules.h"

namespace zentor::exports {

base::Result<MailingResult> writeMailingFile(const logic::Context& ctx, const MailingOptions& options) {
  MailingResult result;
  result.path = options.path.empty() ? ctx.env.programDir + "MAILING.DAT" : options.path;
  TextFileWriter file(result.path, TextFileOptions{Encoding::kWindows1252, options.unmappable});
  file.line(kMailingHeader);

  logic::CustomerRange range = options.range;
  range.endIsPrefix = true;
  // Country names are looked up once per code: a mailing goes to many customers of few countries.
  // A country table that cannot be read ends the run: a file without the country names is wrong.
  std::vector<std::pair<std::string, std::string>> countries;
  base::Status countryError;
  auto countryName = [&](const std::string& code) -> const std::string& {
    for (const auto& [c, name] : countries) {
      if (c == code) return name;
    }
    auto name = logic::GETLAND(ctx, code);
    if (!name.ok()) countryError = name.status();
    countries.emplace_back(code, name.ok() ? name.value() : std::string());
    return countries.back().second;
  };
  const dbf::Status s = logic::forEachCustomer(ctx, range, [&](const dbf::Table& k) {
    std::string line;
    const std::string land(base::trim(k.getString("LAND")));
    const std::string values[] = {k.getString("ANREDE"),
                                  k.getString("TITEL"),
                                  k.getString("VORNAME"),
                                  k.getString("ZUNAME"),
                                  k.getString("ZUSATZ"),
                                  land,
                                  countryName(k.getString("LAND")),
                                  k.getString("PLZ"),
                                  k.getString("ORT"),
                                  k.getString("TEL_BUERO"),
                                  k.getString("TEL_PRIVAT"),
                                  k.getString("FAX")};
    for (size_t i = 0; i < std::size(values); ++i) {
      if (i > 0) line += '|';
      // The file has no quoting: a "|" inside a field would shift every later column, so it goes,
      // as the accounting transfer drops ";" from its fields.
      for (char c : base::trim(values[i])) {
        if (c != '|') line += c;
      }
    }
    if (!countryError.ok()) return false;
    file.line(line);
    ++result.lines;
    return true;
  });
  if (!countryError.ok()) return countryError;
  if (!s.ok()) return s;
  if (auto c = file.commit(); !c.ok()) return c;
  result.problems = file.problems();
  return result;
}

bool MailingReport::Init(void* owner, const std::string& reportPath, const std::string& directory,
                         const std::vector<report::TableEntry>& tables) {
  written_ = {};
  return CustomerRangeReport::Init(owner, reportPath, directory, tables);
}

dbf::Status MailingReport::PrintPreview(const std::string&, const std::string&, const std::string&,
                                        const std::string&) {
  MailingOptions o;
  o.range = {tagName(), startValue(), endValue(), true};
  o.path = ctx_.env.programDir + (name().empty() ? std::string("MAILING") : name()) + ".DAT";
  auto r = writeMailingFile(ctx_, o);
  if (!r.ok()) return finish(r.status());
  written_ = std::move(r.value());
  return finish(dbf::Status::OK());
}

}  // namespace zentor::exports
