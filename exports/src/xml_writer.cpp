/*
 * Builds an XML 1.0 document in memory through chained calls and refuses anything that would make
 * it ill-formed. Open elements form a stack of frames, and the innermost start tag stays pending
 * while startTagOpen_ is set, so namespace declarations and attributes can still be added to it.
 * The tag is written out only when a child, text or end tag arrives. The first error is kept in
 * status_ together with the element path, after which every builder call does nothing. finish and
 * save then report that error instead of output. Text and attribute values share one escaper that
 * also checks UTF-8 and the XML character rules.
 */
#include "exports/xml_writer.h"

#include <cstdio>

#include "exports/text_file.h"
#include "utf8.h"

namespace zentor::exports {
namespace {

// Written once by the constructor. A newline follows it only when indenting, added when the root
// starts.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Bytes of 0x80 and above count as name characters, so a multi-byte UTF-8 sequence passes whole.
// The colon is left out on purpose so that splitQName can handle it.
bool isNameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }

bool isNameChar(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// A name without colon, as prefixes and local names must be. Characters beyond ASCII are let
// through: our element names are ASCII, and the fine print of the Unicode name classes is not
// worth a table.
bool isNcName(std::string_view s) {
  if (s.empty() || !isNameStart(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s) {
    if (!isNameChar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Splits "prefix:local"; false when the name is not a valid qualified name.
bool splitQName(std::string_view name, std::string_view& prefix, std::string_view& local) {
  // Only the first colon splits the name. "a:b:c" leaves local as "b:c", which fails because a
  // colon is no name character. ":x" fails because the prefix is empty.
  const size_t colon = name.find(':');
  if (colon == std::string_view::npos) {
    prefix = {};
    local = name;
    return isNcName(name);
  }
  prefix = name.substr(0, colon);
  local = name.substr(colon + 1);
  return isNcName(prefix) && isNcName(local);
}

bool allowedInXml(char32_t c) {
  // Of the C0 controls only tab, LF and CR pass. Everything from 0x20 upward passes except U+FFFE
  // and U+FFFF.
  if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
  return c != 0xFFFE && c != 0xFFFF;
}

std::string hexOf(char32_t c) {
  char buf[16];
  // Pads to at least four hex digits. 0x1F becomes "U+001F", and a bad byte 0xC3 is reported by
  // escape as "byte 00C3".
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

dbf::Result<std::string> escape(std::string_view s, bool attribute) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  size_t i = 0;
  while (i < s.size()) {
    const size_t start = i;
    // decodeUtf8 advances i past the whole sequence. start keeps its first byte, so the default
    // branch copies the original bytes unchanged.
    const char32_t c = detail::decodeUtf8(s, i);
    if (c == detail::kMalformed) {
      return dbf::Status::InvalidArgument("byte " + hexOf(static_cast<unsigned char>(s[start])).substr(2) +
                                          " at offset " + std::to_string(start) + " is not well-formed UTF-8");
    }
    if (!allowedInXml(c)) {
      return dbf::Status::InvalidArgument("character " + hexOf(c) + " at offset " + std::to_string(start) +
                                          " is not allowed in XML 1.0");
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;  // always, so that "]]>" can never appear
      // CR is always a reference, because a parser's line-end handling would otherwise turn it
      // into LF.
      case '\r':
        out += "&#13;";
        break;
      // Quotes, tabs and newlines only need references inside attribute values. Values are
      // delimited by double quotes, and attribute normalisation would turn a literal tab or LF
      // into a space.
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\t':
        out += attribute ? "&#9;" : "\t";
        break;
      case '\n':
        out += attribute ? "&#10;" : "\n";
        break;
      default:
        out.append(s.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace

dbf::Result<std::string> escapeXmlText(std::string_view utf8) { return escape(utf8, false); }
dbf::Result<std::string> escapeXmlAttribute(std::string_view utf8) { return escape(utf8, true); }

// out_ is never empty after this, which endElement relies on when it overwrites the last '>'.
XmlWriter::XmlWriter(XmlOptions options) : options_(options) { out_.append(kDeclaration); }

// With a open and then b, the path is "/a/b".
std::string XmlWriter::where() const {
  if (open_.empty()) return "/";
  std::string path;
  for (const auto& f : open_) path += "/" + f.name;
  return path;
}

// Keeps only the first error. It always returns false so callers can write "return fail(...)".
bool XmlWriter::fail(std::string what) {
  if (status_.ok()) status_ = dbf::Status::InvalidArgument("XML " + where() + ": " + what);
  return false;
}

bool XmlWriter::prefixDeclared(std::string_view prefix) const {
  // An empty prefix and "xml" need no declaration. The search runs from the innermost frame
  // outward and includes the frame being flushed.
  if (prefix.empty() || prefix == "xml") return true;
  for (auto f = open_.rbegin(); f != open_.rend(); ++f) {
    for (const auto& [p, uri] : f->namespaces) {
      if (p == prefix) return true;
    }
  }
  return false;
}

// An indent of zero or less gives compact output with no newlines at all.
void XmlWriter::newline(size_t depth) {
  if (options_.indent <= 0) return;
  out_.push_back('\n');
  out_.append(depth * static_cast<size_t>(options_.indent), ' ');
}

// Writes the start tag of the innermost element, now that nothing more can be added to it. The
// prefixes are checked here because declarations may follow startElement.
bool XmlWriter::flushStartTag() {
  if (!startTagOpen_) return true;
  startTagOpen_ = false;
  Frame& f = open_.back();
  std::string_view prefix, local;
  // The result is ignored because startElement and attribute have already validated these names.
  splitQName(f.name, prefix, local);
  if (!prefixDeclared(prefix)) return fail("prefix \"" + std::string(prefix) + "\" is not declared");
  for (const auto& [name, value] : f.attributes) {
    splitQName(name, prefix, local);
    if (!prefixDeclared(prefix)) return fail("prefix \"" + std::string(prefix) + "\" of " + name + " is not declared");
  }
  out_ += '<';
  out_ += f.name;
  for (const auto& [p, uri] : f.namespaces) {
    // An empty prefix writes the default namespace as xmlns="...". Declarations always come before
    // the attributes.
    out_ += p.empty() ? " xmlns=\"" : " xmlns:" + p + "=\"";
    // value() cannot fail here because declareNamespace already escaped the same URI successfully.
    out_ += escapeXmlAttribute(uri).value();  // checked by declareNamespace
    out_ += '"';
  }
  for (const auto& [name, value] : f.attributes) {
    // Values were stored already escaped by attribute().
    out_ += ' ' + name + "=\"" + value + '"';
  }
  out_ += '>';
  return true;
}

XmlWriter& XmlWriter::startElement(std::string_view name) {
  // Flushing the parent first checks its prefixes and closes its tag before the child is opened.
  if (!status_.ok() || !flushStartTag()) return *this;
  std::string_view prefix, local;
  if (!splitQName(name, prefix, local)) {
    fail("\"" + std::string(name) + "\" is not an element name");
    return *this;
  }
  if (prefix == "xmlns") {
    fail("an element cannot use the prefix xmlns");
    return *this;
  }
  if (open_.empty()) {
    if (rootDone_) {
      fail("a second root element " + std::string(name));
      return *this;
    }
  } else {
    Frame& parent = open_.back();
    if (parent.hasText) {
      fail("element " + std::string(name) + " after text (mixed content)");
      return *this;
    }
    // Marks the parent so that later text in it is refused as mixed content.
    parent.hasChildren = true;
  }
  if (open_.empty()) {
    // Puts the root on its own line after the declaration, with no indentation.
    if (options_.indent > 0) out_.push_back('\n');
  } else {
    newline(open_.size());
  }
  open_.push_back(Frame{std::string(name), {}, {}, false, false});
  startTagOpen_ = true;
  return *this;
}

XmlWriter& XmlWriter::declareNamespace(std::string_view prefix, std::string_view uri) {
  if (!status_.ok()) return *this;
  if (!startTagOpen_) {
    fail("namespace declaration outside a start tag");
    return *this;
  }
  // A prefix must be a valid name, and "xml" and "xmlns" are reserved. The empty prefix stands for
  // the default namespace.
  if (!prefix.empty() && (!isNcName(prefix) || prefix == "xmlns" || prefix == "xml")) {
    fail("\"" + std::string(prefix) + "\" cannot be declared as a prefix");
    return *this;
  }
  // A prefix cannot be bound to an empty URI. An empty default namespace is allowed, which
  // undeclares the default.
  if (!prefix.empty() && uri.empty()) {
    fail("prefix " + std::string(prefix) + " declared without a namespace name");
    return *this;
  }
  // Escaped here only to validate the URI. The result is dropped and recomputed in flushStartTag.
  if (auto escaped = escapeXmlAttribute(uri); !escaped.ok()) {
    fail("namespace " + std::string(prefix) + ": " + escaped.status().message());
    return *this;
  }
  Frame& f = open_.back();
  // Duplicates are checked only within this start tag, so a child element may bind the same prefix
  // again.
  for (const auto& [p, u] : f.namespaces) {
    if (p == prefix) {
      fail("prefix \"" + std::string(prefix) + "\" declared twice");
      return *this;
    }
  }
  f.namespaces.emplace_back(std::string(prefix), std::string(uri));
  return *this;
}

XmlWriter& XmlWriter::attribute(std::string_view name, std::string_view value) {
  if (!status_.ok()) return *this;
  if (!startTagOpen_) {
    fail("attribute " + std::string(name) + " outside a start tag");
    return *this;
  }
  std::string_view prefix, local;
  // A bare "xmlns" or an "xmlns:" prefix is refused, so that declarations only enter through
  // declareNamespace.
  if (!splitQName(name, prefix, local) || name == "xmlns" || prefix == "xmlns") {
    fail("\"" + std::string(name) + "\" is not an attribute name (namespaces go through declareNamespace)");
    return *this;
  }
  Frame& f = open_.back();
  for (const auto& [n, v] : f.attributes) {
    if (n == name) {
      fail("attribute " + std::string(name) + " written twice");
      return *this;
    }
  }
  auto escaped = escapeXmlAttribute(value);
  if (!escaped.ok()) {
    fail("attribute " + std::string(name) + ": " + escaped.status().message());
    return *this;
  }
  f.attributes.emplace_back(std::string(name), std::move(escaped.value()));
  return *this;
}

XmlWriter& XmlWriter::text(std::string_view utf8) {
  if (!status_.ok()) return *this;
  if (open_.empty()) {
    fail("text outside the root element");
    return *this;
  }
  // Text closes the pending start tag, so later attribute calls on this element fail.
  if (!flushStartTag()) return *this;
  Frame& f = open_.back();
  if (f.hasChildren) {
    fail("text after child elements (mixed content)");
    return *this;
  }
  auto escaped = escapeXmlText(utf8);
  if (!escaped.ok()) {
    fail(escaped.status().message());
    return *this;
  }
  // Set even for empty text. textElement("a", "") therefore gives "<a></a>" rather than "<a/>".
  f.hasText = true;
  out_ += escaped.value();
  return *this;
}

XmlWriter& XmlWriter::endElement(std::string_view name) {
  if (!status_.ok()) return *this;
  if (open_.empty()) {
    fail(std::string("end tag") + (name.empty() ? "" : " ") + std::string(name) + " without an open element");
    return *this;
  }
  // An empty name skips the match check and closes whatever element is innermost.
  if (!name.empty() && name != open_.back().name) {
    fail("end tag " + std::string(name) + " does not match");
    return *this;
  }
  if (startTagOpen_) {
    // Nothing inside: the start tag closes itself.
    if (!flushStartTag()) return *this;
    // The flush ended with '>'. Replacing it with '/' and appending '>' gives "<a x=\"1\"/>".
    out_.back() = '/';
    out_ += '>';
  } else {
    const Frame& f = open_.back();
    // Only elements with children put their end tag on its own line. Text-only elements stay
    // inline, as in "<a>text</a>".
    if (f.hasChildren) newline(open_.size() - 1);
    out_ += "</" + f.name + '>';
  }
  open_.pop_back();
  if (open_.empty()) rootDone_ = true;
  return *this;
}

XmlWriter& XmlWriter::textElement(std::string_view name, std::string_view utf8) {
  return startElement(name).text(utf8).endElement(name);
}

// const and copying, so it may be called repeatedly. The trailing newline is added only to the
// copy.
dbf::Result<std::string> XmlWriter::finish() const {
  if (!status_.ok()) return status_;
  if (!open_.empty()) return dbf::Status::InvalidArgument("XML " + where() + ": element not closed");
  if (!rootDone_) return dbf::Status::InvalidArgument("XML: no root element");
  std::string doc = out_;
  if (options_.indent > 0) doc.push_back('\n');
  return doc;
}

// Nothing is written when finish fails, and the error message is prefixed with the path. The file
// is written as UTF-8, and the status of commit is returned.
dbf::Status XmlWriter::save(const std::string& path) const {
  auto doc = finish();
  if (!doc.ok()) return dbf::Status::InvalidArgument(path + ": not written, " + doc.status().message());
  TextFileWriter file(path, {Encoding::kUtf8, Unmappable::kRefuse});
  file.text(doc.value());
  return file.commit();
}

}  // namespace zentor::exports
