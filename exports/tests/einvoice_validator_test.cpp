// Every format of every order of the shared table passes the official rules: the validator
// outside the repository (Java and the rule sets), found at ZENTOR_EINVOICE_VALIDATOR or beside the
// repository; without it the test is skipped with the reason.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/tables.h"
#include "exports/einvoice.h"
#include "logic/einvoice_data.h"
#include "support/einvoice_orders.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::exports {
namespace {

using logic::EInvoiceFormat;
using testing::Company;
using testing::Order;

std::string validatorPath() {
  if (const char* v = std::getenv("ZENTOR_EINVOICE_VALIDATOR"); v && *v) return v;
  return std::string(ZENTOR_SOURCE_DIR) + "/../shared/validators/einvoice/validate";
}

bool haveValidator() { return std::filesystem::exists(validatorPath()); }

struct Validation {
  std::string path;
  bool en16931Only = false;
  int status = -1;
  std::string report;
};

int runCommand(const std::string& cmd, std::string* output) {
  FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::array<char, 4096> buf;
  while (size_t n = std::fread(buf.data(), 1, buf.size(), p))
    if (output) output->append(buf.data(), n);
  const int status = ::pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the validator itself on the given files, a few at a time side by side.
void runValidator(std::vector<Validation*>& files) {
  constexpr size_t kAtOnce = 4;
  for (size_t start = 0; start < files.size(); start += kAtOnce) {
    std::vector<FILE*> running;
    const size_t end = std::min(files.size(), start + kAtOnce);
    for (size_t i = start; i < end; ++i) {
      const std::string cmd = "'" + validatorPath() + "' '" + files[i]->path + "'" +
                              (files[i]->en16931Only ? " --en16931-only" : "") + " 2>&1";
      running.push_back(::popen(cmd.c_str(), "r"));
    }
    for (size_t i = start; i < end; ++i) {
      FILE* p = running[i - start];
      if (!p) continue;
      std::array<char, 4096> buf;
      while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) files[i]->report.append(buf.data(), n);
      const int status = ::pclose(p);
      files[i]->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
}

// Whether a rule report (SVRL) names a failed rule of flag fatal or error; a rule without a flag
// counts as fatal, as the validator counts it.
bool svrlFails(const std::string& svrl) {
  for (size_t at = svrl.find("<svrl:failed-assert"); at != std::string::npos;
       at = svrl.find("<svrl:failed-assert", at + 1)) {
    const std::string tag = svrl.substr(at, svrl.find('>', at) - at);
    std::string flag = "fatal";
    for (const char* attr : {" role=\"", " flag=\""}) {
      if (const size_t a = tag.find(attr); a != std::string::npos) {
        const size_t from = a + std::strlen(attr);
        flag = tag.substr(from, tag.find('"', from) - from);
      }
    }
    std::transform(flag.begin(), flag.end(), flag.begin(), [](unsigned char c) { return std::tolower(c); });
    if (flag == "fatal" || flag == "error") return true;
  }
  return false;
}

// The validator starts Java and compiles both rule sets anew for every file: seconds per file, and
// most of this suite's time once a hundred files went through it. Saxon, which it runs, also takes
// a whole folder of files in one start, so the files of one run go through the very same rule sets
// that way, and every file they fail goes to the validator for its verdict and report. The first
// file of each run always goes to the validator as well, and the two must agree on it.
// ebInterface files are checked by the validator alone: its schema check starts no Java.
void validateAll(std::vector<Validation>& files) {
  const std::filesystem::path rules = std::filesystem::path(validatorPath()).parent_path();
  const std::string saxon = "/usr/share/java/Saxon-HE.jar";
  std::vector<Validation*> toValidator;
  std::vector<bool> batchFailed(files.size(), false);
  std::vector<bool> batched(files.size(), false);
  if (std::filesystem::exists(saxon)) {
    // The rule sets one file needs, by syntax: CII or UBL, the German ones unless EN 16931 only.
    std::map<std::string, std::vector<size_t>> bySet;
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string head = testkit::readFile(files[i].path).substr(0, 4000);
      if (head.find("www.ebinterface.at") != std::string::npos) continue;
      const std::string syntax = head.find("CrossIndustryInvoice") != std::string::npos ? "CII" : "UBL";
      bySet["EN16931-" + syntax + "-validation.xsl"].push_back(i);
      if (!files[i].en16931Only) bySet["XRechnung-" + syntax + "-validation.xsl"].push_back(i);
      batched[i] = true;
    }
    testkit::ScratchDir work;
    for (const auto& [set, members] : bySet) {
      const std::filesystem::path in = std::filesystem::path(work.path()) / (set + ".in");
      const std::filesystem::path out = std::filesystem::path(work.path()) / (set + ".out");
      std::filesystem::create_directories(in);
      std::filesystem::create_directories(out);
      for (size_t i : members) std::filesystem::copy_file(files[i].path, in / (std::to_string(i) + ".xml"));
      std::string log;
      const int status = runCommand("java -cp '" + saxon + "' net.sf.saxon.Transform '-s:" + in.string() +
                                        "' '-xsl:" + (rules / set).string() + "' '-o:" + out.string() + "'",
                                    &log);
      for (size_t i : members) {
        const std::filesystem::path report = out / (std::to_string(i) + ".xml");
        // No report for a file (Saxon refused it, or the whole run) leaves the verdict to the validator.
        if (status != 0 || !std::filesystem::exists(report) || svrlFails(testkit::readFile(report.string())))
          batchFailed[i] = true;
      }
    }
  }
  bool firstBatched = true;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!batched[i] || batchFailed[i] || firstBatched) toValidator.push_back(&files[i]);
    if (batched[i] && !batchFailed[i]) {
      if (firstBatched) {
        firstBatched = false;
        continue;
      }
      files[i].status = 0;
      files[i].report = "valid: " + files[i].path + " (the validator's rule sets, run on the whole folder)";
    }
  }
  runValidator(toValidator);
  for (size_t i = 0; i < files.size(); ++i) {
    if (batched[i] && !batchFailed[i] && files[i].status != 0)
      ADD_FAILURE() << "the rule sets passed " << files[i].path << " on the whole folder, the validator did not:\n"
                    << files[i].report;
  }
}

class EInvoiceRules : public ::testing::Test {
 protected:
  void SetUp() override { testing::addEverything(c_); }

  // Every order of the table in `format`, through the validator; one test per format keeps each
  // within its time and lets them run side by side.
  void expectEveryOrderPasses(EInvoiceFormat format) {
    if (!haveValidator())
      GTEST_SKIP() << "e-invoice validator not found at " << validatorPath()
                   << " (set ZENTOR_EINVOICE_VALIDATOR; it needs Java and Saxon-HE)";
    testkit::ScratchDir out;
    std::vector<Validation> files;
    std::vector<std::string> what;
    for (const Order& o : testing::orders()) {
      what.push_back(o.what);
      SCOPED_TRACE(what.back());
      auto r = writeEInvoice(c_.ctx, {o.auftrag, format, "Müller & Söhne GmbH", {}});
      ASSERT_TRUE(r.ok()) << r.status().toString();
      ASSERT_TRUE(r.value().problems.empty()) << r.value().problems.front();
      const std::string path = out.file(std::to_string(o.auftrag) + ".xml");
      testkit::writeFile(path, r.value().xml);
      // The Factur-X CII goes to private and foreign buyers too: the German rules are not its.
      files.push_back({path, format == EInvoiceFormat::kZugferd});
    }
    validateAll(files);
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i].status, 0) << what[i] << "\n" << files[i].report;
  }

  Company c_;
};

TEST_F(EInvoiceRules, XRechnungCii) { expectEveryOrderPasses(EInvoiceFormat::kXRechnungCii); }
TEST_F(EInvoiceRules, XRechnungUbl) { expectEveryOrderPasses(EInvoiceFormat::kXRechnungUbl); }
TEST_F(EInvoiceRules, FacturXCiiOfTheEn16931Profile) { expectEveryOrderPasses(EInvoiceFormat::kZugferd); }
TEST_F(EInvoiceRules, EbInterface) { expectEveryOrderPasses(EInvoiceFormat::kEbInterface); }

// The folder run must not let a rejected file through: one broken file among valid ones fails with
// the validator's report, the valid ones pass.
TEST_F(EInvoiceRules, AFileTheRulesRejectIsCaughtAmongValidOnes) {
  if (!haveValidator())
    GTEST_SKIP() << "e-invoice validator not found at " << validatorPath()
                 << " (set ZENTOR_EINVOICE_VALIDATOR; it needs Java and Saxon-HE)";
  testkit::ScratchDir out;
  std::vector<Validation> files;
  for (size_t i = 0; i < 3; ++i) {
    auto r =
        writeEInvoice(c_.ctx, {testing::orders()[i].auftrag, EInvoiceFormat::kXRechnungCii, "Müller & Söhne GmbH", {}});
    ASSERT_TRUE(r.ok()) << r.status().toString();
    std::string xml = r.value().xml;
    if (i == 2) {
      const std::string currency = "<ram:InvoiceCurrencyCode>EUR<";
      const size_t at = xml.find(currency);
      ASSERT_NE(at, std::string::npos);
      xml.replace(at, currency.size(), "<ram:InvoiceCurrencyCode>XXY<");
    }
    files.push_back({out.file(std::to_string(i) + ".xml")});
    testkit::writeFile(files.back().path, xml);
  }
  validateAll(files);
  EXPECT_EQ(files[0].status, 0) << files[0].report;
  EXPECT_EQ(files[1].status, 0) << files[1].report;
  EXPECT_EQ(files[2].status, 1) << files[2].report;
  EXPECT_NE(files[2].report.find("BR-CL-04"), std::string::npos) << files[2].report;
}

// A customer in a country and an article in a unit the tables are not born with: the pre-flight
// names both with where to add them, and once the user has mapped them the invoice is written and
// passes the rules.
TEST_F(EInvoiceRules, ACountryAndAUnitTheUserMappedPassTheRules) {
  {
    data::DBKND knd(c_.ctx.env);
    logic::testing::addRecord(knd.table(), {{"KNDNR", dbf::Value(14)},
                                            {"ZUNAME", "Cantina Titano"},
                                            {"STRASSE", "Via del Voltone 5"},
                                            {"LAND", "RSM"},
                                            {"PLZ", "47890"},
                                            {"ORT", "San Marino"},
                                            {"ZIEL", "0/0/30"},
                                            {"FIBU", dbf::Value(20014)}});
  }
  ASSERT_TRUE(logic::writeBuyer(c_.ctx, {14, "acquisti@titano.example", "CT-2025-7", std::nullopt}).ok());
  testing::addOrder(c_, {"San Marino, wine by the barrel", 30, 14, "R", "N", 19, {{2, 45.50, 0, "Fas", "Most"}}});
  const EInvoiceOptions request{30, EInvoiceFormat::kXRechnungCii, "Müller & Söhne GmbH", {}};

  auto before = writeEInvoice(c_.ctx, request);
  ASSERT_TRUE(before.ok()) << before.status().toString();
  EXPECT_EQ(before.value().problems,
            (std::vector<std::string>{
                "Land \"RSM\" beim Kunden 14 hat keinen ISO-Ländercode (Basisdaten, Länder-Codes (ISO))",
                "Einheit \"Fas\" der Position 1 hat keinen Einheitencode (Basisdaten, Einheiten-Codes (UN/ECE))"}));

  ASSERT_TRUE(logic::setMapping(c_.ctx, logic::CodeMapping::kCountry, "rsm", "sm").ok());
  ASSERT_TRUE(logic::setMapping(c_.ctx, logic::CodeMapping::kUnit, "Fas", "XBA").ok());
  auto after = writeEInvoice(c_.ctx, request);
  ASSERT_TRUE(after.ok()) << after.status().toString();
  ASSERT_TRUE(after.value().problems.empty()) << after.value().problems.front();
  const std::string& xml = after.value().xml;
  EXPECT_NE(xml.find(">SM<"), std::string::npos);
  EXPECT_NE(xml.find("unitCode=\"XBA\""), std::string::npos);

  if (!haveValidator())
    GTEST_SKIP() << "e-invoice validator not found at " << validatorPath()
                 << " (set ZENTOR_EINVOICE_VALIDATOR; it needs Java and Saxon-HE)";
  testkit::ScratchDir out;
  std::vector<Validation> files{{out.file("30.xml")}};
  testkit::writeFile(files[0].path, xml);
  validateAll(files);
  EXPECT_EQ(files[0].status, 0) << files[0].report;
}

}  // namespace
}  // namespace zentor::exports
