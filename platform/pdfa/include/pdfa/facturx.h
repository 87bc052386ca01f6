// The ZUGFeRD / Factur-X container: a printed invoice as PDF/A-3b carrying its structured data as
// the associated file "factur-x.xml", described in the XMP metadata so that receiving software
// finds and trusts it.
#pragma once

#include <ctime>
#include <string>

#include "base/status.h"

namespace zentor::pdfa {

inline constexpr const char* kFacturXFileName = "factur-x.xml";

struct FacturX {
  std::string xml;                       // the invoice in UN/CEFACT CII, embedded byte for byte
  std::string title;                     // UTF-8; the document's title in its properties
  std::string conformance = "EN 16931";  // the profile the XML follows
  std::time_t time = 0;                  // creation and modification time; 0 = now
};

// Reads the PDF at `pdfIn` (written as PDF/A-1b or later, so fonts are embedded and the colour
// output intent is there) and writes `pdfOut` as PDF/A-3b: the XML as embedded file (MIME type
// text/xml, relationship Alternative, size, checksum and dates in its parameters) named in the
// catalogue's /AF array and the embedded-files name tree, the document information replaced by
// one that agrees with the new XMP metadata (PDF/A part 3 conformance B, the Factur-X extension
// schema and its four properties). `pdfOut` appears whole or not at all; it may be `pdfIn`.
base::Status writeFacturX(const std::string& pdfIn, const FacturX& data, const std::string& pdfOut);

// The XMP packet written by writeFacturX (exposed for tests).
std::string facturXMetadata(const FacturX& data, const std::string& producer);

}  // namespace zentor::pdfa
