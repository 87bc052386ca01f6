// Every format of every order of the shared table passes the official rules: the validator
// outside the repository (Java and the rule sets), found at ZENTOR_EINVOICE_VALIDATOR or beside the
// repository; without it the test is skipped with the reason.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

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

// Runs the validator on every file, a few at a time: each run spends seconds starting Java and
// compiling the rule sets, which runs side by side well.
void validateAll(std::vector<Validation>& files) {
  constexpr size_t kAtOnce = 4;
  for (size_t start = 0; start < files.size(); start += kAtOnce) {
    std::vector<FILE*> running;
    const size_t end = std::min(files.size(), start + kAtOnce);
    for (size_t i = start; i < end; ++i) {
      const std::string cmd = "'" + validatorPath() + "' '" + files[i].path + "'" +
                              (files[i].en16931Only ? " --en16931-only" : "") + " 2>&1";
      running.push_back(::popen(cmd.c_str(), "r"));
    }
    for (size_t i = start; i < end; ++i) {
      FILE* p = running[i - start];
      if (!p) continue;
      std::array<char, 4096> buf;
      while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) files[i].report.append(buf.data(), n);
      const int status = ::pclose(p);
      files[i].status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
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
