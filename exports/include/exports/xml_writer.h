// Writing XML documents (the e-invoices) without Qt and without a library: the documents we write
// are plain trees of namespaced elements with attributes and text, which needs far less than a
// general XML toolkit, and a writer of our own lets us hold exactly the rules we care about.
//
// The writer keeps the document well-formed or says why not: one root element, end tags that match,
// every prefix declared, no attribute twice, text escaped, and no character that XML 1.0 forbids
// (C0 controls other than tab, line feed and carriage return; U+FFFE, U+FFFF; malformed UTF-8).
// The first fault sticks: later calls are ignored and status()/finish() report it with the path of
// the element where it happened, so a builder of a large document checks once at the end.
//
// An element holds either text or child elements, never both: our formats have no mixed content,
// and refusing it is what lets the writer indent without changing any text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbf/status.h"

namespace zentor::exports {

struct XmlOptions {
  int indent = 2;  // blanks per level; 0 puts all elements on one line
};

class XmlWriter {
 public:
  explicit XmlWriter(XmlOptions options = {});

  // Opens an element, "local" or "prefix:local". The prefix must be declared on this element (see
  // declareNamespace, which may follow) or on an enclosing one.
  XmlWriter& startElement(std::string_view name);
  // Declares `prefix` for `uri` on the element just opened; an empty prefix sets the default
  // namespace (an empty `uri` then removes it). REQUIRES: nothing but attributes and declarations
  // written since startElement.
  XmlWriter& declareNamespace(std::string_view prefix, std::string_view uri);
  // An attribute of the element just opened. Namespace declarations go through declareNamespace.
  XmlWriter& attribute(std::string_view name, std::string_view value);
  // Text content of the innermost open element, in UTF-8; it is escaped here.
  XmlWriter& text(std::string_view utf8);
  // Closes the innermost open element. When `name` is given it must be that element's name.
  XmlWriter& endElement(std::string_view name = {});
  // startElement, text, endElement.
  XmlWriter& textElement(std::string_view name, std::string_view utf8);

  // OK while everything so far is well-formed, else the first fault.
  const dbf::Status& status() const { return status_; }
  // The document in UTF-8, starting with the XML declaration. InvalidArgument for the first fault,
  // for a document without root element and for elements still open.
  dbf::Result<std::string> finish() const;
  // Writes finish()'s document to `path` in UTF-8 with CR LF line ends, atomically, like every
  // file the program writes. A faulty document writes nothing; the status names `path`.
  [[nodiscard]] dbf::Status save(const std::string& path) const;

 private:
  struct Frame {
    std::string name;
    std::vector<std::pair<std::string, std::string>> namespaces;  // prefix, uri
    std::vector<std::pair<std::string, std::string>> attributes;  // name, escaped value
    bool hasText = false;
    bool hasChildren = false;
  };

  bool fail(std::string what);
  bool prefixDeclared(std::string_view prefix) const;
  bool flushStartTag();
  void newline(size_t depth);
  std::string where() const;

  XmlOptions options_;
  std::string out_;
  std::vector<Frame> open_;
  bool startTagOpen_ = false;  // the innermost element's start tag is not written yet
  bool rootDone_ = false;
  dbf::Status status_;
};

// The escaping the writer applies, for tests and for callers that place XML text themselves.
// Text: & < > and carriage return (which a parser would otherwise turn into a line feed).
// Attribute values in double quotes: also " and tab, line feed, carriage return, which a parser
// would otherwise turn into blanks. InvalidArgument for a character XML 1.0 forbids.
dbf::Result<std::string> escapeXmlText(std::string_view utf8);
dbf::Result<std::string> escapeXmlAttribute(std::string_view utf8);

}  // namespace zentor::exports
