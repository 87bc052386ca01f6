// The container on a small PDF made here: what pdfdetach and qpdf read from it, and the objects
// PDF/A-3 and Factur-X readers look for.
#include "pdfa/facturx.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <sstream>

namespace zentor::pdfa {
namespace {

namespace fs = std::filesystem;

// A directory of its own under the system temp path for each test, named with the process id so
// that concurrent test runs do not share files. It is created on construction and removed with all
// its contents on destruction; operator/ gives the path of a file inside it as a string.
struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("zentor-pdfa-" + std::to_string(::getpid()));
  Scratch() { fs::create_directories(dir); }
  ~Scratch() { fs::remove_all(dir); }
  std::string operator/(const char* name) const { return (dir / name).string(); }
};

// A one-page PDF showing `text` (a base-14 font, which is enough for what is tested here).
void writePage(const std::string& path, const std::string& text) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle font = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  QPDFObjectHandle resources = QPDFObjectHandle::parse("<< /Font << >> >>");
  resources.getKey("/Font").replaceKey("/F1", font);
  // The text goes unescaped into a PDF literal string, so callers pass text without parentheses or
  // backslashes.
  QPDFObjectHandle contents = pdf.newStream("BT /F1 12 Tf 72 720 Td (" + text + ") Tj ET");
  QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 595 842] >>"));
  page.replaceKey("/Contents", contents);
  page.replaceKey("/Resources", resources);
  // With false, addPage appends the page after any existing pages; the empty PDF has none, so it
  // becomes page 1.
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(page), false);
  QPDFWriter w(pdf, path.c_str());
  w.write();
}

// Runs the command through the shell with stderr merged into stdout and returns everything it
// printed. `status` receives pclose's wait status, where 0 means exit code 0, or -1 when popen
// failed.
std::string run(const std::string& cmd, int* status = nullptr) {
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = p ? pclose(p) : -1;
  if (status) *status = rc;
  return out;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The XML holds non-ASCII UTF-8 characters and an ampersand, so that comparing the extracted file
// with it shows the bytes were embedded unchanged.
const char* kXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\">\n"
    "  <!-- Möbel Grüber & Söhne: umlauts and an ampersand, byte for byte -->\n"
    "</rsm:CrossIndustryInvoice>\n";

TEST(FacturX, ToolsReadTheAttachmentAndTheDocument) {
  Scratch s;
  writePage(s / "in.pdf", "Rechnung 2026017 Gesamtbetrag 1.234,56");
  FacturX fx;
  fx.xml = kXml;
  fx.title = "Rechnung 2026017";
  ASSERT_TRUE(writeFacturX(s / "in.pdf", fx, s / "out.pdf").ok());
  // A successful write leaves only the target file, with no temporary file beside it.
  EXPECT_FALSE(fs::exists(s / "out.pdf.tmp"));

  int rc = -1;
  // qpdf must both exit with 0 and report no syntax or stream errors; the output is printed when
  // either check fails.
  const std::string check = run("qpdf --check '" + (s / "out.pdf") + "'", &rc);
  EXPECT_EQ(rc, 0) << check;
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;

  EXPECT_NE(run("pdfdetach -list '" + (s / "out.pdf") + "'").find("1: factur-x.xml"), std::string::npos);
  run("pdfdetach -save 1 -o '" + (s / "got.xml") + "' '" + (s / "out.pdf") + "'");
  EXPECT_EQ(slurp(s / "got.xml"), kXml);
  EXPECT_NE(run("pdftotext '" + (s / "out.pdf") + "' -").find("Rechnung 2026017 Gesamtbetrag 1.234,56"),
            std::string::npos);
  // rfind with start position 0 matches only at offset 0, so this checks that the file begins with
  // the PDF 1.7 header.
  EXPECT_EQ(slurp(s / "out.pdf").rfind("%PDF-1.7", 0), 0u);
}

TEST(FacturX, AssociatedFileMetadataAndInformationAgree) {
  Scratch s;
  writePage(s / "in.pdf", "Gutschrift");
  FacturX fx;
  fx.xml = kXml;
  fx.title = "Gutschrift 7 <Grüber & Söhne>";
  fx.time = 1797170400;  // 2026-12-13 14:00:00 UTC
  // Written over its own input, as a caller that renders into the target file does.
  ASSERT_TRUE(writeFacturX(s / "in.pdf", fx, s / "in.pdf").ok());

  QPDF pdf;
  pdf.processFile((s / "in.pdf").c_str());
  QPDFObjectHandle root = pdf.getRoot();
  QPDFObjectHandle af = root.getKey("/AF");
  ASSERT_TRUE(af.isArray());
  ASSERT_EQ(af.getArrayNItems(), 1);
  QPDFObjectHandle entry = af.getArrayItem(0);
  // The entry must be an indirect object so that the name tree can refer to the same object, which
  // the check on its object id below confirms.
  EXPECT_TRUE(entry.isIndirect());
  EXPECT_EQ(entry.getKey("/Type").getName(), "/Filespec");
  EXPECT_EQ(entry.getKey("/F").getUTF8Value(), "factur-x.xml");
  EXPECT_EQ(entry.getKey("/UF").getUTF8Value(), "factur-x.xml");
  EXPECT_EQ(entry.getKey("/AFRelationship").getName(), "/Alternative");
  QPDFObjectHandle ef = entry.getKey("/EF").getKey("/F");
  EXPECT_EQ(ef.getDict().getKey("/Subtype").getName(), "/text/xml");
  QPDFObjectHandle params = ef.getDict().getKey("/Params");
  EXPECT_EQ(params.getKey("/ModDate").getUTF8Value(), "D:20261213140000+00'00'");
  // /Size is the byte count of the XML, not its character count: each umlaut takes two bytes in
  // UTF-8.
  EXPECT_EQ(params.getKey("/Size").getIntValue(), static_cast<long long>(std::string(kXml).size()));
  // The same entry is in the name tree, where readers list attachments.
  QPDFObjectHandle names = root.getKey("/Names").getKey("/EmbeddedFiles").getKey("/Names");
  ASSERT_TRUE(names.isArray());
  EXPECT_EQ(names.getArrayItem(0).getUTF8Value(), "factur-x.xml");
  // Comparing object number and generation shows that the name tree points at the /AF filespec
  // itself and not at a copy.
  EXPECT_EQ(names.getArrayItem(1).getObjGen(), entry.getObjGen());

  QPDFObjectHandle meta = root.getKey("/Metadata");
  EXPECT_EQ(meta.getDict().getKey("/Subtype").getName(), "/XML");
  EXPECT_FALSE(meta.getDict().hasKey("/Filter"));  // readers of the metadata need no decoder
  // The stream has no filter, so its raw data are the XMP text itself.
  const auto data = meta.getRawStreamData();
  const std::string xmp(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  // The stream must equal facturXMetadata's output for the same fields and producer, so the checks
  // below also test that function.
  EXPECT_EQ(xmp, facturXMetadata(fx, "zentor"));
  // In the XMP the title's <, > and & appear as entities, and fx.time appears as an ISO date with
  // the same instant as the PDF dates.
  for (const char* part :
       {"<pdfaid:part>3</pdfaid:part>", "<pdfaid:conformance>B</pdfaid:conformance>",
        "<fx:DocumentType>INVOICE</fx:DocumentType>", "<fx:DocumentFileName>factur-x.xml</fx:DocumentFileName>",
        "<fx:Version>1.0</fx:Version>", "<fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>",
        "<pdfaSchema:namespaceURI>urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#",
        "<rdf:li xml:lang=\"x-default\">Gutschrift 7 &lt;Grüber &amp; Söhne&gt;</rdf:li>",
        "<xmp:ModifyDate>2026-12-13T14:00:00+00:00</xmp:ModifyDate>", "<pdf:Producer>zentor</pdf:Producer>"}) {
    EXPECT_NE(xmp.find(part), std::string::npos) << part;
  }

  QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
  // The information dictionary holds the title unescaped, exactly as it was given.
  EXPECT_EQ(info.getKey("/Title").getUTF8Value(), fx.title);
  EXPECT_EQ(info.getKey("/Producer").getUTF8Value(), "zentor");
  EXPECT_EQ(info.getKey("/CreationDate").getUTF8Value(), "D:20261213140000+00'00'");
  EXPECT_EQ(info.getKey("/ModDate").getUTF8Value(), "D:20261213140000+00'00'");
  EXPECT_TRUE(pdf.getTrailer().getKey("/ID").isArray());
}

// Three failing calls: a missing input, an input that is not a PDF, and a valid PDF with empty
// XML.
TEST(FacturX, FailuresLeaveNoFile) {
  Scratch s;
  FacturX fx;
  fx.xml = kXml;
  const auto st = writeFacturX(s / "missing.pdf", fx, s / "out.pdf");
  EXPECT_FALSE(st.ok());
  std::ofstream(s / "bad.pdf") << "kein PDF";
  EXPECT_FALSE(writeFacturX(s / "bad.pdf", fx, s / "out.pdf").ok());
  writePage(s / "in.pdf", "x");
  fx.xml.clear();
  EXPECT_FALSE(writeFacturX(s / "in.pdf", fx, s / "out.pdf").ok());
  // Checked only after all three calls, so a file left behind by any of them fails the test.
  EXPECT_FALSE(fs::exists(s / "out.pdf"));
  EXPECT_FALSE(fs::exists(s / "out.pdf.tmp"));
}

}  // namespace
}  // namespace zentor::pdfa
