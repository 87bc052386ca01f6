/*
 * Parses the PDF bytes with qpdf and walks its embedded-files name tree, turning each file
 * specification that holds a real stream into an EmbeddedFile with decoded content. Every
 * exception qpdf throws, including those from damaged input, is caught and becomes a Corruption
 * status.
 */
#include "pdfa/embedded.h"

#include <exception>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>

namespace zentor::pdfa {

base::Result<std::vector<EmbeddedFile>> embeddedFiles(std::string_view pdfBytes, size_t maxFileBytes) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // Recovery lets a damaged cross-reference table still be read instead of failing at once.
    pdf.setAttemptRecovery(true);
    pdf.processMemoryFile("received.pdf", pdfBytes.data(), pdfBytes.size());
    std::vector<EmbeddedFile> out;
    QPDFEmbeddedFileDocumentHelper helper(pdf);
    if (!helper.hasEmbeddedFiles()) return out;
    for (const auto& [key, entry] : helper.getEmbeddedFiles()) {
      EmbeddedFile f;
      f.name = entry->getFilename();
      // A specification without a file name falls back to its key in the name tree.
      if (f.name.empty()) f.name = key;
      f.description = entry->getDescription();
      QPDFObjectHandle stream = entry->getEmbeddedFileStream();
      // An entry without an embedded stream is skipped silently rather than failing the call.
      if (!stream.isStream()) continue;
      QPDFEFStreamObjectHelper ef(stream);
      f.mimeType = ef.getSubtype();
      // The size the stream's parameters declare is checked before any decoding; the decoded size
      // is checked again below, since the declared one need not match the data. One oversized file
      // fails the whole call.
      if (ef.getSize() > maxFileBytes)
        return base::Status::InvalidArgument("eingebettete Datei " + f.name + " ist zu groß");
      std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_all);
      if (data->getSize() > maxFileBytes)
        return base::Status::InvalidArgument("eingebettete Datei " + f.name + " ist zu groß");
      f.content.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
      out.push_back(std::move(f));
    }
    return out;
  } catch (const std::exception& e) {
    return base::Status::Corruption(e.what());
  } catch (...) {
    return base::Status::Corruption("unbekannter Fehler");
  }
}

}  // namespace zentor::pdfa
