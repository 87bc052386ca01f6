// The reader of received e-invoices on files others wrote (the official XRechnung test suite and
// an ebInterface sample, tests/fixtures/einvoice), on copies of them with planted faults, on
// damaged and hostile input, and on every file our own writer produces.
#include "exports/einvoice_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "exports/einvoice.h"
#include "exports/einvoice_view.h"
#include "exports/xml_reader.h"
#include "logic/einvoice.h"
#include "support/einvoice_orders.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"
#ifdef ZENTOR_WITH_PDFA
#include "pdfa/facturx.h"
#endif

namespace zentor::exports {
namespace {

namespace fs = std::filesystem;

// Reads a sample by name from the einvoice folder under ZENTOR_FIXTURES_DIR, a path fixed when the
// tests are built.
std::string fixture(const std::string& name) {
  return testkit::readFile(std::string(ZENTOR_FIXTURES_DIR) + "/einvoice/" + name);
}

// Joins the texts of the findings marked as errors, one per line, and leaves out the rest. An
// empty result therefore means no error at all, so comparing it with "" asserts a clean check and
// still prints every error when the comparison fails.
std::string errorsOf(const std::vector<EInvoiceFinding>& findings) {
  std::string out;
  for (const EInvoiceFinding& f : findings)
    if (f.error) out += f.text + "\n";
  return out;
}

// Matches a fragment anywhere in any finding's text, error or not, so an expected message may be
// just its first words, as "Die IBAN" is below.
bool hasFinding(const std::vector<EInvoiceFinding>& findings, const std::string& part) {
  return std::any_of(findings.begin(), findings.end(),
                     [&](const EInvoiceFinding& f) { return f.text.find(part) != std::string::npos; });
}

// Replaces only the first occurrence. When the text is absent, the expectation fails and the input
// comes back unchanged, so a sample that no longer contains the planted text shows up as a failure
// and not as a check of an unaltered file.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Names come back without their prefix, with the prefix resolved to its namespace URI. The
// declaration and the comment before the root are skipped.
TEST(XmlReader, NamespacesEntitiesAndCdata) {
  auto doc = parseXml(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- c --><a:R xmlns:a=\"urn:x\" xmlns=\"urn:d\">"
      "<a:B k='1 &amp; 2'>x &lt; y &#228;&#xDF;<![CDATA[<raw>]]></a:B><C/></a:R>");
  ASSERT_TRUE(doc.ok()) << doc.status().toString();
  EXPECT_EQ(doc->name, "R");
  EXPECT_EQ(doc->ns, "urn:x");
  // The text joins plain characters, the predefined entities, a decimal and a hexadecimal
  // character reference, and the CDATA section, whose "<raw>" stays text and does not become an
  // element.
  EXPECT_EQ(doc->child("B")->text, "x < y äß<raw>");
  // A single-quoted attribute value has its entity decoded the same way.
  EXPECT_EQ(doc->child("B")->attribute("k"), "1 & 2");
  // C has no prefix, so it takes the default namespace declared on the root, not the namespace of
  // its prefixed parent.
  EXPECT_EQ(doc->child("C")->ns, "urn:d");
  // A document declared Latin-1 is read as such.
  auto latin = parseXml(
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R>M\xFC"
      "ller</R>");
  // The single Latin-1 byte comes out as the UTF-8 "ü" of the expected string.
  ASSERT_TRUE(latin.ok());
  EXPECT_EQ(latin->text, "Müller");
}

TEST(XmlReader, RefusesWhatIsNotWellFormedOrHostile) {
  // Five hundred '<' characters and nothing else.
  const std::string deep = std::string(500, '<') + "";
  std::string nested;
  // Three hundred nested openings, which are also never closed.
  for (int i = 0; i < 300; ++i) nested += "<a>";
  struct Case {
    const char* what;
    std::string input;
  };
  // The UTF-16 input is given its length of ten bytes explicitly, because its zero bytes would end
  // a C-string literal early. "&nbsp;" is an HTML name and not one of XML's predefined entities.
  // The DTD case declares an entity built from four copies of another.
  const Case cases[] = {
      {"empty", ""},
      {"text only", "Rechnung"},
      {"unclosed", "<a><b></b>"},
      {"crossed", "<a><b></a></b>"},
      {"entity bomb through a DTD", "<!DOCTYPE a [<!ENTITY x \"xxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;\">]><a>&y;</a>"},
      {"unknown entity", "<a>&nbsp;</a>"},
      {"character reference zero", "<a>&#0;</a>"},
      {"broken UTF-8", "<a>\xC3</a>"},
      {"control character", std::string("<a>\x01</a>")},
      {"too deep", nested},
      {"second root", "<a/><b/>"},
      {"lone angle brackets", deep},
      {"attribute without quotes", "<a k=1/>"},
      {"UTF-16", std::string("\xFF\xFE<\0a\0/\0>\0", 10)},
  };
  // Only the refusal is checked, not its message, so the nested case passes whether it is refused
  // for its depth or for its missing end tags.
  for (const Case& c : cases) {
    auto r = parseXml(c.input);
    EXPECT_FALSE(r.ok()) << c.what;
  }
}

// Every fixture reads, names its number and amount due, and passes the checks except where the
// official rules fail it too.
TEST(EInvoiceReader, OfficialSamplesReadAndCheck) {
  struct Case {
    const char* file;
    const char* syntax;
    const char* number;
    // Zero skips the comparison of the amount, but the amount must still be present.
    int64_t dueCents;
    // Zero skips the count, but every sample must still have at least one line.
    size_t lines;
    const char* finding;  // the error expected, or nullptr for none
  };
  // The largest amount due, 2304410565 cents, is beyond the range of a 32-bit int, which is why
  // the field is int64_t.
  const Case cases[] = {
      {"01.01a-INVOICE_uncefact.xml", "CII", "123456XX", 33690, 2, nullptr},
      {"01.01a-INVOICE_ubl.xml", "UBL", "123456XX", 33690, 2, nullptr},
      {"01.18a-INVOICE_uncefact.xml", "CII", "PRG1502112", 1055530, 0, nullptr},
      {"01.18a-INVOICE_ubl.xml", "UBL", "PRG1502112", 1055530, 0, nullptr},
      {"03.06a-INVOICE_uncefact.xml", "CII", "112233", 180400, 0, nullptr},
      {"03.06a-INVOICE_ubl.xml", "UBL", "112233", 180400, 0, nullptr},
      {"02.06a-INVOICE_ubl.xml", "UBL", "1234567", 1303, 0, nullptr},
      {"03.05a-INVOICE_ubl.xml", "UBL", "123456789", 0, 0, nullptr},
      {"04.03a-INVOICE_ubl.xml", "UBL", "12345", 2304410565, 0, nullptr},
      {"04.05a-INVOICE_uncefact.xml", "CII", "2020-1", 11900, 0, nullptr},
      {"05.01a-INVOICE_ubl.xml", "UBL", "123456XX", 36686, 2, "Der fällige Betrag ist mit 366,86 angegeben"},
      // The standard's own sample gives "23424234" as its IBAN, which is none.
      {"ebinterface-6p1-example.xml", "ebInterface", "RNR 4712", 1350, 1, "Die IBAN \"23424234\" ist ungültig"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The reader gets the bytes alone and must tell the syntax itself, as the expected syntax
    // column checks.
    auto r = readEInvoiceBytes(fixture(c.file));
    ASSERT_TRUE(r.ok()) << r.status().toString();
    const ReceivedInvoice& inv = r.value();
    EXPECT_EQ(inv.syntax, c.syntax);
    EXPECT_EQ(inv.number, c.number);
    ASSERT_TRUE(inv.totals.due.has_value());
    if (c.dueCents != 0) {
      // The amount holds 10,000 units per cent, so a due amount of 336.90 is 336,900,000, and the
      // integer division gives 33690.
      EXPECT_EQ(*inv.totals.due / 10000, c.dueCents);
    }
    EXPECT_FALSE(inv.lines.empty());
    if (c.lines > 0) {
      EXPECT_EQ(inv.lines.size(), c.lines);
    }
    EXPECT_FALSE(inv.seller.name.empty());
    EXPECT_FALSE(inv.buyer.name.empty());
    // Reading and checking are separate steps: reading succeeds on a faulty invoice, and only the
    // check reports the fault.
    const auto findings = checkReceivedInvoice(inv);
    // A clean sample may still carry findings that are not errors. A failing one needs the named
    // error and may carry others besides.
    if (c.finding == nullptr) {
      EXPECT_EQ(errorsOf(findings), "");
    } else {
      EXPECT_TRUE(hasFinding(findings, c.finding)) << errorsOf(findings);
    }
  }
}

TEST(EInvoiceReader, WhatTheViewShowsOfTheCiiSample) {
  // readEInvoiceXml takes XML text only, unlike readEInvoiceBytes above.
  auto r = readEInvoiceXml(fixture("01.01a-INVOICE_uncefact.xml"));
  ASSERT_TRUE(r.ok());
  const ReceivedInvoice& inv = r.value();
  EXPECT_EQ(inv.issueDate, "2016-04-04");
  EXPECT_EQ(inv.buyerReference, "04011000-12345-03");
  EXPECT_EQ(inv.seller.vatId, "DE 123456789");
  ASSERT_EQ(inv.ibans.size(), 1u);
  EXPECT_EQ(inv.ibans[0], "DE79000000001234567890");
  EXPECT_EQ(inv.paymentTerms, "Zahlbar sofort ohne Abzug.");
  EXPECT_EQ(inv.lines[0].periodStart, "2016-01-01");
  // unitName turns the unit code into the German name that the view shows.
  EXPECT_EQ(unitName(inv.lines[0].unitCode), "Stück");
  ASSERT_EQ(inv.vat.size(), 1u);
  // formatNum writes a decimal comma, so 22.04 becomes "22,04".
  EXPECT_EQ(formatNum(inv.vat[0].amount), "22,04");
  // The view is built from the invoice, its findings and a file name.
  const EInvoiceView view = einvoiceView(inv, checkReceivedInvoice(inv), "x.xml");
  EXPECT_EQ(view.title, "Rechnung 123456XX");
  bool sawLeitweg = false, sawUnit = false;
  // The test looks for the buyer reference with its label in column 2 and its value in column 3,
  // and for a row whose first column is "P" with the unit name in column 5.
  for (const auto& row : view.rows) {
    if (row[2].text() == "Käuferreferenz" && row[3].text() == "04011000-12345-03") sawLeitweg = true;
    if (row[0].text() == "P" && row[5].text() == "Stück") sawUnit = true;
  }
  EXPECT_TRUE(sawLeitweg);
  EXPECT_TRUE(sawUnit);
}

TEST(EInvoiceReader, CorrectionsAndAttachments) {
  auto correction = readEInvoiceXml(fixture("01.18a-INVOICE_ubl.xml"));
  ASSERT_TRUE(correction.ok());
  // typeCodeName names type code 384 as a correction, and a correction carries the number of the
  // invoice it corrects.
  EXPECT_EQ(correction->typeCode, "384");
  EXPECT_EQ(typeCodeName(correction->typeCode), "Rechnungskorrektur");
  EXPECT_FALSE(correction->precedingNumber.empty());

  auto withFile = readEInvoiceXml(fixture("02.06a-INVOICE_ubl.xml"));
  ASSERT_TRUE(withFile.ok());
  const auto& atts = withFile->attachments;
  // Takes the first attachment that carries content; attachments with empty content are passed
  // over.
  const auto pdf =
      std::find_if(atts.begin(), atts.end(), [](const ReceivedAttachment& a) { return !a.content.empty(); });
  ASSERT_NE(pdf, atts.end());
  // content holds the file's bytes, which begin with the PDF header.
  EXPECT_EQ(pdf->content.substr(0, 5), "%PDF-");
  testkit::ScratchDir dir;
  // saveAttachments returns the paths it wrote, and the first of them holds exactly the PDF's
  // bytes.
  auto saved = saveAttachments(withFile.value(), dir.path());
  ASSERT_TRUE(saved.ok()) << saved.status().toString();
  ASSERT_FALSE(saved->empty());
  EXPECT_EQ(testkit::readFile(saved->front()), pdf->content);
  // Saving again never overwrites: the second copy gets a number.
  auto again = saveAttachments(withFile.value(), dir.path());
  ASSERT_TRUE(again.ok());
  EXPECT_NE(again->front(), saved->front());
  // A name from the file cannot leave the folder.
  ReceivedAttachment evil;
  evil.fileName = "../../etc/passwd";
  // Only the last part of the name is kept: "passwd" from "../../etc/passwd".
  EXPECT_EQ(attachmentFileName(evil, 0), "passwd");
  evil.fileName = "..";
  evil.mimeType = "application/pdf";
  // A name with nothing usable left falls back to "Anhang", the index plus one and an extension
  // taken from the MIME type, so index 2 with application/pdf gives "Anhang3.pdf".
  EXPECT_EQ(attachmentFileName(evil, 2), "Anhang3.pdf");
}

// Faults planted in copies of the official files, each found and named.
TEST(EInvoiceReader, PlantedFaultsAreFound) {
  // An empty to removes the from text altogether, as for the missing invoice number and buyer
  // reference.
  struct Case {
    const char* file;
    const char* from;
    const char* to;
    const char* finding;
  };
  // The messages write amounts with a decimal comma and thousands points. Raising the line total
  // from 288.79 to 298.79 leaves quantity × price at 288,79. Raising a price from 26.07 to 27.07
  // makes the product 27,07 against a stated 26,07. The changed invoice date has a day its month
  // lacks.
  const Case cases[] = {
      {"01.01a-INVOICE_uncefact.xml", "<ram:LineTotalAmount>288.79</ram:LineTotalAmount>",
       "<ram:LineTotalAmount>298.79</ram:LineTotalAmount>", "Menge × Preis ergibt 288,79, angegeben sind 298,79"},
      {"01.01a-INVOICE_uncefact.xml", "<ram:ChargeAmount>26.07</ram:ChargeAmount>",
       "<ram:ChargeAmount>27.07</ram:ChargeAmount>", "Menge × Preis ergibt 27,07, angegeben sind 26,07"},
      {"01.01a-INVOICE_uncefact.xml", "<ram:DuePayableAmount>336.9<", "<ram:DuePayableAmount>346.9<",
       "Der fällige Betrag ist mit 346,90 angegeben"},
      {"01.01a-INVOICE_uncefact.xml", "<ram:CalculatedAmount>22.04<", "<ram:CalculatedAmount>23.04<",
       "der Steuerbetrag ist mit 23,04 angegeben"},
      {"01.01a-INVOICE_uncefact.xml", "<ram:GrandTotalAmount>336.9<", "<ram:GrandTotalAmount>336.0<",
       "Der Bruttobetrag ist mit 336,00 angegeben"},
      {"01.01a-INVOICE_uncefact.xml", "<ram:ID>123456XX</ram:ID>", "", "Die Rechnungsnummer fehlt."},
      {"01.01a-INVOICE_uncefact.xml", "<ram:InvoiceCurrencyCode>EUR<", "<ram:InvoiceCurrencyCode>EUX<",
       "Der Währungscode \"EUX\" ist unbekannt"},
      {"01.01a-INVOICE_uncefact.xml", "<ram:CountryID>DE</ram:CountryID>", "<ram:CountryID>XX</ram:CountryID>",
       "Der Ländercode \"XX\" des Verkäufers ist unbekannt"},
      {"01.01a-INVOICE_uncefact.xml", "<ram:BuyerReference>04011000-12345-03</ram:BuyerReference>", "",
       "Die Käuferreferenz (Leitweg-ID) fehlt"},
      {"01.01a-INVOICE_uncefact.xml", "<ram:CategoryCode>S</ram:CategoryCode>",
       "<ram:CategoryCode>Q</ram:CategoryCode>", "Die Steuerkategorie \"Q\" ist unbekannt"},
      {"01.01a-INVOICE_uncefact.xml", "20160404", "20160431",
       "Das Rechnungsdatum \"2016-04-31\" ist kein gültiges Datum"},
      {"01.01a-INVOICE_ubl.xml", "DE79000000001234567890", "DE79000000001234567891", "Die IBAN"},
      {"01.01a-INVOICE_ubl.xml", "<cbc:LineExtensionAmount currencyID=\"EUR\">314.86</cbc:LineExtensionAmount>",
       "<cbc:LineExtensionAmount currencyID=\"EUR\">314.87</cbc:LineExtensionAmount>",
       "Die Summe der Positionen ist mit 314,87 angegeben"},
      {"01.01a-INVOICE_ubl.xml", "unitCode=\"XPP\"", "unitCode=\"QQQ\"", "Die Einheit \"QQQ\" steht nicht"},
      {"04.03a-INVOICE_ubl.xml", "<cbc:AllowanceTotalAmount currencyID=\"EUR\">989815.47<",
       "<cbc:AllowanceTotalAmount currencyID=\"EUR\">989815.74<",
       "Die Summe der Abschläge ist mit 989.815,74 angegeben, die Addition der Abschläge ergibt 989.815,47."},
      {"ebinterface-6p1-example.xml", "<PayableAmount>13.5<", "<PayableAmount>14.5<",
       "Der fällige Betrag ist mit 14,50 angegeben"},
      {"ebinterface-6p1-example.xml", "<TaxAmount>2<", "<TaxAmount>3<", "der Steuerbetrag ist mit 3,00 angegeben"},
      {"ebinterface-6p1-example.xml", "<LineItemAmount>10<", "<LineItemAmount>11<",
       "Menge × Preis ergibt 10,00, angegeben sind 11,00"},
  };
  for (const Case& c : cases) {
    // The trace names the replacement text, so a failure shows which case it was.
    SCOPED_TRACE(std::string(c.file) + ": " + c.to);
    // The planted faults change values and not the form, so reading must still succeed, and only
    // the check may find them.
    auto r = readEInvoiceXml(replaced(fixture(c.file), c.from, c.to));
    ASSERT_TRUE(r.ok()) << r.status().toString();
    const auto findings = checkReceivedInvoice(r.value());
    EXPECT_TRUE(hasFinding(findings, c.finding)) << errorsOf(findings);
  }
}

TEST(EInvoiceReader, WhatIsNoInvoiceGetsAClearMessage) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // The valid CII sample, which is cut at half its length below to give XML that ends
  // mid-document.
  const std::string cii = fixture("01.01a-INVOICE_uncefact.xml");
  // An empty input has its own message. Other XML is named by its root element. An ebInterface of
  // an older schema is recognized by its namespace and refused by version. A PDF that cannot be
  // read gets a message naming PDF.
  const Case cases[] = {
      {"empty", "", "Die Datei ist leer."},
      {"plain text", "Sehr geehrte Damen und Herren", "kein lesbares XML-Dokument"},
      {"other XML", "<?xml version=\"1.0\"?><html><body/></html>", "keine E-Rechnung (XML-Dokument der Art \"html\")"},
      {"cut off", cii.substr(0, cii.size() / 2), "kein lesbares XML-Dokument"},
      {"old ebInterface", "<Invoice xmlns=\"http://www.ebinterface.at/schema/4p1/\"/>",
       "ebInterface 4p1 wird nicht gelesen"},
      {"damaged PDF", "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n%%EOF", "PDF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = readEInvoiceBytes(c.bytes);
    ASSERT_FALSE(r.ok());
    // Messages are matched by fragment.
    EXPECT_NE(r.status().message().find(c.message), std::string::npos) << r.status().message();
  }
}

TEST(EInvoiceReader, AFileTooLargeIsRefusedBeforeReading) {
  testkit::ScratchDir dir;
  const std::string path = dir.file("gross.xml");
  // Four bytes are written and then extended with zero bytes to one byte past
  // kMaxEInvoiceFileBytes. The message must say the file is too large, not that it holds no XML.
  testkit::writeFile(path, "<a/>");
  fs::resize_file(path, kMaxEInvoiceFileBytes + 1);
  auto r = readEInvoiceFile(path);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.status().message().find("zu groß"), std::string::npos) << r.status().message();
  // A path that does not exist gives the message that the file cannot be opened.
  auto missing = readEInvoiceFile(dir.file("fehlt.xml"));
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.status().message().find("kann nicht geöffnet werden"), std::string::npos);
}

#ifdef ZENTOR_WITH_PDFA
// A ZUGFeRD PDF: the XML comes out of the container the PDF library wrote.
TEST(EInvoiceReader, TheXmlOfAZugferdPdf) {
  testkit::ScratchDir dir;
  const std::string plain = dir.file("plain.pdf");
  // A hand-written one-page PDF with no embedded XML. It serves as the base of the ZUGFeRD file
  // and, below, as the plain case.
  testkit::writeFile(plain,
                     "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>"
                     "endobj\n3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]>>endobj\ntrailer<</Root 1 0 R>>\n"
                     "%%EOF\n");
  const std::string pdf = dir.file("zugferd.pdf");
  pdfa::FacturX data;
  data.xml = fixture("01.01a-INVOICE_uncefact.xml");
  data.title = "Rechnung";
  // writeFacturX writes a copy of the plain PDF with the CII sample embedded as its invoice data.
  ASSERT_TRUE(pdfa::writeFacturX(plain, data, pdf).ok());
  auto r = readEInvoiceFile(pdf);
  ASSERT_TRUE(r.ok()) << r.status().toString();
  // fromPdf tells that the reader took the XML out of a PDF rather than being given it directly.
  EXPECT_TRUE(r->fromPdf);
  EXPECT_EQ(r->number, "123456XX");
  EXPECT_EQ(errorsOf(checkReceivedInvoice(r.value())), "");
  // A PDF without embedded XML is an ordinary PDF invoice.
  auto bare = readEInvoiceFile(plain);
  ASSERT_FALSE(bare.ok());
  EXPECT_NE(bare.status().message().find("gewöhnliche PDF-Rechnung"), std::string::npos);
}
#endif

// Every document our own writer produces reads back with the writer's figures and without a
// finding of the checks.
class EInvoiceReadBack : public ::testing::Test {
 protected:
  // Each test starts from a company filled with all the test data.
  void SetUp() override { testing::addEverything(c_); }
  testing::Company c_;
};

TEST_F(EInvoiceReadBack, EveryFileOfOurWriterReadsBackClean) {
  using logic::EInvoiceFormat;
  // Every format is tried against every test order.
  for (EInvoiceFormat format : {EInvoiceFormat::kXRechnungCii, EInvoiceFormat::kXRechnungUbl, EInvoiceFormat::kZugferd,
                                EInvoiceFormat::kEbInterface}) {
    for (const testing::Order& o : testing::orders()) {
      SCOPED_TRACE(std::string(o.what) + " format " + std::to_string(static_cast<int>(format)));
      // The path is empty, so the document is taken from the result's xml.
      auto w = writeEInvoice(c_.ctx, {o.auftrag, format, "Müller & Söhne GmbH", {}});
      ASSERT_TRUE(w.ok()) << w.status().toString();
      // Orders the pre-flight refuses, or that yield no XML, are passed over, so only files the
      // writer would produce are read back.
      if (!w->problems.empty() || w->xml.empty()) continue;
      // The writer's figures are built again from the order for comparison.
      auto built = logic::buildEInvoice(c_.ctx, o.auftrag, "Müller & Söhne GmbH");
      ASSERT_TRUE(built.ok());
      auto r = readEInvoiceXml(w->xml);
      ASSERT_TRUE(r.ok()) << r.status().toString();
      EXPECT_EQ(r->number, std::to_string(w->number));
      ASSERT_TRUE(r->totals.due.has_value());
      // The due amount, divided down to cents as above, is compared without its sign on both
      // sides.
      EXPECT_EQ(std::llabs(*r->totals.due / 10000), std::llabs(built->dueCents));
      EXPECT_EQ(errorsOf(checkReceivedInvoice(r.value())), "");
    }
  }
}

}  // namespace
}  // namespace zentor::exports
