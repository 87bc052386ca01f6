/*
 * Parses a byte buffer into a tree of XmlElement, storing for each element its local name,
 * resolved namespace, attributes without prefixes, decoded text and children. parseXml checks the
 * size, refuses UTF-16 and drops a UTF-8 mark. It converts text declared as Latin-1 or
 * Windows-1252 to UTF-8, then requires valid UTF-8 with no control characters before handing the
 * text to Parser. Parser is a recursive descent over one string_view with one cursor, pos_, and
 * one sticky error, failed_: only the first error is kept. Namespace declarations form a stack of
 * scopes, pushed and popped with each element, and the accessors match children by local name
 * only.
 */
#include "exports/xml_reader.h"

#include <cstdint>
#include <map>

#include "base/strings.h"

namespace zentor::exports {

// Returns the first child with that local name, whatever its namespace, or null when there is
// none.
const XmlElement* XmlElement::child(std::string_view local) const {
  for (const XmlElement& c : children)
    if (c.name == local) return &c;
  return nullptr;
}

std::vector<const XmlElement*> XmlElement::childrenNamed(std::string_view local) const {
  std::vector<const XmlElement*> out;
  for (const XmlElement& c : children)
    if (c.name == local) out.push_back(&c);
  return out;
}

// Each step takes the first child with that name. An empty path gives this element, and a missing
// step gives null; "a/b" finds child a and then a's child b.
const XmlElement* XmlElement::at(std::string_view path) const {
  const XmlElement* e = this;
  while (e != nullptr && !path.empty()) {
    const size_t slash = path.find('/');
    e = e->child(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return e;
}

std::string XmlElement::textAt(std::string_view path) const {
  const XmlElement* e = at(path);
  // Both a missing element and an empty one give an empty string.
  return e == nullptr ? std::string() : std::string(base::trim(e->text, " \t\r\n"));
}

// Attributes are stored without prefixes, so the first one with that local name is returned.
std::string XmlElement::attribute(std::string_view local) const {
  for (const auto& [k, v] : attributes)
    if (k == local) return v;
  return {};
}

bool XmlElement::hasAttribute(std::string_view local) const {
  for (const auto& a : attributes)
    if (a.first == local) return true;
  return false;
}

namespace {

// Callers only pass code points up to 0x10FFFF: table values, single bytes, or references that
// decode has already checked.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Applies the same strict checks as decoding: lead byte form, continuation bytes, no overlong
// forms, nothing above 0x10FFFF, and no surrogates. n counts only continuation bytes, so a lone
// "\xC3" at the end gives i + n equal to the size and fails.
bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

// windows-1252's letters in 0x80..0x9F; ISO-8859-1 has controls there, which no invoice holds, so
// the one table serves both.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Bytes below 0x80 are kept, bytes from 0x80 to 0x9F go through the table, and bytes from 0xA0 up
// become the code point of the same value.
std::string latin1ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out += ch;
    else if (c < 0xA0)
      appendUtf8(out, kCp1252High[c - 0x80]);
    else
      appendUtf8(out, c);
  }
  return out;
}

// Bytes of 0x80 and above count as name characters, so UTF-8 names pass without being decoded.
bool isNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || u >= 0x80;
}
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class Parser {
 public:
  Parser(std::string_view in, const XmlReadLimits& limits) : s_(in), limits_(limits) {}

  // The order is fixed: prolog, exactly one root element, then only blanks, comments and
  // processing instructions. skipMisc reports problems only through failed_, so failed_ is checked
  // after each call.
  base::Result<XmlElement> document() {
    skipMisc(true);
    if (!failed_.ok()) return failed_;
    if (pos_ >= s_.size() || s_[pos_] != '<') return fail("kein Element am Anfang des Dokuments");
    XmlElement root;
    std::vector<std::map<std::string, std::string, std::less<>>> scopes;
    if (!element(root, scopes, 1)) return failed_;
    skipMisc(false);
    if (!failed_.ok()) return failed_;
    if (pos_ < s_.size()) return fail("Inhalt nach dem Ende des Dokuments");
    return root;
  }

 private:
  base::Status fail(const std::string& what) {
    mark(what);
    return failed_;
  }

  // The line number is counted from the newlines before pos_. Once an error is stored, later calls
  // change nothing.
  void mark(const std::string& what) {
    if (failed_.ok()) {
      size_t line = 1;
      for (size_t i = 0; i < pos_ && i < s_.size(); ++i)
        if (s_[i] == '\n') ++line;
      failed_ = base::Status::Syntax("Zeile " + std::to_string(line) + ": " + what);
    }
  }

  bool startsWith(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }

  // If end never occurs, the cursor jumps to the end of the input and the error is marked.
  bool skipUntil(std::string_view end) {
    const size_t e = s_.find(end, pos_);
    if (e == std::string_view::npos) {
      pos_ = s_.size();
      mark("Dokument endet mitten in einem Abschnitt");
      return false;
    }
    pos_ = e + end.size();
    return true;
  }

  void skipSpace() {
    while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
  }

  // Blanks, comments and processing instructions; before the root also the document type, which
  // is refused.
  void skipMisc(bool prolog) {
    for (;;) {
      skipSpace();
      if (startsWith("<!--")) {
        pos_ += 4;
        if (!skipUntil("-->")) return;
      } else if (startsWith("<?")) {
        pos_ += 2;
        if (!skipUntil("?>")) return;
      } else if (prolog && startsWith("<!DOCTYPE")) {
        failed_ = base::Status::NotSupported("Dokumenttyp-Deklarationen (DTD) werden nicht gelesen");
        return;
      } else {
        return;
      }
    }
  }

  bool name(std::string& out) {
    if (pos_ >= s_.size() || !isNameStart(s_[pos_])) {
      mark("Name erwartet");
      return false;
    }
    const size_t b = pos_;
    while (pos_ < s_.size() && isNameChar(s_[pos_])) ++pos_;
    out.assign(s_.substr(b, pos_ - b));
    return true;
  }

  // Decodes character data up to `stop` (exclusive), appending to `out`.
  bool decode(std::string_view raw, std::string& out) {
    size_t i = 0;
    while (i < raw.size()) {
      const char c = raw[i];
      if (c != '&') {
        if (c == '<') {
          mark("'<' in einem Attributwert");
          return false;
        }
        out += c;
        ++i;
        continue;
      }
      const size_t semi = raw.find(';', i);
      if (semi == std::string_view::npos || semi - i > 12) {
        mark("unvollständige Zeichenreferenz");
        return false;
      }
      const std::string_view ref = raw.substr(i + 1, semi - i - 1);
      if (ref == "lt")
        out += '<';
      else if (ref == "gt")
        out += '>';
      else if (ref == "amp")
        out += '&';
      else if (ref == "quot")
        out += '"';
      else if (ref == "apos")
        out += '\'';
      else if (ref.size() >= 2 && ref[0] == '#') {
        uint32_t cp = 0;
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty()) {
          mark("leere Zeichenreferenz");
          return false;
        }
        for (char d : digits) {
          int v = -1;
          if (d >= '0' && d <= '9')
            v = d - '0';
          else if (hex && d >= 'a' && d <= 'f')
            v = d - 'a' + 10;
          else if (hex && d >= 'A' && d <= 'F')
            v = d - 'A' + 10;
          // Because cp is checked before each multiply, it stops growing once it passes 0x10FFFF
          // and cannot overflow uint32_t; the check after the loop catches the last digit.
          if (v < 0 || cp > 0x10FFFF) {
            mark("ungültige Zeichenreferenz");
            return false;
          }
          cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
        }
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          mark("ungültige Zeichenreferenz");
          return false;
        }
        appendUtf8(out, cp);
      } else {
        mark("unbekannte Entität &" + std::string(ref.substr(0, 20)) + ";");
        return false;
      }
      i = semi + 1;
    }
    return true;
  }

  using Scopes = std::vector<std::map<std::string, std::string, std::less<>>>;

  // The search runs from the innermost scope outwards, so an inner declaration hides an outer one.
  // An undeclared prefix, or no default namespace, gives an empty namespace.
  std::string resolve(const Scopes& scopes, std::string_view prefix) const {
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
      const auto f = it->find(prefix);
      if (f != it->end()) return f->second;
    }
    return {};
  }

  // The name is split at its first colon; a name without a colon has an empty prefix.
  static std::pair<std::string_view, std::string_view> split(std::string_view qname) {
    const size_t colon = qname.find(':');
    if (colon == std::string_view::npos) return {{}, qname};
    return {qname.substr(0, colon), qname.substr(colon + 1)};
  }

  // pos_ stands on the '<' of a start tag. Depth counts from 1 at the root, and both limits are
  // checked before anything is read.
  bool element(XmlElement& e, Scopes& scopes, size_t depth) {
    if (depth > limits_.maxDepth) {
      failed_ = base::Status::InvalidArgument("das Dokument ist zu tief verschachtelt");
      return false;
    }
    if (++elements_ > limits_.maxElements) {
      failed_ = base::Status::InvalidArgument("das Dokument hat zu viele Elemente");
      return false;
    }
    ++pos_;  // '<'
    std::string qname;
    if (!name(qname)) return false;
    std::vector<std::pair<std::string, std::string>> raw;
    for (;;) {
      const size_t before = pos_;
      skipSpace();
      if (pos_ >= s_.size()) {
        mark("Dokument endet in einem Tag");
        return false;
      }
      if (s_[pos_] == '>' || startsWith("/>")) break;
      // before is taken ahead of skipSpace, so "<a b='1'c='2'>" fails here because no blank
      // separates the attributes.
      if (pos_ == before) {
        mark("Leerzeichen zwischen Attributen erwartet");
        return false;
      }
      std::string an;
      if (!name(an)) return false;
      skipSpace();
      if (pos_ >= s_.size() || s_[pos_] != '=') {
        mark("'=' nach dem Attribut " + an + " erwartet");
        return false;
      }
      ++pos_;
      skipSpace();
      if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) {
        mark("Anführungszeichen erwartet");
        return false;
      }
      const char q = s_[pos_++];
      // The value runs to the next quote of the same kind, so the other kind of quote may appear
      // inside it.
      const size_t end = s_.find(q, pos_);
      if (end == std::string_view::npos) {
        mark("Attributwert ohne Ende");
        return false;
      }
      std::string value;
      if (!decode(s_.substr(pos_, end - pos_), value)) return false;
      pos_ = end + 1;
      raw.emplace_back(std::move(an), std::move(value));
    }
    // Declarations are gathered before the scope is used, so they apply to this element's own name
    // and to its children, whatever the attribute order.
    scopes.emplace_back();
    for (const auto& [k, v] : raw) {
      if (k == "xmlns")
        scopes.back()[""] = v;
      else if (k.rfind("xmlns:", 0) == 0)
        scopes.back()[k.substr(6)] = v;
    }
    for (auto& [k, v] : raw) {
      if (k == "xmlns" || k.rfind("xmlns:", 0) == 0) continue;
      e.attributes.emplace_back(std::string(split(k).second), std::move(v));
    }
    const auto [prefix, local] = split(qname);
    e.name.assign(local);
    e.ns = resolve(scopes, prefix);
    // An empty element pops its scope at once; otherwise the scope stays until the matching end
    // tag.
    if (startsWith("/>")) {
      pos_ += 2;
      scopes.pop_back();
      return true;
    }
    ++pos_;  // '>'
    for (;;) {
      // Each text run before the next '<' is decoded and appended, so text interrupted by
      // children, comments or CDATA ends up joined in one string.
      const size_t lt = s_.find('<', pos_);
      if (lt == std::string_view::npos) {
        pos_ = s_.size();
        mark("Element " + qname + " wird nicht geschlossen");
        return false;
      }
      if (lt > pos_) {
        const std::string_view run = s_.substr(pos_, lt - pos_);
        if (!decode(run, e.text)) return false;
        pos_ = lt;
      }
      if (startsWith("</")) {
        pos_ += 2;
        std::string closing;
        if (!name(closing)) return false;
        // The end tag must repeat the full qualified name, prefix included.
        if (closing != qname) {
          mark("</" + closing + "> schließt <" + qname + ">");
          return false;
        }
        skipSpace();
        if (pos_ >= s_.size() || s_[pos_] != '>') {
          mark("'>' erwartet");
          return false;
        }
        ++pos_;
        scopes.pop_back();
        return true;
      }
      if (startsWith("<!--")) {
        pos_ += 4;
        if (!skipUntil("-->")) return false;
      } else if (startsWith("<![CDATA[")) {
        pos_ += 9;
        const size_t end = s_.find("]]>", pos_);
        if (end == std::string_view::npos) {
          mark("CDATA-Abschnitt ohne Ende");
          return false;
        }
        // CDATA is appended as raw bytes, with no entity decoding.
        e.text.append(s_.substr(pos_, end - pos_));
        pos_ = end + 3;
      } else if (startsWith("<?")) {
        pos_ += 2;
        if (!skipUntil("?>")) return false;
      } else if (startsWith("<!")) {
        mark("unerwartete Deklaration");
        return false;
      } else {
        // The child is added before it is parsed, so it stays in the tree even when its parse
        // fails.
        e.children.emplace_back();
        if (!element(e.children.back(), scopes, depth + 1)) return false;
      }
    }
  }

  // s_ views the caller's buffer and limits_ refers to the caller's limits, so both must outlive
  // the Parser.
  std::string_view s_;
  const XmlReadLimits& limits_;
  size_t pos_ = 0;
  size_t elements_ = 0;
  base::Status failed_;
};

// The encoding the declaration names, lower-cased; empty when none.
std::string declaredEncoding(std::string_view s) {
  // Only a declaration at the very start counts. The quoted value after the first "encoding" is
  // taken, so encoding="UTF-8" gives "utf-8".
  if (s.substr(0, 5) != "<?xml") return {};
  const size_t end = s.find("?>");
  if (end == std::string_view::npos) return {};
  const std::string_view decl = s.substr(0, end);
  const size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  size_t q = decl.find_first_of("\"'", at);
  if (q == std::string_view::npos) return {};
  const size_t qe = decl.find(decl[q], q + 1);
  if (qe == std::string_view::npos) return {};
  return base::lowerAscii(std::string(decl.substr(q + 1, qe - q - 1)));
}

}  // namespace

base::Result<XmlElement> parseXml(std::string_view bytes, const XmlReadLimits& limits) {
  if (bytes.size() > limits.maxBytes)
    return base::Status::InvalidArgument("die Datei ist zu groß (" + std::to_string(bytes.size() >> 20) + " MB)");
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
    return base::Status::NotSupported("UTF-16-kodierte Dokumente werden nicht gelesen");
  // The mark is dropped so that declaredEncoding finds "<?xml" at the very start.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const std::string enc = declaredEncoding(bytes);
  std::string converted;
  // All these single-byte names share the one table. The converted text still names the old
  // encoding, but the parser skips the declaration as a processing instruction.
  if (enc == "iso-8859-1" || enc == "iso-8859-15" || enc == "latin1" || enc == "windows-1252" || enc == "cp1252") {
    converted = latin1ToUtf8(bytes);
    bytes = converted;
  } else if (!enc.empty() && enc != "utf-8" && enc != "utf8" && enc != "us-ascii" && enc != "ascii") {
    return base::Status::NotSupported("die Zeichenkodierung " + enc + " wird nicht unterstützt");
  }
  // Checking validity once for the whole text lets the parser copy bytes without decoding them.
  if (!validUtf8(bytes)) return base::Status::Syntax("der Text ist kein gültiges UTF-8");
  // Below 0x20, only tab, LF and CR are allowed, which also refuses NUL bytes.
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r')
      return base::Status::Syntax("unzulässiges Steuerzeichen im Dokument");
  }
  Parser p(bytes, limits);
  return p.document();
}

}  // namespace zentor::exports
