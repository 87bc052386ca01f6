/*
 * Opens a company's data for a command, following the same steps the program takes. homeDirectory
 * and companyOption read and check --home and --company. The registry-based openCompany picks the
 * entry, builds the Globals, makes sure the data directory exists, and runs the project-directory
 * and upgrade checks through a console message service that may preset a Yes. After that it fills
 * the company globals and hands a CompanySession to the caller. The Invocation-based overload
 * chains these in order and stops at the first failure with its status.
 */
#include "company_ctx.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "app/installation.h"
#include "base/console_messages.h"
#include "os/inifile.h"
#include "os/process.h"

namespace zentor::cli {
namespace {

namespace fs = std::filesystem;

// The console service, remembering whether the last question was answered Yes, so a refused
// conversion can be told from a failed one.
class AnsweringMessages : public base::MessageService {
 public:
  // Questions are read from standard input; whether standard input is a terminal is passed to the
  // console service. With answerYes every question gets a preset Yes.
  AnsweringMessages(std::ostream& err, bool answerYes) : console_(err, std::cin, os::isTerminal(0)) {
    if (answerYes) console_.setPresetAnswer(true);
  }
  void show(const base::Message& m) override { console_.show(m); }
  bool ask(const base::Message& m) override {
    asked_ = true;
    lastAnswer_ = console_.ask(m);
    return lastAnswer_;
  }
  // True only when a question was asked and the last answer was No. A failure with no question
  // asked is not a refusal.
  bool refused() const { return asked_ && !lastAnswer_; }

 private:
  base::ConsoleMessageService console_;
  bool asked_ = false;
  bool lastAnswer_ = false;
};

// The registry's display lines joined with ", ", used to name the choices in an error message.
std::string companyList(const app::CompanyRegistry& registry) {
  std::string list;
  for (const auto& line : registry.displayLines()) list += (list.empty() ? "" : ", ") + line;
  return list;
}

}  // namespace

OptionSpec yesOption() {
  return {"yes", "", "answer Yes when the company's data must be converted to the current version"};
}

CompanySession::CompanySession(std::unique_ptr<app::Globals> globals, app::CompanyEntry entry)
    : globals_(std::move(globals)), entry_(std::move(entry)), context_(app::logicContext(*globals_)) {}

// On a missing or empty --home, the error is already written and nullopt is returned; callers
// return kExitFailure. If the path cannot be made absolute, the given text is used. The result
// uses forward slashes and always ends with '/', e.g. "data" in /srv becomes "/srv/data/".
std::optional<std::string> homeDirectory(const Invocation& inv, std::string_view what) {
  const auto dir = inv.args.value("home");
  if (!dir || dir->empty()) {
    inv.fail(std::string(what) + " needs --home DIR (the program directory)");
    return std::nullopt;
  }
  std::error_code ec;
  fs::path abs = fs::absolute(*dir, ec);
  if (ec) abs = *dir;
  // '/' throughout like every path of ours, also where Windows gives the absolute form with backslashes.
  std::string s = abs.lexically_normal().generic_string();
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// *given tells a missing option from a bad one; *status is set only when the value is bad. One or
// two digits with a value of at least 1 are accepted, so "0", "00", "123" and "x" all fail with
// the registry's out-of-range message.
std::optional<int> companyOption(const Invocation& inv, bool* given, int* status) {
  const auto v = inv.args.value("company");
  *given = v.has_value();
  if (!v) return std::nullopt;
  int n = 0;
  bool ok = !v->empty() && v->size() <= 2;
  for (char c : *v) {
    if (c < '0' || c > '9') ok = false;
    n = n * 10 + (c - '0');
  }
  if (!ok || n < 1) {
    *status = inv.fail(app::registryErrorText(app::RegistryError{app::RegistryError::Kind::kOutOfRange}));
    return std::nullopt;
  }
  return n;
}

int openCompany(const Invocation& inv, const app::CompanyRegistry& registry, const CompanyRequest& request,
                std::unique_ptr<CompanySession>* out) {
  const bool multi = registry.mode() == app::RegistryMode::kMulti;
  const app::CompanyEntry* wanted = nullptr;
  // In a single-company registry the first entry is the company; --company is allowed only when it
  // names that entry's number.
  if (!multi) {
    wanted = &registry.entries().front();
    if (request.company && *request.company != wanted->nFirma) {
      return inv.fail("FIRMEN.TXT is a single-company registry for " + wanted->displayText() +
                      "; leave out --company or give " + std::to_string(wanted->nFirma));
    }
  } else {
    // The program shows the selection even for a single entry; the tool asks for the choice.
    if (!request.company) {
      return inv.fail("FIRMEN.TXT serves several companies; choose one with --company N (" + companyList(registry) +
                      ")");
    }
    wanted = registry.find(*request.company);
    if (wanted == nullptr) {
      return inv.fail(
          app::registryErrorText(app::RegistryError{app::RegistryError::Kind::kNotFound, *request.company}));
    }
  }

  auto g = std::make_unique<app::Globals>();
  g->setProgramDirectory(request.home);
  // A data folder made by the installed program holds no report files: those shipped with it serve.
  g->reportDirectory = app::shippedDirectory(app::Shipped::kReports, os::executablePath());
  const int number = wanted->nFirma;
  // The chooser callback answers with the index of the entry whose number is wanted, so no
  // selection is shown.
  const auto entry = app::GETFIRMA(*g, registry, [&](const std::vector<std::string>&) -> std::optional<size_t> {
    for (size_t i = 0; i < registry.entries().size(); ++i)
      if (registry.entries()[i].nFirma == number) return i;
    return std::nullopt;
  });
  if (!entry) return inv.fail("company " + wanted->displayText() + " could not be chosen");
  const std::string who = "company " + entry->displayText();

  std::error_code ec;
  // A missing data directory is created only when the request asks for it; otherwise the message
  // points to zentorctl init.
  if (!fs::is_directory(g->dataDirectory(), ec)) {
    if (!request.createDataDirectory) {
      return inv.fail(who + ": its data directory " + g->dataDirectory() +
                      " does not exist (zentorctl init prepares it)");
    }
    fs::create_directories(g->dataDirectory(), ec);
    if (ec) return inv.fail(who + ": cannot create " + g->dataDirectory() + ": " + ec.message());
  }

  // The same service serves both checks below, so refused() reflects the last question asked by
  // either.
  AnsweringMessages messages(inv.err, request.answerYes);
  if (!app::CHKPROJECTDIR(*g, messages)) {
    return inv.fail(who + " not opened: the program directory " + g->programDirectory() +
                    " holds company data files, which belong in the FIRMAnn directories");
  }
  app::SETGLOBALSFNR(*g);
  // The settings file must exist after SETGLOBALSFNR, before the upgrade check that reads it.
  if (!g->goIni || !g->goIni->EXISTS()) {
    return inv.fail(who + ": cannot write the settings file " + g->dataDirectory() + "FDT.INI");
  }
  // A failed upgrade is explained in order of precedence: first a refused conversion, then a
  // damaged settings file, otherwise a generic conversion failure.
  if (!app::CHKUPGRADE(*g, messages)) {
    if (messages.refused()) {
      return inv.fail(who + " not opened: its data must be converted to version " + app::kDataVersion +
                      " first (answer Yes, or give --yes)");
    }
    if (!app::settingsFileDamage(g->goIni->FULLPATH()).empty()) {
      return inv.fail(who + " not opened: its settings file " + g->goIni->FULLPATH() +
                      " is damaged; nothing was converted");
    }
    return inv.fail(who + " not opened: the data conversion failed");
  }
  // The company's numbers and name are stored only after the conversion succeeded, then
  // SETGLOBALSAPP runs with them in place.
  g->gnMandant = static_cast<int16_t>(entry->nMandant);
  g->gnFirma = static_cast<int16_t>(entry->nFirma);
  g->gcFirma = entry->cFirma;
  app::SETGLOBALSAPP(*g);
  *out = std::make_unique<CompanySession>(std::move(g), *entry);
  return kExitOk;
}

// Runs in order: home directory, company option, registry load, then open. Each step's failure
// returns its status, and the data directory is not created on this path.
int openCompany(const Invocation& inv, std::string_view command, std::unique_ptr<CompanySession>* out) {
  const auto home = homeDirectory(inv, command);
  if (!home) return kExitFailure;
  int status = kExitOk;
  bool given = false;
  const auto company = companyOption(inv, &given, &status);
  // Only a --company that was given but is invalid stops here; when it is absent, the registry
  // decides.
  if (given && !company) return status;
  auto loaded = app::CompanyRegistry::load(*home);
  if (!loaded.ok()) return inv.fail(app::registryErrorText(loaded.error));
  CompanyRequest request;
  request.home = *home;
  request.company = company;
  request.answerYes = inv.args.has("yes");
  return openCompany(inv, *loaded.registry, request, out);
}

// Accepts 1 to 8 decimal digits (at most 99999999, which fits in uint32_t) and refuses zero, so
// "00000000" gives nullopt.
std::optional<uint32_t> parseOrderNumber(const std::string& s) {
  if (s.empty() || s.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v == 0) return std::nullopt;
  return v;
}

// Progress is shown only when diagnostics go to the process's own error stream and file descriptor
// 2 is a terminal. String streams in tests never get it.
bool progressOnTerminal(const Invocation& inv) { return &inv.err == &std::cerr && os::isTerminal(2); }

}  // namespace zentor::cli
