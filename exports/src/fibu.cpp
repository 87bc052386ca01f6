#include "exports/fibu.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <thread>

#include "adviser_run.h"
#include "base/strings.h"
#include "base/value.h"
#include "data/functions.h"
#include "data/tables.h"
#include "dbf/filesystem.h"
#include "dbf/session.h"
#include "logic/fibu.h"
#include "logic/fibu_run.h"
#include "logic/krs.h"
#include "logic/valuation.h"

namespace zentor::exports {
namespace {

using dbf::Value;

std::string key(uint32_t n, int width) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%*u", width, n);
  return buf;
}

// Only one transfer per company may run at a time. The run reads which orders are still open and
// which customers have no account yet, and the answer is only true until it has marked them: two
// stations selecting at the same moment would both export the same invoices, and both would take
// the same "highest account + 1" for two different customers. Record locks cannot prevent that
// (each order is locked only while it is written, and a customer account is derived from the whole
// table), so the run holds a lock on a file of the data directory from before it selects until the
// files are archived. A station that finds it held refuses instead of waiting: waiting would make it
// overwrite the files the first run has just handed to the accounting.
class RunLock {
 public:
  // A byte lock of the open file (not of the process), through the engine's own file system, so
  // two runs within one process exclude each other too, other programs' stations see it as they
  // see a record lock, and closing releases it whatever happens.
  explicit RunLock(const std::string& path) {
    dbf::FileOpenOptions options;
    options.create = true;
    auto file = dbf::FileSystem::defaultFileSystem().open(path, options);
    if (!file.ok()) {
      error_ = file.status();
      return;
    }
    file_ = std::move(file.value());
    const base::Status s = file_->lock(0, 1, dbf::LockType::kExclusive, false);
    if (s.ok()) {
      held_ = true;
    } else if (!s.isLocked()) {
      error_ = s;
    }
  }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  bool held() const { return held_; }
  const base::Status& error() const { return error_; }

 private:
  std::unique_ptr<dbf::File> file_;
  bool held_ = false;
  base::Status error_;
};

std::string field(const dbf::Table& t, const char* name) { return t.getString(name); }

std::string archiveDirectory(const logic::Context& ctx) { return ctx.env.programDir + "Fibu/"; }

// The revenue account of each VAT rate, looked up once per run. The fallback account is for a
// rate that is truly not in the table or has no account; a search that fails is an error, never
// a reason to book on it.
class RevenueAccounts {
 public:
  explicit RevenueAccounts(data::DBMWS& mws) : mws_(mws) {}
  base::Result<uint32_t> of(double rate) {
    const int r = static_cast<int>(rate);
    if (auto it = cache_.find(r); it != cache_.end()) return it->second;
    if (base::Status s = mws_->seek(key(static_cast<uint32_t>(r), 2), false); !s.ok()) return s;
    uint32_t account = mws_->found() ? static_cast<uint32_t>(mws_->getNumber("FIBU")) : 0;
    if (account == 0) account = logic::kFallbackRevenueAccount;
    return cache_[r] = account;
  }

 private:
  data::DBMWS& mws_;
  std::map<int, uint32_t> cache_;
};

// The archive copy's name of a file: the company number, the file's name with the stamp before its
// extension ("01Debitor20091231143005.txt"); a name ending in a date gets a "_" before the stamp
// ("01EXTF_Buchungsstapel_20250101_20250331_20250402101500.csv").
std::string archiveName(const std::string& company, const std::string& name, const std::string& stamp) {
  const size_t dot = name.rfind('.');
  const std::string stem = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  const bool endsInDigit = !stem.empty() && stem.back() >= '0' && stem.back() <= '9';
  return company + stem + (endsInDigit ? "_" : "") + stamp + ext;
}

// "yyyymmddhhmmss" of now. When a run in the same second has archived already, waits for the next
// second, so no archive copy replaces another.
std::string archiveStamp(const std::string& dir, const std::string& company, const std::vector<std::string>& names) {
  for (;;) {
    const std::time_t now = std::time(nullptr);
    const std::tm local = base::localTime(now);
    char stamp[20];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    std::error_code ec;
    bool taken = false;
    for (const std::string& name : names)
      taken = taken || std::filesystem::exists(dir + archiveName(company, name, stamp), ec);
    if (!taken) return stamp;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// An amount field as written ("-20,00"); what is no number counts as 0.
double amountOf(std::string text) {
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  return std::atof(text.c_str());
}

std::vector<TextProblem> problemsOf(const TextFileWriter& a, const TextFileWriter& b) {
  std::vector<TextProblem> all = a.problems();
  all.insert(all.end(), b.problems().begin(), b.problems().end());
  return all;
}

// Forcing every account and every mark of a run to the disk one by one costs a disk flush per
// document, which on a big first run is most of its time. They are written unflushed instead, and
// each table is flushed once where it matters: the accounts before the files that name them are
// handed over, the marks at the end. Only when the session asks for durable commits at all.
class SyncAtEnd {
 public:
  explicit SyncAtEnd(dbf::Session& session) : session_(session), wanted_(session.syncOnCommit()) {
    session_.setSyncOnCommit(false);
  }
  ~SyncAtEnd() { session_.setSyncOnCommit(wanted_); }
  SyncAtEnd(const SyncAtEnd&) = delete;
  SyncAtEnd& operator=(const SyncAtEnd&) = delete;
  // A commit with nothing pending still flushes the file.
  base::Status flush(dbf::Table& t) {
    if (!wanted_) return base::Status::OK();
    session_.setSyncOnCommit(true);
    base::Status s = t.commit();
    session_.setSyncOnCommit(false);
    return s;
  }

 private:
  dbf::Session& session_;
  bool wanted_;
};

// Every file the run hands over, with its bytes: the standard debtor and posting files or the tax
// adviser's files, and their archive copies. All of them are then written, renamed and rolled back
// together in the run's one journalled step.
base::Result<std::vector<logic::FibuOutputFile>> runOutputs(const logic::Context& ctx, const FibuOptions& options,
                                                            const TextFileWriter& debtor, const TextFileWriter& posting,
                                                            AdviserRun& adviser, FibuResult* result) {
  std::vector<std::pair<std::string, std::string>> named;  // name in the data directory, bytes
  std::vector<logic::FibuOutputFile> files;
  if (adviser.active()) {
    auto adviserFiles = adviser.files();
    if (!adviserFiles.ok()) return adviserFiles.status();
    for (OutputFile& f : adviserFiles.value()) {
      if (options.unmappable == Unmappable::kRefuse && !f.problems.empty()) {
        return base::Status::InvalidArgument(ctx.env.dataDir + f.name + ": " + describe(f.problems.front()));
      }
      result->problems.insert(result->problems.end(), f.problems.begin(), f.problems.end());
      files.push_back({ctx.env.dataDir + f.name, f.bytes});
      named.emplace_back(f.name, std::move(f.bytes));
    }
  } else {
    if (base::Status s = debtor.refusal(); !s.ok()) return s;
    if (base::Status s = posting.refusal(); !s.ok()) return s;
    result->problems = problemsOf(debtor, posting);
    files = {{debtor.path(), debtor.bytes()}, {posting.path(), posting.bytes()}};
    named = {{"Debitor.txt", debtor.bytes()}, {"Eurobu.txt", posting.bytes()}};
  }
  // A folder where a file goes is refused before anything is written; some systems would let the
  // last rename replace an empty one.
  for (const logic::FibuOutputFile& f : files) {
    if (std::error_code ec; std::filesystem::is_directory(f.path, ec)) {
      return base::Status::IoError("cannot write " + f.path + ": a folder is in the way");
    }
  }
  const std::string archiveDir = archiveDirectory(ctx);
  if (base::Status s = ctx.env.session->fs().makeDirectory(archiveDir); !s.ok()) return s;
  // A file of that name is no archive folder, though a system may call it made.
  if (std::error_code ec; !std::filesystem::is_directory(archiveDir, ec)) {
    return base::Status::IoError("cannot create the archive folder " + archiveDir + ": a file is in the way");
  }
  char company[8];
  std::snprintf(company, sizeof company, "%02d", options.companyNumber);
  std::vector<std::string> names;
  for (const auto& n : named) names.push_back(n.first);
  const std::string stamp = archiveStamp(archiveDir, company, names);
  for (auto& [name, bytes] : named) files.push_back({archiveDir + archiveName(company, name, stamp), std::move(bytes)});
  return files;
}

// The run's archive copies among its files, in their order.
std::vector<std::string> archivesOf(const logic::Context& ctx, const std::vector<logic::FibuOutputFile>& files) {
  std::vector<std::string> out;
  for (const logic::FibuOutputFile& f : files)
    if (f.path.rfind(archiveDirectory(ctx), 0) == 0) out.push_back(f.path);
  return out;
}

}  // namespace

FibuFiles fibuFiles(const data::Env& env) { return {env.dataDir + "Debitor.txt", env.dataDir + "Eurobu.txt"}; }

bool fibuFilesExist(const data::Env& env) {
  const FibuFiles f = fibuFiles(env);
  std::error_code ec;
  return std::filesystem::exists(f.debtor, ec) || std::filesystem::exists(f.posting, ec);
}

base::Result<std::vector<FibuRow>> readPostingFile(const logic::Context& ctx) {
  auto content = readTextFile(fibuFiles(ctx.env).posting);
  if (!content.ok()) return content.status();
  data::DBKND knd(ctx.env, true, true);
  if (knd.ok()) knd->selectTag("FIBU").ignoreError();  // without the tag every row shows the account
  std::vector<FibuRow> rows;
  for (const std::string& line : content.value().lines) {
    const std::vector<std::string> f = data::STRING2ARRAY(line.substr(0, 512), ";");
    const std::string account = f.empty() ? std::string() : std::string(base::trim(f[0]));
    const double number = std::atof(account.c_str());
    if (number < 20000) continue;
    FibuRow row;
    row.count = static_cast<uint32_t>(rows.size() + 1);
    row.number = f.size() > 14 ? f[14] : std::string();
    row.customer = account;
    if (knd.ok() && knd->seek(key(static_cast<uint32_t>(number), 5), false).ok() && knd->found()) {
      row.customer = logic::fibuCustomerText(field(knd.table(), "ZUNAME"), field(knd.table(), "VORNAME"),
                                             field(knd.table(), "ORT"));
    }
    const std::string f7 = f.size() > 6 ? f[6] : std::string();
    const std::string f8 = f.size() > 7 ? f[7] : std::string();
    row.creditNote = f.size() > 23 && base::trim(f[23]).substr(0, 3) == "GU ";
    row.gross = amountOf(f7) != 0 ? f7 : f8;
    if (row.creditNote && amountOf(row.gross) > 0) {
      row.gross = std::string(base::trim(logic::fibuAmountText(-amountOf(row.gross))));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

base::Result<FibuResult> runFibu(const logic::Context& ctx, const FibuOptions& options) {
  FibuResult result;
  RunLock runLock(ctx.env.dataDir + "FIBU.LCK");
  if (!runLock.error().ok()) return runLock.error();
  if (!runLock.held()) {
    result.outcome = FibuResult::Outcome::kBusy;
    return result;
  }
  // The tax adviser's formats name a missing setting before anything is written.
  AdviserRun adviser(ctx, options.format);
  if (adviser.active()) {
    auto problem = adviser.prepare(options.until);
    if (!problem.ok()) return problem.status();
    if (problem.value()) {
      result.outcome = FibuResult::Outcome::kSettings;
      result.settingsProblem = problem.value();
      return result;
    }
  }

  // A run killed before is finished first (or undone); a finished one is this run's answer, since
  // a new run now would overwrite the files it handed over before anybody saw them.
  auto recovered = logic::recoverFibuRun(ctx, options.markWait);
  if (!recovered.ok()) return recovered.status();
  if (recovered.value().found == logic::FibuRecovery::Found::kCompleted) {
    result.outcome = FibuResult::Outcome::kCompleted;
    for (const logic::FibuListRow& r : recovered.value().run.rows)
      result.rows.push_back({r.count, r.number, r.customer, r.gross, r.creditNote});
    result.archives = archivesOf(ctx, recovered.value().run.files);
    for (const logic::FibuOutputFile& f : recovered.value().run.files)
      if (f.path.rfind(archiveDirectory(ctx), 0) != 0) result.files.push_back(f.path);
    result.unmarked = recovered.value().unmarked;
    return result;
  }

  const FibuFiles files = fibuFiles(ctx.env);
  TextFileOptions textOptions;
  textOptions.unmappable = options.unmappable;
  TextFileWriter debtor(files.debtor, textOptions);
  TextFileWriter posting(files.posting, textOptions);
  {
    data::DBAKO ako(ctx.env);
    data::DBAPO apo(ctx.env);
    data::DBKND knd(ctx.env);
    data::DBMWS mws(ctx.env);
    // Every table a posting line rests on, the VAT rates' accounts included, or no run at all.
    for (auto [t, tag] : {std::pair<data::DBSTANDARD*, const char*>{&ako, "TYPNR"},
                          {&apo, "AUFTRAG"},
                          {&knd, "KNDNR"},
                          {&mws, "MWST"}}) {
      if (!t->ok()) return t->status();
      if (!t->indexStatus().ok()) return t->indexStatus();
      if (base::Status s = (*t)->selectTag(tag); !s.ok()) return s;
    }
    RevenueAccounts revenue(mws);
    SyncAtEnd sync(*ctx.env.session);

    logic::FibuRunRecord run;  // the documents in the files, marked once the files are handed over
    const size_t total = ako->recCount();
    size_t done = 0;
    if (base::Status s = ako->seek(key(1, 8), true); !s.ok()) return s;
    for (; !ako->eof(); ++done) {
      const std::string typ = field(ako.table(), "TYP");
      const dbf::Date date = ako->getDate("TYPDATUM");
      const bool due =
          !ako->getLogical("FIBU_DONE") && (typ == "R" || typ == "G") && !date.empty() && date <= options.until;
      if (due && !ako.lock()) {
        if (!ako.lockStatus().isLocked()) return ako.lockStatus();
        ++result.skipped;
      } else if (due) {
        const auto auftrag = static_cast<uint32_t>(ako->getNumber("AUFTRAG"));
        int64_t sumCents = 0;
        if (base::Status s = apo->seek(key(auftrag, 8), true); !s.ok()) return s;
        while (!apo->eof() && static_cast<uint32_t>(apo->getNumber("AUFTRAG")) == auftrag) {
          sumCents += logic::apoWertCents(apo->getNumber("MENGE"), apo->getNumber("VKP"), apo->getNumber("RABATT"));
          if (base::Status s = apo->skip(); !s.ok()) return s;
        }
        const double rate = ako->getNumber("MWST");
        const logic::OrderTotals amounts = logic::orderTotalsFromSum(sumCents, field(ako.table(), "NTOBTO"), rate);

        uint32_t account = 0;
        bool newAccount = false;
        logic::FibuCustomer customer;
        const auto kndnr = static_cast<uint32_t>(ako->getNumber("KNDNR"));
        bool customerFound = false;
        if (amounts.gross != 0) {
          if (base::Status s = knd->seek(key(kndnr, 5), false); !s.ok()) return s;
          customerFound = knd->found();
        }
        if (customerFound && !knd.lock() && !knd.lockStatus().isLocked()) return knd.lockStatus();
        if (customerFound && knd.lockStatus().ok()) {
          account = static_cast<uint32_t>(knd->getNumber("FIBU"));
          if (account == 0) {
            newAccount = true;
            // Drawn and stored under the number-range lock, so a customer window giving an account
            // meanwhile cannot hand out the same one.
            base::Status stored;
            auto drawn = logic::storeWithNextNumber(
                ctx, [&] { return logic::GETNEXTFIBU(ctx); },
                [&](uint32_t n) {
                  stored = knd->put("FIBU", Value(n));
                  if (stored.ok()) stored = knd->commit();
                  return stored.ok();
                });
            if (!drawn.ok()) return drawn.status();
            if (!stored.ok()) return stored;
            if (drawn.value() == 0) {
              // Every account of the four blocks is given: nothing is written or marked.
              knd->unlock().ignoreError();
              ako->unlock().ignoreError();
              result.outcome = FibuResult::Outcome::kAccountsFull;
              result.rows.clear();
              return result;
            }
            account = drawn.value();
          }
          if (account > 0) {
            customer = {account,
                        field(knd.table(), "TITEL"),
                        field(knd.table(), "ZUNAME"),
                        field(knd.table(), "VORNAME"),
                        field(knd.table(), "STRASSE"),
                        field(knd.table(), "ORT"),
                        field(knd.table(), "LAND"),
                        field(knd.table(), "PLZ"),
                        field(knd.table(), "ZUSATZ")};
          }
          knd->unlock().ignoreError();  // the account is committed; the lock only guarded it
        }
        // A document of a VAT rate whose accounts the run did not check (numbered at another station
        // while the run went on) waits for the next run, which names the accounts if they are missing.
        if (account == 0 || !adviser.books(rate)) {
          ++result.skipped;
        } else {
          logic::FibuDocument doc;
          doc.creditNote = typ == "G";
          doc.number = static_cast<uint32_t>(ako->getNumber("TYPNR"));
          doc.date = date;
          doc.vatRate = rate;
          doc.amounts = amounts;
          doc.customerAccount = account;
          const auto revenueAccount = revenue.of(rate);
          if (!revenueAccount.ok()) return revenueAccount.status();
          doc.revenueAccount = revenueAccount.value();
          if (!doc.creditNote) doc.terms = logic::fibuTerms(field(knd.table(), "ZIEL"));
          run.marks.push_back({static_cast<uint32_t>(ako->getNumber("AUFTRAG")), doc.number});
          debtor.line(logic::fibuDebtorLine(customer));
          for (const std::string& l : logic::fibuPostingLines(doc)) posting.line(l);
          if (adviser.active()) adviser.add(doc, knd.table(), newAccount);
          result.rows.push_back({static_cast<uint32_t>(result.rows.size() + 1), logic::fibuNumberText(doc.number),
                                 logic::fibuCustomerText(customer.zuname, customer.vorname, customer.ort),
                                 logic::fibuAmountText(doc.creditNote ? -amounts.gross : amounts.gross),
                                 doc.creditNote});
        }
        ako->unlock().ignoreError();  // nothing of the order was changed
      }
      if (options.progress) options.progress(done + 1, total);
      if (base::Status s = ako->skip(); !s.ok()) return s;
    }

    // The walk began at the first numbered order: what lay before it is done too.
    if (options.progress) options.progress(total, total);
    if (base::Status s = sync.flush(knd.table()); !s.ok()) return s;
    // The last run's files of this format that this run does not write again, gone once it counts
    // as done (a DATEV or BMD file's name carries its period, so a new one does not replace it).
    const std::vector<std::string> previous =
        adviser.active() ? fibuFormatFiles(ctx.env, options.format) : std::vector<std::string>{};
    auto outputs = runOutputs(ctx, options, debtor, posting, adviser, &result);
    if (!outputs.ok()) return outputs.status();
    run.files = std::move(outputs.value());
    for (const FibuRow& r : result.rows) run.rows.push_back({r.count, r.number, r.customer, r.gross, r.creditNote});
    // Files and marks in one journalled step: a run that dies before it counts as done has handed
    // over and marked nothing, one that dies after it is completed by the next run. A mark that
    // fails for an order another station holds leaves that document to be exported again, which
    // the accounting sees by its number; the other way round it would be lost without a trace.
    auto committed = logic::commitFibuRun(ctx, run, options.markWait);
    if (!committed.ok()) return committed.status();
    result.unmarked = committed.value().unmarked;
    result.archives = archivesOf(ctx, run.files);
    for (const logic::FibuOutputFile& f : run.files)
      if (f.path.rfind(archiveDirectory(ctx), 0) != 0) result.files.push_back(f.path);
    for (const std::string& old : previous) {
      if (std::find(result.files.begin(), result.files.end(), old) != result.files.end()) continue;
      std::error_code ec;
      std::filesystem::remove(old, ec);
      if (ec) return base::Status::IoError("cannot remove " + old + ": " + ec.message());
    }
    if (base::Status s = sync.flush(ako.table()); !s.ok()) return s;
    if (adviser.active()) {
      if (base::Status s = adviser.recordSent(); !s.ok()) return s;
    }
  }
  return result;
}

}  // namespace zentor::exports
