// zentorctl einvoice --format zugferd on a demo installation: the PDF/A-3 carries the invoice data
// that pass the validator, shows the document with its GiroCode, and a range run writes one PDF per
// document.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

namespace fs = std::filesystem;
using testkit::ScratchDir;

// Runs cmd through the shell with its error output merged into the text. status gets the exit
// status; on POSIX a command ended by a signal gives -1, and when popen fails the text is empty
// and status is -1.
std::string shell(const std::string& cmd, int* status = nullptr) {
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = p ? pclose(p) : -1;
#if defined(_WIN32)
  if (status) *status = rc;  // the exit status itself
#else
  // pclose returns a wait status, which WEXITSTATUS turns into the exit code.
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
#endif
  return out;
}

// Reads the whole file as bytes; a missing file gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The e-invoice validator beside the repository, or where ZENTOR_EINVOICE_VALIDATOR points.
std::string validator() {
  // The variable wins when set and not empty; otherwise the script beside the source tree is used
  // if it exists, and an empty result makes the first test skip validation.
  if (const char* v = std::getenv("ZENTOR_EINVOICE_VALIDATOR"); v && *v) return v;
  const fs::path beside = fs::path(ZENTOR_SOURCE_DIR).parent_path() / "shared/validators/einvoice/validate";
  return fs::exists(beside) ? beside.string() : std::string();
}

class Zugferd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { detachStandardInput(); }
  // GTEST_SKIP here also skips the test body; installDemo copies the cached demo into this test's
  // home.
  void SetUp() override {
#ifndef ZENTOR_WITH_REPORTS
    GTEST_SKIP() << "built without the report renderer, which writes the PDF";
#endif
    const auto r = installDemo(home_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    data_ = home_.file("FIRMA01");
  }
  RunResult einvoice(std::vector<std::string> args) {
    // The global options come before the subcommand, and the caller's arguments are appended after
    // it.
    std::vector<std::string> all = {"--home", home_.path(), "--company", "1", "einvoice", "--format", "zugferd"};
    all.insert(all.end(), args.begin(), args.end());
    return runZentorctl(all);
  }
  // The numbered documents of kind `typ`: order and document number.
  std::vector<std::pair<std::string, std::string>> numbered(const std::string& typ) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& o : dumpRows(data_ + "/AKO.DBF"))
      if (o.at("TYP") == typ && o.at("TYPNR") != "0") out.emplace_back(o.at("AUFTRAG"), o.at("TYPNR"));
    return out;
  }

  ScratchDir home_;
  std::string data_;
};

TEST_F(Zugferd, OneInvoiceAsPdfWithValidDataAndItsGiroCode) {
  const auto invoices = numbered("R");
  ASSERT_FALSE(invoices.empty()) << "the demo has no numbered invoice";
  const auto& [order, number] = invoices.front();
  const std::string pdf = home_.file("rechnung.pdf");
  const auto r = einvoice({order, "--out", pdf});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "written: " + pdf + "\n");

  int status = -1;
  // qpdf exits 0 only when it finds no fault in the file's structure.
  const std::string check = shell("qpdf --check '" + pdf + "'", &status);
  EXPECT_EQ(status, 0) << check;
  const std::string xml = home_.file("factur-x.xml");
  // Extracts the attachment factur-x.xml into xml; without it the file stays absent, slurp returns
  // an empty string and the checks below fail.
  shell("pdfdetach -savefile factur-x.xml -o '" + xml + "' '" + pdf + "'");
  const std::string data = slurp(xml);
  // The string is the identifier of the EN 16931 specification.
  EXPECT_NE(data.find("urn:cen.eu:en16931:2017"), std::string::npos) << data.substr(0, 400);
  // The number must appear between '>' and '<', that is as the whole text of an element.
  EXPECT_NE(data.find(">" + number + "<"), std::string::npos);

  const std::string text = shell("pdftotext -layout '" + pdf + "' -");
  EXPECT_NE(text.find("Rechnung Nr. " + number), std::string::npos) << text;

  // The GiroCode of the page names the invoice in its remittance line.
  shell("pdftoppm -r 150 -png -f 1 -l 1 -singlefile '" + pdf + "' '" + home_.file("seite") + "'");
  // zbarimg's complaints (no D-Bus here) go elsewhere: only the code is read.
  std::string code =
      shell("(zbarimg --quiet --raw -Sdisable -Sqrcode.enable -Sbinary '" + home_.file("seite.png") + "' 2>/dev/null)");
  // zbarimg ends the code with a newline, which is dropped before the comparisons.
  if (!code.empty() && code.back() == '\n') code.pop_back();
  // The payload must begin with the EPC QR header lines: BCD, version 002, character set 1, SCT.
  EXPECT_EQ(code.rfind("BCD\n002\n1\nSCT\n", 0), 0u) << code;
  // The two lines before the last are empty, and the last line is the document number.
  EXPECT_TRUE(code.ends_with("\n\n\n" + number)) << code;

  const std::string v = validator();
  // The skip comes after the earlier checks, whose failures still count.
  if (v.empty())
    GTEST_SKIP() << "e-invoice validator not found (../shared/validators/einvoice/validate or "
                    "ZENTOR_EINVOICE_VALIDATOR): the embedded data were not validated";
  // The validator checks the extracted XML and must exit 0.
  const std::string report = shell("'" + v + "' '" + xml + "' --en16931-only", &status);
  EXPECT_EQ(status, 0) << report;
}

TEST_F(Zugferd, ARangeWritesOnePdfPerDocument) {
  // Documents of both kinds R and G are expected as files.
  const size_t documents = numbered("R").size() + numbered("G").size();
  ASSERT_GT(documents, 0u);
  const std::string dir = home_.file("belege");
  fs::create_directories(dir);
  // The range 1 to 99999999 takes in every document number.
  const auto r = einvoice({"--range", "1", "99999999", "--out", dir});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  size_t pdfs = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    // The directory must hold nothing but the PDFs written.
    ASSERT_EQ(e.path().extension(), ".pdf") << e.path();
    // Each PDF must carry the factur-x.xml attachment.
    EXPECT_NE(shell("pdfdetach -list '" + e.path().string() + "'").find("factur-x.xml"), std::string::npos) << e.path();
    ++pdfs;
  }
  EXPECT_EQ(pdfs, documents);
  EXPECT_NE(r.out.find(std::to_string(documents) + " e-invoices written into " + dir), std::string::npos) << r.out;
}

TEST_F(Zugferd, IncompleteDataWriteNoFile) {
  const auto invoices = numbered("R");
  ASSERT_FALSE(invoices.empty());
  // The company's seller section without a VAT id or tax number and without an address.
  std::ifstream in(data_ + "/FDT.INI", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string ini = s.str();
  // Every occurrence of each key keeps the key but loses its value up to the line end; on a last
  // line without an end, erase runs to the end of the text.
  for (const char* key : {"UStIdNr=", "Steuernummer=", "Strasse="}) {
    for (size_t at = ini.find(key); at != std::string::npos; at = ini.find(key, at + 1)) {
      const size_t end = ini.find_first_of("\r\n", at);
      ini.erase(at + std::string(key).size(), end - at - std::string(key).size());
    }
  }
  // The temporary stream writes and closes at the end of this statement, before zentorctl reads
  // the file.
  std::ofstream(data_ + "/FDT.INI", std::ios::binary) << ini;
  const std::string pdf = home_.file("unvollstaendig.pdf");
  const auto r = einvoice({invoices.front().first, "--out", pdf});
  // The refusal exits with 1 and names the order on standard output, and no PDF may remain.
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Auftrag " + invoices.front().first + ": "), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(pdf));
}

}  // namespace
}  // namespace zentor::cli::test
