// zentorctl fibu: the accounting transfer as the dialog runs it, for a nightly job or a station
// without a display: the same files in the data directory, the same archive copies, the same list.

#include <iostream>
#include <optional>
#include <string>

#include "base/console_messages.h"
#include "base/format.h"
#include "company_ctx.h"
#include "exports/fibu.h"
#include "logic/fibu.h"
#include "logic/fibu_run.h"
#include "logic/tax_adviser.h"
#include "os/process.h"

namespace zentor::cli {
namespace {

// --until and --format are checked before the company is opened. Their defaults need the company's
// context, so they are filled in afterwards.
int runFibu(const Invocation& inv) {
  dbf::Date until;
  if (const auto typed = inv.args.value("until")) {
    const auto d = base::parseDate(*typed);
    // An empty parsed date is refused too, because an empty `until` below means the option was not
    // given.
    if (!d || d->empty()) return inv.fail("--until needs a date DD.MM.YYYY, not '" + *typed + "'");
    until = *d;
  }
  std::optional<logic::FibuFormat> format;
  if (const auto typed = inv.args.value("format")) {
    format = logic::fibuFormatFromName(*typed);
    if (!format) return inv.fail("--format needs standard, datev or bmd, not '" + *typed + "'");
  }
  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "fibu", &company); s != kExitOk) return s;
  const logic::Context& ctx = company->context();
  if (until.empty()) until = ctx.today();
  if (!format) format = exports::defaultFibuFormat(ctx);

  // Existing accounting files need a Yes before anything is written; --yes presets that answer. A
  // No ends the command as a failure.
  if (exports::fibuFilesExist(ctx.env, *format)) {
    base::ConsoleMessageService console(inv.err, std::cin, os::isTerminal(0));
    if (inv.args.has("yes")) console.setPresetAnswer(true);
    if (!console.question(logic::kFibuFilesExist, logic::kFibuTitle)) {
      return inv.fail("the accounting files exist; --yes overwrites them (the archive keeps their copies)");
    }
  }

  // Progress is shown only when stderr is a terminal, so redirected output stays free of carriage
  // returns.
  const bool terminal = os::isTerminal(2);
  exports::FibuOptions options;
  options.until = until;
  options.format = *format;
  options.companyNumber = company->globals().gnFirma;
  if (terminal) {
    // `last` starts at 101, which no percentage reaches, so the first call always prints. Repeats
    // of the same percentage are skipped. For example, 37 of 200 done prints 18 %, and a total of
    // 0 counts as 100 %.
    options.progress = [&inv, last = size_t{101}](size_t done, size_t total) mutable {
      const size_t percent = total == 0 ? 100 : done * 100 / total;
      if (percent == last) return;
      last = percent;
      inv.err << "\rFibuüberleitung: " << percent << " %" << std::flush;
    };
  }
  auto result = exports::runFibu(ctx, options);
  // Ends the line that the progress display kept overwriting with '\r'.
  if (terminal) inv.err << '\n';
  if (!result.ok()) return inv.fail("transfer failed: " + result.status().toString());
  const exports::FibuResult& r = result.value();
  // Busy, a settings problem and full accounts each stop the command with their fixed message as a
  // failure, and no list is printed.
  if (r.outcome == exports::FibuResult::Outcome::kBusy) {
    inv.err << "zentorctl: " << logic::kFibuBusy << '\n';
    return kExitFailure;
  }
  if (r.outcome == exports::FibuResult::Outcome::kSettings) {
    inv.err << "zentorctl: " << logic::taxAdviserRunMessage(*r.settingsProblem, *format) << '\n';
    return kExitFailure;
  }
  if (r.outcome == exports::FibuResult::Outcome::kAccountsFull) {
    inv.err << "zentorctl: " << logic::kFibuAccountsFull << '\n';
    return kExitFailure;
  }
  // Each transferred document prints one tab-separated line.
  for (const auto& row : r.rows) {
    inv.out << row.count << '\t' << row.number << '\t' << row.customer << '\t' << row.gross << '\n';
  }
  const exports::FibuFiles files = exports::fibuFiles(ctx.env);
  const bool completed = r.outcome == exports::FibuResult::Outcome::kCompleted;
  // After an interrupted run is completed, the standard message is chosen only when exactly the
  // debtor and posting files were written. Otherwise it follows the requested format.
  const bool standardFiles = completed ? r.files == std::vector<std::string>{files.debtor, files.posting}
                                       : *format == logic::FibuFormat::kStandard;
  if (completed && standardFiles) {
    inv.out << r.rows.size() << " documents of an interrupted run transferred into " << files.debtor << " and "
            << files.posting << " (no new run made)\n";
  } else if (completed) {
    inv.out << r.rows.size() << " documents of an interrupted run transferred (no new run made)\n";
    for (const auto& f : r.files) inv.out << "written: " << f << '\n';
  } else if (standardFiles) {
    inv.out << r.rows.size() << " documents transferred up to " << base::formatDate(until) << " into " << files.debtor
            << " and " << files.posting << '\n';
  } else {
    inv.out << r.rows.size() << " documents transferred up to " << base::formatDate(until) << " as "
            << logic::fibuFormatName(*format) << '\n';
    for (const auto& f : r.files) inv.out << "written: " << f << '\n';
  }
  for (const auto& a : r.archives) inv.out << "archived: " << a << '\n';
  // Skipped documents are not an error; they stay due for the next run.
  if (r.skipped > 0) {
    inv.out << r.skipped << " due documents left for the next run (order or customer locked, customer missing, "
            << "or an amount of 0)\n";
  }
  for (const auto& p : r.problems) inv.out << "replaced: " << exports::describe(p) << '\n';
  if (!r.unmarked.empty()) inv.err << "zentorctl: " << logic::fibuUnmarkedMessage(r.unmarked) << '\n';
  // Not the run that was asked for: the caller runs the transfer again for newer documents.
  if (completed) inv.err << "zentorctl: " << logic::kFibuCompletedAfterInterruption << '\n';
  // Completing an interrupted run still gives kExitProblems, because the requested run was not
  // made. So do replaced values and unmarked documents.
  return r.problems.empty() && r.unmarked.empty() && !completed ? kExitOk : kExitProblems;
}

}  // namespace

std::vector<Command> fibuCommands() {
  return {
      {"fibu",
       "",
       "accounting transfer: writes Debitor.txt and Eurobu.txt (or the DATEV or BMD files) of the documents up to "
       "--until (today), archives them",
       0,
       0,
       {{"until", "DD.MM.YYYY", "last document date taken (default: today)"},
        {"format", "standard|datev|bmd", "the files to write (default: the company's, set on its Steuerberater page)"},
        {"yes", "", "answer Yes to the data conversion and to overwriting existing accounting files"}},
       runFibu},
  };
}

}  // namespace zentor::cli
