// zentorctl einvoice show: an official sample as text and as PDF, a planted fault named with exit
// 1, the attachments saved, and a file that is no invoice refused with its sentence.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/cli_support.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

std::string fixture(const std::string& name) { return std::string(ZENTOR_FIXTURES_DIR) + "/einvoice/" + name; }

TEST(EInvoiceShow, TextPdfFindingsAndRefusals) {
  testkit::ScratchDir dir;
  // The PDF only where the tool draws reports (not in the build without Qt, as for Windows).
#ifdef ZENTOR_WITH_REPORTS
  const RunResult ok =
      runZentorctl({"einvoice", "show", fixture("01.01a-INVOICE_uncefact.xml"), "--pdf", dir.file("r.pdf")});
#else
  const RunResult ok = runZentorctl({"einvoice", "show", fixture("01.01a-INVOICE_uncefact.xml")});
#endif
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_NE(ok.out.find("Prüfung: Keine Beanstandungen"), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("Zahlbetrag (EUR): 336,90"), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("IBAN: DE79000000001234567890"), std::string::npos) << ok.out;
#ifdef ZENTOR_WITH_REPORTS
  const std::string text = pdfText(dir.file("r.pdf"));
  EXPECT_NE(text.find("Rechnung 123456XX"), std::string::npos) << text;
  EXPECT_NE(text.find("04011000-12345-03"), std::string::npos);
#endif

  const RunResult wrong = runZentorctl({"einvoice", "show", fixture("05.01a-INVOICE_ubl.xml")});
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_NE(wrong.out.find("Fehler: Der fällige Betrag ist mit 366,86 angegeben"), std::string::npos) << wrong.out;

  const RunResult saved =
      runZentorctl({"einvoice", "show", fixture("02.06a-INVOICE_ubl.xml"), "--attachments", dir.path()});
  EXPECT_EQ(saved.exitCode, 0) << saved.err;
  EXPECT_NE(saved.out.find("saved: "), std::string::npos) << saved.out;

  testkit::writeFile(dir.file("brief.xml"), "<Brief/>");
  const RunResult refused = runZentorctl({"einvoice", "show", dir.file("brief.xml")});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err, "zentorctl: Die Datei ist keine E-Rechnung (XML-Dokument der Art \"Brief\").\n");
}

}  // namespace
}  // namespace zentor::cli::test
