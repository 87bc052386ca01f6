// zentorctl einvoice on the demo installation: every numbered document of a company in its
// customer's format, one document in a chosen format, the refusal of incomplete data with the
// pre-flight messages and no file, and ZUGFeRD (without the report renderer: not available).

#include <gtest/gtest.h>

#include <string>

#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

using testkit::ScratchDir;

// The first order of `kind` of the company's AKO, numbered or not.
std::string firstOrder(const std::string& dataDir, const std::string& typ, bool numbered) {
  for (const Row& r : dumpRows(dataDir + "AKO.DBF")) {
    const bool hasNumber = scaled(r.at("TYPNR"), 1) > 0;
    if (r.at("TYP") == typ && hasNumber == numbered) return r.at("AUFTRAG");
  }
  return {};
}

TEST(EInvoiceCommand, WritesTheDemoDocumentsAndRefusesIncompleteData) {
  detachStandardInput();
  ScratchDir home;
  ASSERT_EQ(installDemo(home.path()).exitCode, 0);
  const std::string data = home.path() + "/FIRMA01/";
  const auto einvoice = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {"--home", home.path(), "--company", "1", "einvoice"};
    args.insert(args.end(), more.begin(), more.end());
    return runZentorctl(args);
  };

  // Every numbered invoice and credit note of the demo, each in its customer's format.
  ScratchDir out;
  auto r = einvoice({"--range", "1", "99999999", "--out", out.path()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  size_t documents = 0;
  for (const Row& row : dumpRows(data + "AKO.DBF"))
    if ((row.at("TYP") == "R" || row.at("TYP") == "G") && scaled(row.at("TYPNR"), 1) > 0) ++documents;
  ASSERT_GT(documents, 0u);
  const auto lines = splitLines(r.out);
  ASSERT_EQ(lines.size(), documents + 1);
  EXPECT_EQ(lines.back(), std::to_string(documents) + " e-invoices written into " + out.path());
  for (size_t i = 0; i < documents; ++i) {
    const std::string path = lines[i].substr(std::string("written: ").size());
    EXPECT_EQ(lines[i].rfind("written: " + out.path() + "/", 0), 0u) << lines[i];
    EXPECT_NE(testkit::readFile(path).find("<?xml"), std::string::npos) << path;
  }

  // One invoice in a chosen format.
  const std::string invoice = firstOrder(data, "R", true);
  ASSERT_FALSE(invoice.empty());
  const std::string file = out.file("one.xml");
  r = einvoice({invoice, "--format", "xrechnung-ubl", "--out", file});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "written: " + file + "\n");
  EXPECT_NE(testkit::readFile(file).find(":ubl:schema:xsd:Invoice-2\""), std::string::npos);

  r = einvoice({invoice, "--format", "zugferd", "--out", out.file("z.pdf")});
#ifdef ZENTOR_WITH_REPORTS
  // The PDF itself is tested in zugferd_cmd_test.cpp.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "written: " + out.file("z.pdf") + "\n");
#else
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: ZUGFeRD-Rechnungen (PDF mit eingebetteter XML) sind noch nicht verfügbar.\n");
#endif
  r = einvoice({invoice, "--format", "pdf", "--out", file});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: --format is xrechnung-cii, xrechnung-ubl, zugferd or ebinterface, not 'pdf'\n");

  // A quotation, and the seller's IBAN gone: the messages, exit status 1, no file.
  const std::string quotation = firstOrder(data, "A", false);
  ASSERT_FALSE(quotation.empty());
  const std::string none = out.file("none.xml");
  r = einvoice({quotation, "--out", none});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Auftrag " + quotation + ": Auftrag " + quotation +
                       " ist keine Rechnung und keine Gutschrift; nur diese werden als E-Rechnung geschrieben\n");
  std::string ini = testkit::readFile(data + "FDT.INI");
  const size_t iban = ini.find("IBAN=");
  ASSERT_NE(iban, std::string::npos);
  ini.erase(iban, ini.find("\r\n", iban) - iban);
  testkit::writeFile(data + "FDT.INI", ini);
  r = einvoice({invoice, "--format", "ebinterface", "--out", none});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "Auftrag " + invoice + ": IBAN der Firma fehlt (Firmendaten, Seite E-Rechnung)\n");
  EXPECT_EQ(r.err, "zentorctl: order " + invoice + " not written: the e-invoice data are incomplete\n");
  EXPECT_FALSE(testkit::fileExists(none));
}

}  // namespace
}  // namespace zentor::cli::test
