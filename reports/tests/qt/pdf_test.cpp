// AUFTRAG.RPT through the Qt renderer, headless: laid out with Qt's font metrics and written as
// PDF and PNG, as the preview and the printer get it. The files stay in <build>/reports/out/ for
// a look at them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "logic/einvoice_data.h"
#include "os/inifile.h"
#include "report/qt/qtrender.h"
#include "support/orders.h"

namespace zentor::reports {
namespace {

using logic::testing::Company;

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "reports_pdf";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

std::string outDir() {
  const std::string d = ZENTOR_BINARY_DIR "/reports/out/";
  std::filesystem::create_directories(d);
  return d;
}

// Runs a command and gives what it wrote; "" when it could not be started.
std::string run(const std::string& cmd) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

int pdfPages(const std::string& path) {
  int pages = -1;
  const std::string info = run("pdfinfo '" + path + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  if (at != std::string::npos) std::sscanf(info.c_str() + at, "Pages: %d", &pages);
  return pages;
}

// A company logo as the company data window would store it: a JPEG in the program directory.
void writeLogo(const std::string& path) {
  QImage img(600, 300, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(139, 90, 43));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(40, 60, 180, 180, 30, 30);
  p.setPen(QColor(60, 40, 20));
  QFont f = p.font();
  f.setPixelSize(70);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(250, 60, 340, 180), Qt::AlignVCenter | Qt::AlignLeft, "GRUBER");
  p.end();
  ASSERT_TRUE(img.save(QString::fromStdString(path), "JPG"));
}

testing::Order invoice(int extraPositions) {
  testing::Order o;
  o.lsadr1 = "Baustelle Wels-Nord";
  o.lsadr2 = "Halle 2, Tor 3";
  o.bedurch = "Herr Maier";
  o.versand = "10.03. bis 14.03.2025";
  o.bedatum = dbf::Date::fromYmd(2025, 3, 3);
  o.positions = {{2, "Esstisch Eiche massiv, geölt, 180 x 90 cm", 1290.00, 0, "Stk",
                  "Tischplatte 40 mm, Kanten gefast\r\nGestell Flachstahl schwarz pulverbeschichtet"},
                 {6, "Stuhl Buche, Sitz gepolstert", 189.90, 5},
                 {12.5, "Montage und Einbau vor Ort", 58.00, 0, "h"},
                 {1, "Anfahrt Linz - Wels, pauschal", 45.00, 0, ""},
                 {0, "Die Möbel bleiben bis zur vollständigen Bezahlung unser Eigentum.", 0, 0, ""}};
  for (int i = 1; i <= extraPositions; ++i) {
    o.positions.push_back({1, "Beschlag Nr. " + std::to_string(i), 2.35 + i, 0, "Stk"});
  }
  return o;
}

TEST(AuftragPdf, PagesWithQtMetricsAsPdfAndPng) {
  struct Case {
    const char* name;
    int extra;
    size_t pages;
  };
  for (const Case& k : {Case{"rechnung", 0, 1}, Case{"rechnung-lang", 90, 3}}) {
    SCOPED_TRACE(k.name);
    Company c;
    testing::prepareCompany(c);
    writeLogo(c.install.programDir + "Firma07.jpg");
    testing::addOrder(c, invoice(k.extra));
    report::qt::QtTextMetrics metrics;
    report::PageListOutput out(&metrics);
    const testing::Printed p = testing::printOrder(c, out, 1, true);
    ASSERT_EQ(p.doc.pages.size(), k.pages);

    const std::string pdf = outDir() + k.name + ".pdf";
    ASSERT_TRUE(report::qt::writePdf(p.doc, pdf, "Ausdruck Auftrag").ok());
    EXPECT_EQ(pdfPages(pdf), static_cast<int>(k.pages));

    // pdftoppm reads what we wrote; the first page has the logo and the letterhead on it.
    const std::string stem = outDir() + k.name;
    run("pdftoppm -r 100 -png -singlefile -f 1 -l 1 '" + pdf + "' '" + stem + "' 2>&1");
    const std::string png = stem + ".png";
    ASSERT_TRUE(std::filesystem::exists(png));
    QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    EXPECT_NEAR(static_cast<double>(img.height()) / img.width(), 297.0 / 210.0, 0.01);
    // The logo's brown square, top right (at 145..190 mm, 10..35 mm).
    bool brown = false;
    for (int y = img.height() * 10 / 297; y < img.height() * 35 / 297 && !brown; y += 2) {
      for (int x = img.width() * 145 / 210; x < img.width() * 190 / 210 && !brown; x += 2) {
        const QColor px = img.pixelColor(x, y);
        brown = px.red() > 110 && px.red() < 170 && px.green() > 60 && px.green() < 120 && px.blue() < 80;
      }
    }
    EXPECT_TRUE(brown);
  }
}

// The other documents of an order, for a look at them: delivery note, draft quotation, gross
// credit note. Each PDF has the pages the layout made.
TEST(AuftragPdf, OtherDocuments) {
  struct Case {
    const char* name;
    const char* typ;
    const char* ntobto;
    bool final, deliveryNote;
  };
  for (const Case& k : {Case{"lieferschein", "R", "N", true, true}, Case{"angebot-entwurf", "A", "N", false, false},
                        Case{"gutschrift-brutto", "G", "B", true, false}}) {
    SCOPED_TRACE(k.name);
    Company c;
    testing::prepareCompany(c);
    testing::Order o = invoice(0);
    o.typ = k.typ;
    o.ntobto = k.ntobto;
    testing::addOrder(c, o);
    report::qt::QtTextMetrics metrics;
    report::PageListOutput out(&metrics);
    const testing::Printed p = testing::printOrder(c, out, 1, k.final, k.deliveryNote);
    ASSERT_EQ(p.doc.pages.size(), 1u);
    const std::string pdf = outDir() + k.name + ".pdf";
    ASSERT_TRUE(report::qt::writePdf(p.doc, pdf, "Ausdruck Auftrag").ok());
    EXPECT_EQ(pdfPages(pdf), 1);
  }
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text printed right of a label on the same line (the totals column).
std::string valueBeside(const report::Page& p, const std::string& label) {
  const report::TextRun* l = testing::findRun(p, label);
  for (const auto& it : p.items) {
    const auto* t = std::get_if<report::TextRun>(&it);
    if (l && t && t != l && t->x > l->x && std::abs(t->y - l->y) < 0.05) return t->text;
  }
  return "";
}

// The printed invoice as ZUGFeRD file: the attachment comes out byte for byte, the pages still
// read as the document (number and totals as laid out), and qpdf finds nothing to complain about.
// The invoice data here are a stand-in; the real ones are tested where they are written.
TEST(AuftragPdf, FacturXCarriesTheXmlAndShowsTheDocument) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\">"
      "<!-- Tischlerei Gruber & Söhne --></rsm:CrossIndustryInvoice>\n";
  for (const int extra : {0, 60}) {
    SCOPED_TRACE(extra);
    Company c;
    testing::prepareCompany(c);
    testing::addOrder(c, invoice(extra));
    report::qt::QtTextMetrics metrics;
    report::PageListOutput out(&metrics);
    const testing::Printed p = testing::printOrder(c, out, 1, true);
    ASSERT_FALSE(p.doc.pages.empty());
    const std::string number = "Rechnung Nr. " + std::to_string(p.result.numbering.number);
    const std::string net = valueBeside(p.doc.pages.back(), "Nettobetrag");
    const std::string gross = valueBeside(p.doc.pages.back(), "Gesamtbetrag EUR");
    ASSERT_FALSE(net.empty() || gross.empty());

    const std::string pdf = outDir() + "zugferd-" + std::to_string(extra) + ".pdf";
    ASSERT_TRUE(report::qt::writeFacturXPdf(p.doc, xml, pdf, number).ok());
    EXPECT_FALSE(std::filesystem::exists(pdf + ".print.tmp"));
    EXPECT_EQ(pdfPages(pdf), static_cast<int>(p.doc.pages.size()));
    const std::string check = run("qpdf --check '" + pdf + "' 2>&1; echo rc=$?");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_NE(check.find("rc=0"), std::string::npos) << check;
    const std::string detached = outDir() + "zugferd-" + std::to_string(extra) + ".xml";
    std::filesystem::remove(detached);
    run("pdfdetach -savefile factur-x.xml -o '" + detached + "' '" + pdf + "'");
    EXPECT_EQ(slurp(detached), xml);
    const std::string text = run("pdftotext -layout '" + pdf + "' -");
    for (const std::string& s : {number, net, gross}) EXPECT_NE(text.find(s), std::string::npos) << s;
    // Fonts embedded, as archival PDF must have them: the fifth column from the right of every
    // font line of pdffonts, "emb", says yes.
    std::istringstream fonts(run("pdffonts '" + pdf + "'"));
    std::string line;
    int embedded = 0, lines = 0;
    while (std::getline(fonts, line)) {
      if (++lines <= 2) continue;  // headings
      std::vector<std::string> cols;
      std::istringstream words(line);
      for (std::string w; words >> w;) cols.push_back(w);
      ASSERT_GE(cols.size(), 6u) << line;
      EXPECT_EQ(cols[cols.size() - 5], "yes") << line;
      ++embedded;
    }
    EXPECT_GT(embedded, 0);
  }
}

// What zbarimg reads off a picture, bytes as they are; "" when it finds no code.
std::string scanCode(const std::string& image) {
  std::string out = run("zbarimg --quiet --raw -Sdisable -Sqrcode.enable -Sbinary '" + image + "' 2>/dev/null");
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// "1.234,50" as the EPC amount "1234.50".
std::string epcAmount(const std::string& printed) {
  std::string out;
  for (char c : printed) {
    if (c == ',')
      out += '.';
    else if (c != '.')
      out += c;
  }
  return out;
}

// The GiroCode scanned off the printed page carries exactly the transfer; only numbered invoices
// of a company with an IBAN get one.
TEST(AuftragPdf, GiroCodeBesideTheTermsOfInvoices) {
  struct Case {
    const char* name;
    const char* typ;
    bool final, deliveryNote;
    const char* iban;
    const char* holder;
    bool code;
  };
  for (const Case& k : {
           Case{"girocode-rechnung", "R", true, false, "AT61 1904 3002 3457 3201", "Tischlerei Grüber & Söhne", true},
           Case{"girocode-ohne-inhaber", "R", true, false, "AT611904300234573201", "", true},
           Case{"girocode-ohne-iban", "R", true, false, "", "Tischlerei Gruber", false},
           Case{"girocode-falsche-iban", "R", true, false, "AT611904300234573210", "Tischlerei Gruber", false},
           Case{"girocode-entwurf", "R", false, false, "AT611904300234573201", "Tischlerei Gruber", false},
           Case{"girocode-lieferschein", "R", true, true, "AT611904300234573201", "Tischlerei Gruber", false},
           Case{"girocode-gutschrift", "G", true, false, "AT611904300234573201", "Tischlerei Gruber", false},
           Case{"girocode-angebot", "A", true, false, "AT611904300234573201", "Tischlerei Gruber", false},
       }) {
    SCOPED_TRACE(k.name);
    Company c;
    testing::prepareCompany(c);
    logic::SellerData seller = logic::readSeller(*c.ini);
    seller.iban = k.iban;
    seller.bic = "RZOOAT2L";
    seller.accountHolder = k.holder;
    logic::writeSeller(*c.ini, seller);
    testing::Order o = invoice(0);
    o.typ = k.typ;
    testing::addOrder(c, o);
    report::qt::QtTextMetrics metrics;
    report::PageListOutput out(&metrics);
    const testing::Printed p = testing::printOrder(c, out, 1, k.final, k.deliveryNote);
    ASSERT_EQ(p.doc.pages.size(), 1u);
    auto png = report::qt::writePngPages(p.doc, outDir() + k.name, 150);
    ASSERT_TRUE(png.ok());
    const std::string holder = *k.holder ? k.holder : "Tischlerei Gruber GmbH";  // else the letterhead's name
    const std::string expected = "BCD\n002\n1\nSCT\nRZOOAT2L\n" + holder + "\nAT611904300234573201\nEUR" +
                                 epcAmount(valueBeside(p.doc.pages[0], "Gesamtbetrag EUR")) + "\n\n\n" +
                                 std::to_string(p.result.numbering.number);
    EXPECT_EQ(scanCode(png->front()), k.code ? expected : "");
    EXPECT_EQ(testing::findRun(p.doc.pages[0], "Zahlen mit GiroCode") != nullptr, k.code);
  }
}

}  // namespace
}  // namespace zentor::reports
