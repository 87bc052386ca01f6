// zentorctl demo: a complete installation to try the program with, two companies of a
// multi-company registry filled with the contents of demo_data.h. Everything is written the way
// the program writes it: the companies are opened and prepared like at start-up, order numbers
// come from the number ranges, article prices are converted into each order's price mode, and a
// few invoices and a credit note are numbered and posted as at their first final print.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "company_ctx.h"
#include "data/tables.h"
#include "dbf/expr.h"
#include "demo_data.h"
#include "demo_statement.h"
#include "logic/einvoice_data.h"
#include "logic/finalise.h"
#include "logic/krs.h"
#include "logic/tax_adviser.h"
#include "logic/valuation.h"
#include "os/inifile.h"

namespace zentor::cli {
namespace {

namespace fs = std::filesystem;
using dbf::Value;

using FieldValues = std::initializer_list<std::pair<const char*, Value>>;

// One new record with `values`, committed and unlocked; the first failure wins.
dbf::Status addRecord(data::DBSTANDARD& t, FieldValues values) {
  // A table object whose open failed gives back its own status before anything is appended, so no
  // record is added and no lock is taken.
  if (!t.ok()) return t.status();
  // When the append fails, the loop below stops at once, the commit is skipped and only the unlock
  // runs.
  dbf::Status s = t->append();
  for (const auto& [name, value] : values) {
    // Stops at the first failed put, so a later field cannot replace the error that is returned.
    if (!s.ok()) break;
    s = t->put(name, value);
  }
  // Commits only when the append and every put succeeded; a failure leaves the appended record
  // uncommitted.
  if (s.ok()) s = t->commit();
  // Runs on every path after the append, whether it succeeded or not. Its own error is dropped so
  // that the first failure stays the result.
  t->unlock().ignoreError();
  return s;
}

// Wraps a bool as a logical field value, for the DEFAULT, AKTIV and FIBU_DONE columns below.
Value logical(bool b) { return Value::logical(b); }

// Tallies of what one DemoWriter has written, used by runDemo for the company's summary line. Each
// tally is raised only after its record was written.
struct CompanyCounts {
  size_t articles = 0, groups = 0, rates = 0, texts = 0, orders = 0, positions = 0, finalised = 0;
};

// Writes one company's demo content through an opened session. runDemo calls settings, then
// customerTables (first company only), masterData and orders, in that order. Each step stops at
// its first failure and reports it through fail.
class DemoWriter {
 public:
  DemoWriter(const Invocation& inv, CompanySession& company) : inv_(inv), company_(company) {}

  // Each returns kExitOk or the failure status after writing the line.
  int settings(const demo::Company& c) {
    // The company's INI file from the program-wide values. The first write it refuses ends the
    // step with the file's full path.
    os::INIFILE& ini = *company_.globals().goIni;
    // Four lists go into four sections: letterhead into BELEG and defaults into SONSTIGES, then
    // the seller and tax adviser sections. orders reads BtoNto from the same defaults list, not
    // back from the file.
    for (const auto& [key, value] : c.letterhead) {
      if (!ini.WRITESTRING("BELEG", key, value)) return fail("cannot write " + ini.FULLPATH());
    }
    for (const auto& [key, value] : c.defaults) {
      if (!ini.WRITESTRING("SONSTIGES", key, value)) return fail("cannot write " + ini.FULLPATH());
    }
    for (const auto& [key, value] : c.seller) {
      if (!ini.WRITESTRING(logic::kSellerSection, key, value)) return fail("cannot write " + ini.FULLPATH());
    }
    for (const auto& [key, value] : c.taxAdviser) {
      if (!ini.WRITESTRING(logic::kTaxAdviserSection, key, value)) return fail("cannot write " + ini.FULLPATH());
    }
    return kExitOk;
  }

  int customerTables(const std::vector<demo::Customer>& customers) {
    // Groups and countries each live in a block, so each table object is closed at the block's end
    // before the next one opens.
    const data::Env& env = company_.env();
    {
      data::DBKGR kgr(env);
      for (const auto& g : demo::customerGroups()) {
        if (auto s = addRecord(kgr, {{"KGRNR", g.number}, {"TXT", g.text}}); !s.ok()) return fail(s);
      }
    }
    {
      data::DBLND lnd(env);
      for (const auto& l : demo::countries()) {
        if (auto s = addRecord(lnd, {{"LAND", l.code}, {"TXT", l.name}}); !s.ok()) return fail(s);
      }
    }
    // The customer table stays open until the end of this method, while the buyer data is written.
    data::DBKND knd(env);
    for (const auto& c : customers) {
      auto s = addRecord(knd, {{"KNDNR", c.number},
                               {"KGRNR", c.group},
                               {"ANREDE", c.salutation},
                               {"TITEL", c.title},
                               {"ZUNAME", c.surname},
                               {"VORNAME", c.firstName},
                               {"ZUSATZ", c.extra},
                               {"STRASSE", c.street},
                               {"LAND", c.country},
                               {"PLZ", c.postcode},
                               {"ORT", c.town},
                               {"TEL_BUERO", c.phoneOffice},
                               {"TEL_PRIVAT", c.phonePrivate},
                               {"FAX", c.fax},
                               {"GEBURT", c.birthday},
                               {"BEMERK", c.remark},
                               {"RABATT", c.discount},
                               {"UIDNR", c.vatId},
                               {"FIBU", c.account},
                               {"ZIEL", c.terms},
                               {"ANLDAT", c.created}});
      if (!s.ok()) return fail(s);
    }
    // buyerOf gets true only for the customer at this index; every other customer gets false.
    const size_t leitweg = demo::leitwegCustomer(customers);
    for (size_t i = 0; i < customers.size(); ++i) {
      const demo::Buyer b = demo::buyerOf(customers[i], i == leitweg);
      // The customer number is narrowed to uint32_t, and the format name is turned into its format
      // value by formatFromName.
      logic::BuyerData data{static_cast<uint32_t>(customers[i].number), b.email, b.reference,
                            logic::formatFromName(b.format)};
      // Buyer data is written through the order logic's context, not with addRecord.
      if (auto s = logic::writeBuyer(company_.context(), data); !s.ok()) return fail(s);
    }
    return kExitOk;
  }

  // The VAT rates come from demo::vatRates for every company. Article groups, articles and text
  // blocks come from the company's own lists.
  int masterData(const demo::Company& c) {
    const data::Env& env = company_.env();
    {
      data::DBMWS mws(env);
      for (const auto& v : demo::vatRates()) {
        // Every rate is written active; only the default flag comes from the demo data.
        auto s = addRecord(
            mws, {{"MWST", v.rate}, {"FIBU", v.account}, {"DEFAULT", logical(v.isDefault)}, {"AKTIV", logical(true)}});
        if (!s.ok()) return fail(s);
        ++counts_.rates;
      }
    }
    {
      data::DBAGR agr(env);
      for (const auto& g : c.articleGroups) {
        if (auto s = addRecord(agr, {{"AGRNR", g.number}, {"TXT", g.text}}); !s.ok()) return fail(s);
        ++counts_.groups;
      }
    }
    {
      data::DBART art(env);
      for (const auto& a : c.articles) {
        auto s = addRecord(art, {{"ARTNR", a.number},
                                 {"AGRNR", a.group},
                                 {"EINHEIT", a.unit},
                                 {"EKP", a.purchasePrice},
                                 {"VKP", a.price},
                                 {"RABATT", a.discount},
                                 {"MWST", a.vat},
                                 {"TXT", a.text},
                                 {"ZUSATZ", a.extra},
                                 {"ANLDAT", a.created}});
        if (!s.ok()) return fail(s);
        ++counts_.articles;
      }
    }
    data::DBTXT txt(env);
    for (const auto& t : c.texts) {
      if (auto s = addRecord(txt, {{"TXTNR", t.key}, {"TXT", t.text}, {"ZUSATZ", t.extra}}); !s.ok()) return fail(s);
      ++counts_.texts;
    }
    return kExitOk;
  }

  int orders(const demo::Company& c, const std::vector<demo::Customer>& customers,
             const std::vector<demo::Order>& orders) {
    const logic::Context& ctx = company_.context();
    // The article price mode is 'N' unless the defaults hold a non-empty BtoNto. In that case it
    // is that value's first character, and when there are several, the last one wins.
    char articleMode = 'N';
    for (const auto& [key, value] : c.defaults)
      if (key == "BtoNto" && !value.empty()) articleMode = value.front();
    // Orders to number are only collected here. They are finalised after the block has closed ako
    // and apo, because finalise and backdate open their own DBAKO. The pointers point into
    // `orders`, which outlives the loop.
    std::vector<std::pair<uint32_t, const demo::Order*>> toFinalise;
    {
      data::DBAKO ako(ctx.env);
      data::DBAPO apo(ctx.env);
      for (const auto& o : orders) {
        dbf::Status error;
        // A result of 0 means no number: an ok `error` is read as an exhausted range, any other as
        // the failure itself.
        const uint32_t auftrag = logic::GETNEXTNUMMER(ctx, logic::Counter::AUNR, &error);
        if (auftrag == 0) return fail(error.ok() ? "the order number range AUNR is exhausted" : error.toString());
        // o.customer is an index into `customers`. That customer's discount and surname are copied
        // into the order header.
        const demo::Customer& k = customers[o.customer];
        auto s = addRecord(ako, {{"AUFTRAG", auftrag},
                                 {"KNDNR", k.number},
                                 {"LSADR1", o.deliveryAddress[0]},
                                 {"LSADR2", o.deliveryAddress[1]},
                                 {"LSADR3", o.deliveryAddress[2]},
                                 {"LSADR4", o.deliveryAddress[3]},
                                 {"TYP", o.kind},
                                 {"VERSAND", o.delivery},
                                 {"BEDATUM", o.ordered},
                                 {"BEDURCH", o.orderedBy},
                                 {"RABATT", k.discount},
                                 {"ZUNAME", k.surname},
                                 {"MWST", o.vat},
                                 {"NTOBTO", o.priceMode},
                                 {"LSNR", 0},
                                 {"TYPNR", 0},
                                 {"FIBU_DONE", logical(false)}});
        if (!s.ok()) return fail(s);
        // Positions are numbered in steps of 10: the first line gets SORT 10, the third gets 30.
        int sort = 0;
        for (const auto& l : o.lines) {
          sort += 10;
          // Article lines take number, unit, text and extra from c.articles[l.index]. The price is
          // converted from the article price mode to the order's mode (the first character of
          // NTOBTO), using the order's VAT. A price that cannot be converted is written as 0.0.
          if (l.kind == demo::OrderLine::Kind::kArticle) {
            const demo::Article& a = c.articles[l.index];
            const auto price = logic::articlePriceForOrder(a.price, articleMode, o.priceMode.front(), o.vat);
            s = addRecord(apo, {{"AUFTRAG", auftrag},
                                {"ARTNR", a.number},
                                {"MENGE", l.quantity},
                                {"EINHEIT", a.unit},
                                {"TXT", a.text},
                                {"VKP", price.value_or(0.0)},
                                {"RABATT", logic::discountForNewPosition(k.discount, a.discount)},
                                {"SORT", sort},
                                {"ZUSATZ", a.extra}});
          } else if (l.kind == demo::OrderLine::Kind::kText) {
            // Text lines carry the block's text and extra, with article number, quantity, price
            // and discount all zero.
            const demo::TextBlock& t = c.texts[l.index];
            s = addRecord(apo, {{"AUFTRAG", auftrag},
                                {"ARTNR", 0},
                                {"MENGE", 0},
                                {"TXT", t.text},
                                {"VKP", 0},
                                {"RABATT", 0},
                                {"SORT", sort},
                                {"ZUSATZ", t.extra}});
          } else {
            // Every other line is a free position: its text, quantity and price come from the line
            // itself, and its unit is always "Stk".
            s = addRecord(apo, {{"AUFTRAG", auftrag},
                                {"ARTNR", 0},
                                {"MENGE", l.quantity},
                                {"EINHEIT", "Stk"},
                                {"TXT", l.text},
                                {"VKP", l.price},
                                {"RABATT", 0},
                                {"SORT", sort}});
          }
          if (!s.ok()) return fail(s);
          ++counts_.positions;
        }
        ++counts_.orders;
        // Only orders marked finalise are numbered; the rest stay unnumbered orders.
        if (o.finalise) toFinalise.emplace_back(auftrag, &o);
      }
    }
    // For each order the invoice numbering runs first. The delivery note is numbered second, only
    // when asked for. The backdating comes last. A backdated order still counts once in finalised,
    // however many documents it got.
    for (const auto& [auftrag, o] : toFinalise) {
      if (int s = finalise(auftrag, false); s != kExitOk) return s;
      if (o->deliveryNote) {
        if (int s = finalise(auftrag, true); s != kExitOk) return s;
      }
      // A negative age keeps the document date the numbering gave it.
      if (o->documentAgeDays >= 0) {
        if (int s = backdate(auftrag, o->documentAgeDays); s != kExitOk) return s;
      }
      ++counts_.finalised;
    }
    return kExitOk;
  }

  const CompanyCounts& counts() const { return counts_; }

 private:
  // The numbering step of a final print, with the commit and unlock of the print function.
  int finalise(uint32_t auftrag, bool deliveryNote) {
    const logic::Context& ctx = company_.context();
    data::DBAKO ako(ctx.env);
    data::DBKND knd(ctx.env);
    // Both tables must open: the order table is positioned here, and the customer table is handed
    // to the numbering step.
    if (!ako.ok()) return fail(ako.status());
    if (!knd.ok()) return fail(knd.status());
    if (auto s = knd->selectTag("KNDNR"); !s.ok()) return fail(s);
    if (auto s = ako->selectTag("AUFTRAG"); !s.ok()) return fail(s);
    // The AUFTRAG key is the order number as dbaseStr gives it, width 8. An order that cannot be
    // found is reported as vanished.
    if (auto s = ako->seek(dbf::dbaseStr(auftrag, 8), false); !s.ok() || !ako->found()) {
      return fail("order " + std::to_string(auftrag) + " vanished before it was finalised");
    }
    const logic::NumberingResult r = logic::numberingStep(ctx, ako.table(), knd, true, deliveryNote);
    // The commit and unlock happen before the result is judged, so the order record is released
    // even when numbering failed. A numbering failure is reported in preference to a failed
    // commit.
    const dbf::Status committed = ako->commit();
    ako->unlock().ignoreError();
    // A step that would not print counts as a failure even with an ok error. The reason is
    // appended only when there is one.
    if (!r.print() || !r.error.ok()) {
      return fail("finalising order " + std::to_string(auftrag) + " failed" +
                  (r.error.ok() ? std::string() : ": " + r.error.toString()));
    }
    if (!committed.ok()) return fail(committed);
    return kExitOk;
  }

  // The open items of the demo were written days ago: the document date goes back, so that some
  // are overdue and one is still within its discount period.
  int backdate(uint32_t auftrag, int days) {
    const logic::Context& ctx = company_.context();
    data::DBAKO ako(ctx.env);
    if (!ako.ok()) return fail(ako.status());
    if (auto s = ako->selectTag("AUFTRAG"); !s.ok()) return fail(s);
    if (auto s = ako->seek(dbf::dbaseStr(auftrag, 8), false); !s.ok() || !ako->found()) {
      return fail("order " + std::to_string(auftrag) + " vanished before it was dated");
    }
    // The record must be locked before TYPDATUM can be put. A refused lock ends the step with its
    // own message.
    if (!ako->lock()) return fail("order " + std::to_string(auftrag) + " is locked");
    // The date is counted back from the context's today: with days 30 it is 30 days before today.
    dbf::Status s = ako->put("TYPDATUM", dbf::Value(ctx.today().addDays(-days)));
    if (s.ok()) s = ako->commit();
    // Unlocks whether the put or commit failed, then reports the first failure.
    ako->unlock().ignoreError();
    if (!s.ok()) return fail(s);
    return kExitOk;
  }

  int fail(const dbf::Status& s) { return fail(s.toString()); }
  // Every failure names the company, as "demo company <display text>: <what>". It is written by
  // inv_.fail, which also gives the exit status returned.
  int fail(const std::string& what) {
    return inv_.fail("demo company " + company_.entry().displayText() + ": " + what);
  }

  const Invocation& inv_;
  CompanySession& company_;
  CompanyCounts counts_;
};

int runDemo(const Invocation& inv) {
  std::error_code ec;
  // The directory is made absolute and then normalised, so that "x/../demo" becomes ".../demo".
  fs::path dir = fs::absolute(inv.args.positional[0], ec);
  if (ec) return inv.fail("cannot use " + inv.args.positional[0] + ": " + ec.message());
  dir = dir.lexically_normal();
  // An existing path must be an empty directory. A missing one is created with its parents on the
  // next line.
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec)) return inv.fail(dir.generic_string() + " exists and is no directory");
    if (!fs::is_empty(dir, ec))
      return inv.fail(dir.generic_string() + " is not empty; the demo needs a new or empty directory");
  }
  fs::create_directories(dir, ec);
  if (ec) return inv.fail("cannot create " + dir.generic_string() + ": " + ec.message());
  std::string home = dir.generic_string();
  // CompanyRequest.home is expected to end with '/', as homeDirectory gives it, and the normalised
  // path may not.
  if (home.back() != '/') home += '/';

  // One today serves companies, customers, orders and statement, so all their dates agree.
  const dbf::Date today = dbf::Date::today();
  const std::vector<demo::Company> companies = demo::companies(today);
  const std::vector<demo::Customer> customers = demo::customers(today);

  // A multi-company registry of the demo companies. The first entry it refuses ends the command,
  // and it is saved into home before any company is opened.
  app::CompanyRegistry registry(app::RegistryMode::kMulti);
  for (const auto& c : companies) {
    if (auto refused = registry.add({c.number, c.mandant, c.name})) return inv.fail(app::registryErrorText(*refused));
  }
  if (auto failed = registry.save(home)) return inv.fail(app::registryErrorText(*failed));
  // An installed program reads the report files shipped with it; copies would outlive its updates.
  const bool withReports = !inv.args.has("no-reports");
  std::string copyError;
  // A non-empty copyError means a copy failed. It is checked after each call, so it is still empty
  // when installHelpPages is called.
  const std::vector<std::string> reportFiles =
      withReports ? installReportFiles(home, &copyError) : std::vector<std::string>{};
  if (!copyError.empty()) return inv.fail(copyError);
  // The help pages "Doku anzeigen" opens, as an installation has them.
  const std::vector<std::string> helpPages = installHelpPages(home, &copyError);
  if (!copyError.empty()) return inv.fail(copyError);

  std::vector<std::string> summary;
  std::string statementLine;
  for (size_t i = 0; i < companies.size(); ++i) {
    const demo::Company& c = companies[i];
    CompanyRequest request;
    request.home = home;
    request.company = c.number;
    // The FIRMAnn directories of a new installation do not exist yet, so openCompany is told to
    // create them.
    request.createDataDirectory = true;
    std::unique_ptr<CompanySession> session;
    if (int s = openCompany(inv, registry, request, &session); s != kExitOk) return s;
    // The demo is made in one go and thrown away when anything fails, so waiting for the disk
    // after every record buys nothing; once written, it is forced to the disk as a whole.
    dbf::BulkRun bulk(session->globals().session());
    DemoWriter w(inv, *session);
    if (int s = w.settings(c); s != kExitOk) return s;
    // Customers are written only with the first company; the summary shows them as shared, in
    // gcKndPfad.
    if (i == 0) {
      if (int s = w.customerTables(customers); s != kExitOk) return s;
      const std::string& where = session->globals().gcKndPfad;
      summary.push_back("customers (shared, in " + where + "): " + std::to_string(customers.size()) + " customers, " +
                        std::to_string(demo::customerGroups().size()) + " customer groups, " +
                        std::to_string(demo::countries().size()) + " countries");
    }
    if (int s = w.masterData(c); s != kExitOk) return s;
    std::vector<demo::Order> orders = demo::orders(c, customers, today);
    // The open-item orders go only to the first company. They are appended after its other orders,
    // so they draw their numbers from AUNR later.
    if (i == 0) {
      for (demo::Order& o : demo::openItemOrders(customers, today)) orders.push_back(std::move(o));
    }
    if (int s = w.orders(c, customers, orders); s != kExitOk) return s;
    // A failed flush to disk ends the command before the statement and the summary.
    if (dbf::Status st = bulk.finish(); !st.ok()) return inv.fail(st.toString());
    if (i == 0) {
      // A statement of the first company's bank paying some of its invoices, for "Kontoauszug einlesen".
      std::string iban, statementError;
      // The IBAN is the last IBAN entry of the seller values, and stays empty when there is none.
      for (const auto& [key, value] : c.seller)
        if (key == "IBAN") iban = value;
      const std::string path = home + demo::kDemoStatementFile;
      const std::vector<demo::StatementPayment> paid =
          demo::writeDemoStatement(session->context(), iban, c.name, path, &statementError);
      if (!statementError.empty()) return inv.fail(statementError);
      std::string line = "bank statement " + path + " pays invoices";
      for (const demo::StatementPayment& p : paid)
        line += " " + std::to_string(p.invoice) + (p.paidCents != p.grossCents ? " (less cash discount)" : "");
      statementLine = line;
    }
    const CompanyCounts& n = w.counts();
    summary.push_back("company " + session->entry().displayText() + " in " + session->globals().dataDirectory() + ": " +
                      std::to_string(n.articles) + " articles in " + std::to_string(n.groups) + " groups, " +
                      std::to_string(n.rates) + " VAT rates, " + std::to_string(n.texts) + " text blocks, " +
                      std::to_string(n.orders) + " orders with " + std::to_string(n.positions) + " positions (" +
                      std::to_string(n.finalised) + " numbered and posted)");
  }
  inv.out << "demo installation in " << home << " with " << companies.size() << " companies\n";
  for (const auto& line : summary) inv.out << line << '\n';
  inv.out << statementLine << '\n';
  std::string reportList;
  for (const auto& f : reportFiles) reportList += (reportList.empty() ? "" : ", ") + f;
  // The report line appears only when reports were asked for. An empty list means no report files
  // were found beside zentorctl.
  if (withReports) {
    inv.out << (reportList.empty() ? "no report files found beside zentorctl: copy reports/*.RPT into " + home
                                   : "report files: " + reportList)
            << '\n';
  }
  // The help pages line is always written, either with the number of pages installed or with where
  // to copy them.
  inv.out << (helpPages.empty() ? "no help pages found beside zentorctl: copy docs/help into " + home + "help"
                                : std::to_string(helpPages.size()) + " help pages in " + home + "help")
          << '\n';
  return kExitOk;
}

}  // namespace

// Registers demo with one DIR argument and the no-reports option that runDemo checks with has.
std::vector<Command> demoCommands() {
  return {
      {"demo",
       "DIR",
       "creates a demo installation with two companies in DIR (new or empty)",
       1,
       1,
       {{"no-reports", "", "without copies of the report files (the installed program reads its own)"}},
       runDemo},
  };
}

}  // namespace zentor::cli
