/*
 * Turns an existing PDF into a Factur-X PDF/A-3b with qpdf: it loads the input, embeds the invoice
 * XML as a file specification, lists that entry in the catalogue's /AF array, attaches an XMP
 * packet built by facturXMetadata, and replaces the document information with entries matching it.
 * One timestamp drives every date: the stream's dates, the XMP dates and the information dates.
 * The result is written to a temporary file beside the output and only then renamed over it. This
 * lets the output name the input file, which stays untouched until writing has finished.
 */
#include "pdfa/facturx.h"

#include <ctime>
#include <exception>
#include <filesystem>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

namespace zentor::pdfa {
namespace {

constexpr const char* kProducer = "zentor";
// The same URI names the fx properties and the extension schema that describes them; the two must
// match.
constexpr const char* kFxNamespace = "urn:factur-x:pdfa:CrossIndustryDocument:invoice:1p0#";

// A moment in UTC as `format` (strftime) writes it. The document information and the XMP name the
// same moment in their own notations; both in UTC, so that they agree as PDF/A asks.
std::string utcText(std::time_t t, const char* format) {
  std::tm tm{};
  // With t = 0, pdfDate gives "D:19700101000000+00'00'" and xmpDate gives
  // "1970-01-01T00:00:00+00:00".
  gmtime_r(&t, &tm);
  char buf[64];
  // strftime returns the count of bytes written, or 0 if they do not fit, which gives an empty
  // string; 64 bytes hold both formats.
  return std::string(buf, std::strftime(buf, sizeof buf, format, &tm));
}

std::string pdfDate(std::time_t t) { return utcText(t, "D:%Y%m%d%H%M%S+00'00'"); }
std::string xmpDate(std::time_t t) { return utcText(t, "%Y-%m-%dT%H:%M:%S+00:00"); }

// Escapes the characters that matter in element text and in double-quoted attributes, so a title
// or producer with "&" or "<" keeps the packet well-formed XML.
std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// One property of the extension schema: PDF/A accepts a property outside the predefined schemas
// only when the metadata describe it.
std::string schemaProperty(const char* name, const char* what) {
  return std::string("        <rdf:li rdf:parseType=\"Resource\">\n") + "          <pdfaProperty:name>" + name +
         "</pdfaProperty:name>\n" + "          <pdfaProperty:valueType>Text</pdfaProperty:valueType>\n" +
         "          <pdfaProperty:category>external</pdfaProperty:category>\n" +
         "          <pdfaProperty:description>" + what + "</pdfaProperty:description>\n" + "        </rdf:li>\n";
}

// A time of 0 cannot be stamped as such; it always means the current clock.
std::time_t when(const FacturX& data) { return data.time != 0 ? data.time : std::time(nullptr); }

}  // namespace

std::string facturXMetadata(const FacturX& data, const std::string& producer) {
  const std::string date = xmpDate(when(data));
  std::string x;
  x += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  x += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
  x += " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
  x += "  <rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n";
  x += "   <pdfaid:part>3</pdfaid:part>\n   <pdfaid:conformance>B</pdfaid:conformance>\n";
  x += "  </rdf:Description>\n";
  // The title is left out here exactly when writeFacturX leaves /Title out of the information, so
  // the two agree.
  if (!data.title.empty()) {
    x += "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n";
    x += "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + escaped(data.title) +
         "</rdf:li></rdf:Alt></dc:title>\n";
    x += "  </rdf:Description>\n";
  }
  x += "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
  // The producer fills both CreatorTool and Producer, matching the /Creator and /Producer entries
  // writeFacturX puts into the information.
  x += "   <xmp:CreatorTool>" + escaped(producer) + "</xmp:CreatorTool>\n";
  x += "   <xmp:CreateDate>" + date + "</xmp:CreateDate>\n";
  x += "   <xmp:ModifyDate>" + date + "</xmp:ModifyDate>\n";
  x += "   <xmp:MetadataDate>" + date + "</xmp:MetadataDate>\n";
  x += "  </rdf:Description>\n";
  x += "  <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n";
  x += "   <pdf:Producer>" + escaped(producer) + "</pdf:Producer>\n";
  x += "  </rdf:Description>\n";
  x += "  <rdf:Description rdf:about=\"\" xmlns:fx=\"" + std::string(kFxNamespace) + "\">\n";
  x += "   <fx:DocumentType>INVOICE</fx:DocumentType>\n";
  x += "   <fx:DocumentFileName>" + std::string(kFacturXFileName) + "</fx:DocumentFileName>\n";
  x += "   <fx:Version>1.0</fx:Version>\n";
  x += "   <fx:ConformanceLevel>" + escaped(data.conformance) + "</fx:ConformanceLevel>\n";
  x += "  </rdf:Description>\n";
  x += "  <rdf:Description rdf:about=\"\"\n";
  x += "    xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\"\n";
  x += "    xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\"\n";
  x += "    xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n";
  x += "   <pdfaExtension:schemas>\n    <rdf:Bag>\n     <rdf:li rdf:parseType=\"Resource\">\n";
  x += "      <pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>\n";
  x += "      <pdfaSchema:namespaceURI>" + std::string(kFxNamespace) + "</pdfaSchema:namespaceURI>\n";
  x += "      <pdfaSchema:prefix>fx</pdfaSchema:prefix>\n";
  x += "      <pdfaSchema:property>\n       <rdf:Seq>\n";
  // One description for each of the four fx properties written above; adding an fx property needs
  // a matching entry here.
  x += schemaProperty("DocumentFileName", "file name of the embedded invoice data");
  x += schemaProperty("DocumentType", "kind of the embedded document");
  x += schemaProperty("Version", "version of the invoice data's schema");
  x += schemaProperty("ConformanceLevel", "profile the invoice data follow");
  x += "       </rdf:Seq>\n      </pdfaSchema:property>\n";
  x += "     </rdf:li>\n    </rdf:Bag>\n   </pdfaExtension:schemas>\n";
  x += "  </rdf:Description>\n";
  x += " </rdf:RDF>\n</x:xmpmeta>\n";
  x += "<?xpacket end=\"w\"?>";
  return x;
}

base::Status writeFacturX(const std::string& pdfIn, const FacturX& data, const std::string& pdfOut) {
  // Empty XML is refused before any file is read or written.
  if (data.xml.empty()) return base::Status::InvalidArgument("no invoice data to embed");
  const std::time_t t = when(data);
  // The copy carries the resolved time, so facturXMetadata uses the same moment as the stream and
  // information dates even when data.time is 0 and the clock moves on between calls.
  FacturX stamped = data;
  stamped.time = t;
  // The temporary file sits in the output's directory, so the final rename stays within one
  // directory.
  const std::string tmp = pdfOut + ".tmp";
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);  // a damaged input fails below; nothing goes to the console
    pdf.processFile(pdfIn.c_str());

    auto stream = QPDFEFStreamObjectHelper::createEFStream(pdf, data.xml);
    stream.setSubtype("text/xml").setCreationDate(pdfDate(t)).setModDate(pdfDate(t));
    auto entry = QPDFFileSpecObjectHelper::createFileSpec(pdf, kFacturXFileName, stream);
    entry.setDescription("Factur-X/ZUGFeRD invoice data");
    QPDFObjectHandle entryObj = entry.getObjectHandle();
    entryObj.replaceKey("/AFRelationship", QPDFObjectHandle::newName("/Alternative"));
    // Stored under the fixed name, so an existing factur-x.xml entry is replaced rather than
    // duplicated; other embedded files remain.
    QPDFEmbeddedFileDocumentHelper(pdf).replaceEmbeddedFile(kFacturXFileName, entry);

    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle af = QPDFObjectHandle::newArray();
    af.appendItem(entryObj);
    // A new array replaces any earlier /AF, so the invoice entry is the only associated file the
    // catalogue lists.
    root.replaceKey("/AF", af);

    // The packet becomes the catalogue's metadata stream, typed /Metadata with subtype /XML.
    QPDFObjectHandle meta = pdf.newStream(facturXMetadata(stamped, kProducer));
    meta.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    meta.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    root.replaceKey("/Metadata", meta);

    // Every entry of the information must say what the metadata say; a fresh dictionary leaves no
    // entry of the renderer's behind that the metadata would not repeat.
    QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
    if (!data.title.empty()) info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(data.title));
    info.replaceKey("/Creator", QPDFObjectHandle::newUnicodeString(kProducer));
    info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString(kProducer));
    info.replaceKey("/CreationDate", QPDFObjectHandle::newString(pdfDate(t)));
    info.replaceKey("/ModDate", QPDFObjectHandle::newString(pdfDate(t)));
    // The fresh dictionary is made indirect and replaces whatever /Info the input's trailer held.
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));

    QPDFWriter writer(pdf, tmp.c_str());
    writer.setMinimumPDFVersion("1.7");  // PDF/A-3 rests on PDF 1.7
    // Objects are written one by one, not packed into compressed object streams.
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.write();
  } catch (const std::exception& e) {
    // The non-throwing overload keeps a failed removal from escaping the handler; the error names
    // the output path and qpdf's message.
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    return base::Status::IoError("PDF " + pdfOut + ": " + e.what());
  }
  std::error_code ec;
  // Only after a complete write does the temporary file replace pdfOut; if the rename fails the
  // temporary is removed and pdfOut keeps its previous content.
  std::filesystem::rename(tmp, pdfOut, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return base::Status::IoError("PDF " + pdfOut + " cannot be written");
  }
  return base::Status::OK();
}

}  // namespace zentor::pdfa
