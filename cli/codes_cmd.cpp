// zentorctl codes lndiso|einhcode: the e-invoice's code mappings, listed, set and removed by the
// same rules as the master-data windows "Länder-Codes (ISO)" and "Einheiten-Codes (UN/ECE)".

#include <string>

#include "company_ctx.h"
#include "logic/einvoice_data.h"

namespace zentor::cli {
namespace {

// An input the rules refuse: the German message, as the window would show it, and status 1.
int refused(const Invocation& inv, const std::string& message) {
  // The message goes out without the "zentorctl: " prefix, and the status is 1 (problems found)
  // rather than 2, because the input was understood but refused by the rules.
  inv.err << message << '\n';
  return kExitProblems;
}

int runCodes(const Invocation& inv, logic::CodeMapping m, std::string_view command) {
  const std::vector<std::string>& a = inv.args.positional;
  // No positional argument at all means list.
  const std::string verb = a.empty() ? "list" : a[0];
  // The expected counts include the verb itself: "list" 1, "set KEY CODE" 3, "delete KEY" 2. An
  // unknown verb gives 0.
  const size_t wanted = verb == "list" ? 1 : verb == "set" ? 3 : verb == "delete" ? 2 : 0;
  if (wanted == 0) return inv.fail(std::string(command) + ": list, set or delete, not '" + verb + "'");
  // For example, "set DE" has 2 words instead of 3 and gets "needs KEY and CODE". A bare "list" or
  // no arguments at all are both accepted.
  if (a.size() != wanted && !(verb == "list" && a.empty()))
    return inv.fail(std::string(command) + " " + verb +
                    (verb == "set"      ? " needs KEY and CODE"
                     : verb == "delete" ? " needs KEY"
                                        : " takes no arguments"));
  // The input is checked before the company is opened: a typing error needs no data directory.
  if (verb == "set") {
    // The mapping is normalized before it is checked, so the check sees the same key and code that
    // setMapping will store.
    if (auto p = logic::checkMapping(m, logic::normalizedMapping(m, a[1], a[2]))) return refused(inv, p->message);
  }

  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, command, &company); s != kExitOk) return s;
  const logic::Context& ctx = company->context();
  if (verb == "list") {
    auto entries = logic::listMappings(ctx, m);
    if (!entries.ok()) return inv.fail(std::string(command) + ": " + entries.status().toString());
    for (const logic::MappingEntry& e : entries.value()) inv.out << e.key << '\t' << e.code << '\n';
    return kExitOk;
  }
  if (verb == "set") {
    // The boolean result tells whether the key was new (added) or already present (changed).
    auto added = logic::setMapping(ctx, m, a[1], a[2]);
    if (!added.ok()) return inv.fail(std::string(command) + ": " + added.status().toString());
    // The printed key and code are the normalized forms, not the text as typed.
    const logic::MappingEntry e = logic::normalizedMapping(m, a[1], a[2]);
    inv.out << (added.value() ? "added " : "changed ") << e.key << '\t' << e.code << '\n';
    return kExitOk;
  }
  auto removed = logic::deleteMapping(ctx, m, a[1]);
  if (!removed.ok()) return inv.fail(std::string(command) + ": " + removed.status().toString());
  // False means the key had no mapping: a refusal with status 1, not a failure.
  if (!removed.value()) return refused(inv, logic::mappingMissingMessage(m, a[1]));
  // The key is normalized with an empty code only to print the stored form of the key.
  inv.out << "deleted " << logic::normalizedMapping(m, a[1], "").key << '\n';
  return kExitOk;
}

int runCountries(const Invocation& inv) { return runCodes(inv, logic::CodeMapping::kCountry, "codes lndiso"); }
int runUnits(const Invocation& inv) { return runCodes(inv, logic::CodeMapping::kUnit, "codes einhcode"); }

}  // namespace

// maxArgs 3 admits the longest form, "set KEY CODE". runCodes checks the exact count for each
// verb.
std::vector<Command> codesCommands() {
  return {
      {"codes lndiso",
       "[list | set LAND ISO | delete LAND]",
       "e-invoice country codes: LAND -> ISO 3166 alpha-2 (list: tab-separated)",
       0,
       3,
       {yesOption()},
       runCountries},
      {"codes einhcode",
       "[list | set EINHEIT CODE | delete EINHEIT]",
       "e-invoice unit codes: EINHEIT -> UN/ECE Rec. 20 code (list: tab-separated)",
       0,
       3,
       {yesOption()},
       runUnits},
  };
}

}  // namespace zentor::cli
