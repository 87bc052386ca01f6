// Reading XML documents that other programs wrote (received e-invoices) into a small tree, without
// Qt and without a library. The files come from outside, so the reader trusts nothing: no DTD (a
// document type declaration is refused, which also shuts out entity expansion and external
// fetches), only the five predefined entities and character references, a depth limit, and text
// checked to be UTF-8 (a document declared ISO-8859-1 or windows-1252 is converted first).
//
// Namespaces are resolved: every element carries its local name and the URI its prefix stands
// for, which tells an UBL "Invoice" from an ebInterface "Invoice".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/status.h"

namespace zentor::exports {

struct XmlElement {
  std::string name;                                             // local name, without prefix
  std::string ns;                                               // namespace URI, empty when none
  std::vector<std::pair<std::string, std::string>> attributes;  // local names; xmlns declarations left out
  std::string text;  // the character data directly inside, CDATA included, entities decoded
  std::vector<XmlElement> children;

  // The first child of that local name, or nullptr.
  const XmlElement* child(std::string_view local) const;
  // Every child of that local name, in document order.
  std::vector<const XmlElement*> childrenNamed(std::string_view local) const;
  // Follows a chain of first children ("A/B/C"); nullptr when a step is missing.
  const XmlElement* at(std::string_view path) const;
  // The trimmed text at a chain (empty when missing).
  std::string textAt(std::string_view path) const;
  // The attribute's value by local name; empty when missing.
  std::string attribute(std::string_view local) const;
  bool hasAttribute(std::string_view local) const;
};

struct XmlReadLimits {
  size_t maxBytes = 32u << 20;   // larger input is refused before parsing
  size_t maxDepth = 200;         // nesting of elements
  size_t maxElements = 2000000;  // elements of the whole document
};

// Parses a whole document. Failures are Status::Syntax (not well-formed, with the line),
// Status::NotSupported (DTD, unsupported encoding) or Status::InvalidArgument (over a limit).
base::Result<XmlElement> parseXml(std::string_view bytes, const XmlReadLimits& limits = {});

}  // namespace zentor::exports
