/*
 * Tests XML escaping and XmlWriter, a builder whose calls chain. startElement opens an element,
 * declareNamespace and attribute add to its open start tag, text and textElement add content, and
 * endElement closes the innermost element, optionally checking its name. The writer keeps the
 * first fault it meets, with the path of elements open at that moment, and reports it from
 * finish() or save() instead of a document; save then leaves the existing file untouched. An
 * indentation of 0 gives output without line breaks, and the default gives one element per line.
 * Where xmllint is installed, saved documents are parsed back to show that they are well-formed
 * and carry exactly the texts given.
 */
#include "exports/xml_writer.h"

#include <gtest/gtest.h>
#include <stdio.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::exports {
namespace {

using testkit::readFile;
using testkit::ScratchDir;
using testkit::writeFile;

// The namespace names bound to the rsm and ram prefixes, used both when writing and in the
// expected output.
constexpr const char* kRsm = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
constexpr const char* kRam = "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100";

struct EscapeCase {
  const char* what;
  std::string input;
  std::string text;       // escaped as text; empty with `refused`
  std::string attribute;  // escaped as attribute value
  // When set, both escape functions must fail, and the expected strings are ignored.
  bool refused = false;
};

TEST(XmlEscapeTest, EscapesMarkupAndRefusesWhatXml10Forbids) {
  // Text escapes &, < and > and keeps quotes, tab and LF. A CR becomes &#13;, because a parser
  // folds a literal CR LF into LF. Attributes also escape the double quote and write tab, LF and
  // CR as references, since attribute-value normalization would turn them into spaces. XML 1.0
  // forbids NUL, C0 controls other than tab, LF and CR, U+FFFE, U+FFFF, surrogates and invalid
  // UTF-8, while DEL and C1 controls are allowed.
  const std::vector<EscapeCase> cases = {
      {"ampersand", "Müller & Co", "Müller &amp; Co", "Müller &amp; Co"},
      {"angle brackets", "<b>", "&lt;b&gt;", "&lt;b&gt;"},
      {"the end of a CDATA section", "]]>", "]]&gt;", "]]&gt;"},
      {"double quotes", "\"Zum Anker\"", "\"Zum Anker\"", "&quot;Zum Anker&quot;"},
      {"apostrophe", "it's", "it's", "it's"},
      {"tab", "a\tb", "a\tb", "a&#9;b"},
      {"line feed", "a\nb", "a\nb", "a&#10;b"},
      {"carriage return survives parsing", "a\r\nb", "a&#13;\nb", "a&#13;&#10;b"},
      {"umlauts, euro, beyond the BMP", "Grüße 5 € 😀", "Grüße 5 € 😀", "Grüße 5 € 😀"},
      {"DEL and C1 controls are allowed", "\x7F\xC2\x85", "\x7F\xC2\x85", "\x7F\xC2\x85"},
      {"NUL", std::string("a\0b", 3), "", "", true},
      {"a C0 control", "Name\x01", "", "", true},
      {"vertical tab", "\x0B", "", "", true},
      {"form feed", "\x0C", "", "", true},
      {"U+FFFE", "\xEF\xBF\xBE", "", "", true},
      {"U+FFFF", "\xEF\xBF\xBF", "", "", true},
      {"a surrogate", "\xED\xA0\x80", "", "", true},
      {"Windows-1252 bytes, not UTF-8", "M\xFCller", "", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto text = escapeXmlText(c.input);
    auto attr = escapeXmlAttribute(c.input);
    if (c.refused) {
      EXPECT_FALSE(text.ok());
      EXPECT_FALSE(attr.ok());
      continue;
    }
    ASSERT_TRUE(text.ok()) << text.status().toString();
    ASSERT_TRUE(attr.ok()) << attr.status().toString();
    EXPECT_EQ(text.value(), c.text);
    EXPECT_EQ(attr.value(), c.attribute);
  }
  // The message gives the code point in U+ form and its zero-based offset: the control follows
  // "ok", so the offset is 2.
  EXPECT_EQ(escapeXmlText("ok\x01").status().message(), "character U+0001 at offset 2 is not allowed in XML 1.0");
}

// The shape of an e-invoice: prefixed namespaces declared on the root, attributes, text, empty
// elements, indentation.
void writeSample(XmlWriter& w) {
  // declareNamespace applies to the element just started. Both prefixes sit on the root, so they
  // cover the whole document.
  w.startElement("rsm:CrossIndustryInvoice").declareNamespace("rsm", kRsm).declareNamespace("ram", kRam);
  w.startElement("rsm:ExchangedDocument");
  w.textElement("ram:ID", "RE 4711");
  w.textElement("ram:TypeCode", "380");
  // endElement() with no name closes the innermost open element. With a name, as on the next line,
  // the name must match that element.
  w.startElement("ram:IncludedNote").textElement("ram:Content", "Müller & Söhne <GmbH>").endElement();
  w.endElement("rsm:ExchangedDocument");
  w.startElement("ram:LineTotalAmount").attribute("currencyID", "EUR").text("150.50").endElement();
  // An element with no content is written self-closing, as <ram:Empty/>, and an element holding
  // only text stays on one line.
  w.startElement("ram:Empty").endElement();
  w.endElement("rsm:CrossIndustryInvoice");
}

TEST(XmlWriterTest, WritesAnIndentedDocumentWithNamespaces) {
  XmlWriter w;
  writeSample(w);
  auto doc = w.finish();
  ASSERT_TRUE(doc.ok()) << doc.status().toString();
  EXPECT_EQ(doc.value(), std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
                             "<rsm:CrossIndustryInvoice xmlns:rsm=\"" + kRsm + "\" xmlns:ram=\"" + kRam + "\">\n" +
                             "  <rsm:ExchangedDocument>\n"
                             "    <ram:ID>RE 4711</ram:ID>\n"
                             "    <ram:TypeCode>380</ram:TypeCode>\n"
                             "    <ram:IncludedNote>\n"
                             "      <ram:Content>Müller &amp; Söhne &lt;GmbH&gt;</ram:Content>\n"
                             "    </ram:IncludedNote>\n"
                             "  </rsm:ExchangedDocument>\n"
                             "  <ram:LineTotalAmount currencyID=\"EUR\">150.50</ram:LineTotalAmount>\n"
                             "  <ram:Empty/>\n"
                             "</rsm:CrossIndustryInvoice>\n");

  // With indentation 0 there is no line break anywhere, not even after the declaration. An empty
  // prefix declares the default namespace as a plain xmlns attribute.
  XmlWriter flat({0});
  flat.startElement("Invoice").declareNamespace("", "http://www.ebinterface.at/schema/6p1/");
  flat.attribute("Language", "de").textElement("InvoiceNumber", "4712").endElement();
  EXPECT_EQ(flat.finish().value(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Invoice xmlns=\"http://www.ebinterface.at/schema/6p1/\" "
            "Language=\"de\"><InvoiceNumber>4712</InvoiceNumber></Invoice>");
}

struct FaultCase {
  const char* what;
  std::function<void(XmlWriter&)> write;
  std::string message;  // the status message of finish()
};

TEST(XmlWriterTest, RefusesWhatWouldNotBeWellFormed) {
  // Each message starts with "XML" and the path of elements open at the fault ("/" at top level),
  // then names the fault.
  const std::vector<FaultCase> cases = {
      {"no root", [](XmlWriter&) {}, "XML: no root element"},
      {"element left open", [](XmlWriter& w) { w.startElement("a").startElement("b").endElement(); },
       "XML /a: element not closed"},
      {"end tag that does not match", [](XmlWriter& w) { w.startElement("a").startElement("b").endElement("a"); },
       "XML /a/b: end tag a does not match"},
      {"end tag without element", [](XmlWriter& w) { w.startElement("a").endElement().endElement(); },
       "XML /: end tag without an open element"},
      {"second root", [](XmlWriter& w) { w.startElement("a").endElement().startElement("b"); },
       "XML /: a second root element b"},
      {"text outside the root", [](XmlWriter& w) { w.text("x"); }, "XML /: text outside the root element"},
      {"undeclared element prefix", [](XmlWriter& w) { w.startElement("ram:ID").endElement(); },
       "XML /ram:ID: prefix \"ram\" is not declared"},
      {"undeclared attribute prefix",
       [](XmlWriter& w) { w.startElement("a").attribute("xsi:schemaLocation", "x").endElement(); },
       "XML /a: prefix \"xsi\" of xsi:schemaLocation is not declared"},
      {"prefix declared on a sibling is out of scope",
       [](XmlWriter& w) {
         // The p prefix declared on p:a goes out of scope when p:a closes, so its sibling p:b
         // below cannot use it.
         w.startElement("r").startElement("p:a").declareNamespace("p", "urn:p").endElement();
         w.startElement("p:b").endElement().endElement();
       },
       "XML /r/p:b: prefix \"p\" is not declared"},
      {"prefix declared twice",
       [](XmlWriter& w) { w.startElement("a").declareNamespace("p", "urn:1").declareNamespace("p", "urn:2"); },
       "XML /a: prefix \"p\" declared twice"},
      {"prefix without namespace name", [](XmlWriter& w) { w.startElement("a").declareNamespace("p", ""); },
       "XML /a: prefix p declared without a namespace name"},
      {"xmlns as an attribute", [](XmlWriter& w) { w.startElement("a").attribute("xmlns", "urn:x"); },
       "XML /a: \"xmlns\" is not an attribute name (namespaces go through declareNamespace)"},
      {"attribute twice",
       [](XmlWriter& w) { w.startElement("a").attribute("unitCode", "H87").attribute("unitCode", "HUR"); },
       "XML /a: attribute unitCode written twice"},
      {"attribute after text", [](XmlWriter& w) { w.startElement("a").text("1").attribute("b", "2"); },
       "XML /a: attribute b outside a start tag"},
      {"text after an element", [](XmlWriter& w) { w.startElement("a").textElement("b", "1").text("2"); },
       "XML /a: text after child elements (mixed content)"},
      {"element after text", [](XmlWriter& w) { w.startElement("a").text("1").startElement("b"); },
       "XML /a: element b after text (mixed content)"},
      {"name starting with a digit", [](XmlWriter& w) { w.startElement("1a"); },
       "XML /: \"1a\" is not an element name"},
      {"two colons", [](XmlWriter& w) { w.startElement("a:b:c"); }, "XML /: \"a:b:c\" is not an element name"},
      {"control character in deep text", [](XmlWriter& w) { w.startElement("a").startElement("b").text("Name\x02"); },
       "XML /a/b: character U+0002 at offset 4 is not allowed in XML 1.0"},
      {"control character in an attribute", [](XmlWriter& w) { w.startElement("a").attribute("n", "\x1B"); },
       "XML /a: attribute n: character U+001B at offset 0 is not allowed in XML 1.0"},
      {"the first fault sticks",
       [](XmlWriter& w) { w.startElement("a").endElement("b").endElement("a").startElement("c").text("\x01"); },
       "XML /a: end tag b does not match"},
  };
  // The last case shows that later faults, even a forbidden character, never replace the first
  // one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    XmlWriter w;
    c.write(w);
    auto doc = w.finish();
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.status().message(), c.message);
  }
}

TEST(XmlWriterTest, PrefixOfAnAncestorAndTheXmlPrefixNeedNoDeclaration) {
  XmlWriter w({0});
  // A prefix declared on an ancestor reaches its descendants, and the xml prefix is bound by the
  // namespaces standard without any declaration.
  w.startElement("p:r").declareNamespace("p", "urn:p").startElement("p:a").attribute("xml:lang", "de");
  w.text("x").endElement().endElement();
  auto doc = w.finish();
  ASSERT_TRUE(doc.ok()) << doc.status().toString();
  EXPECT_EQ(doc.value(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:r xmlns:p=\"urn:p\"><p:a xml:lang=\"de\">x</p:a></p:r>");
}

#if defined(_WIN32)
// xmllint is a Linux program, out of reach of a Windows build under Wine; the writer is plain C++
// and writes the same bytes there, which the Linux build reads back.
std::pair<std::string, int> run(const std::string&) { return {"", -1}; }
// haveXmllint answers false here unconditionally, so the parse-back test always skips with this
// reason.
const char* const kNoXmllint = "xmllint is read back on Linux only";
bool haveXmllint() { return false; }
#else
// Output of a command, and its exit status.
std::pair<std::string, int> run(const std::string& command) {
  // Collects everything the command writes to standard output; stderr is included only when the
  // command redirects it with 2>&1.
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return {"", -1};
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  const int status = ::pclose(p);
  // Gives the exit code only when the command exited normally. A signal, like a failed popen,
  // gives -1.
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

const char* const kNoXmllint = "xmllint missing (scripts/install-deps.sh installs libxml2-utils)";
// command -v succeeds only if xmllint is found on the PATH; its output is thrown away.
bool haveXmllint() { return run("command -v xmllint >/dev/null 2>&1").second == 0; }
#endif

// An independent parser reads the saved file back: it must find it well-formed and see exactly the
// texts we put in, whatever needed escaping.
TEST(XmlWriterTest, SavedDocumentParsesBackToTheSameTexts) {
  if (!haveXmllint()) GTEST_SKIP() << kNoXmllint;
  ScratchDir dir;
  const std::string path = dir.file("rechnung.xml");
  // Mixes every character that text escaping handles with a CR LF, a tab and a character beyond
  // the BMP.
  const std::string note = "Müller & Söhne <GmbH> \"Anker\" it's ]]> \ttab\r\nzweite Zeile € 😀";
  const std::string attr = "a\tb\nc\r\"d\" <e> & 'f'";
  XmlWriter w;
  writeSample(w);
  ASSERT_TRUE(w.save(path).ok());
  auto lint = run("xmllint --noout '" + path + "' 2>&1");
  // With --noout, xmllint prints nothing for a well-formed file and exits with a nonzero status
  // and messages otherwise.
  EXPECT_EQ(lint.second, 0) << lint.first;

  XmlWriter tricky;
  tricky.startElement("r").declareNamespace("", "urn:x").startElement("n").attribute("a", attr).text(note);
  tricky.endElement().endElement();
  ASSERT_TRUE(tricky.save(path).ok());
  // save writes CR LF line ends. The parser turns literal line ends back into LF, so the note's CR
  // comes back only because it was written as a reference.
  EXPECT_NE(readFile(path).find("?>\r\n<r"), std::string::npos) << "line ends are CR LF like every file we write";
  // Runs an XPath string() query, fails the test on a nonzero exit status, and returns the result
  // without xmllint's final newline.
  auto parsed = [&](const std::string& xpath) {
    auto r = run("xmllint --xpath '" + xpath + "' '" + path + "' 2>&1");
    EXPECT_EQ(r.second, 0) << r.first;
    if (!r.first.empty() && r.first.back() == '\n') r.first.pop_back();  // xmllint ends its output with one
    return r.first;
  };
  // local-name() is needed because n is in the default namespace urn:x, which an unprefixed XPath
  // name would not match.
  EXPECT_EQ(parsed("string(//*[local-name()=\"n\"])"), note);
  // The tab, LF and CR come back unchanged only because the attribute escape wrote them as
  // character references.
  EXPECT_EQ(parsed("string(//*[local-name()=\"n\"]/@a)"), attr);
}

TEST(XmlWriterTest, FaultyDocumentLeavesTheFileAlone) {
  ScratchDir dir;
  const std::string path = dir.file("rechnung.xml");
  writeFile(path, "<old/>");
  XmlWriter w;
  // A BEL control is forbidden in XML 1.0, so the writer holds a fault before save is called.
  w.startElement("a").text("\x07");
  const auto st = w.save(path);
  ASSERT_FALSE(st.ok());
  // save puts the path and "not written" in front of the writer's first fault.
  EXPECT_EQ(st.message(), path + ": not written, XML /a: character U+0007 at offset 0 is not allowed in XML 1.0");
  EXPECT_EQ(readFile(path), "<old/>");
}

}  // namespace
}  // namespace zentor::exports
