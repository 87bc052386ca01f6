// What turns a laid-out document into PDF bytes. The painting is the Qt renderer's
// (report::qt::QtPdfMaker); code below it (the mail of a document) names only this interface, and
// its tests hand in a maker of their own.
#pragma once

#include <string>

#include "base/status.h"
#include "report/document.h"
#include "report/textmetrics.h"

namespace zentor::report {

class PdfMaker {
 public:
  virtual ~PdfMaker() = default;
  // The metrics the document must be laid out with for this maker's painting.
  virtual const TextMetrics& metrics() const = 0;
  // The document as a PDF file's bytes.
  virtual base::Result<std::string> pdf(const Document& doc, const std::string& title) = 0;
  // The document as ZUGFeRD / Factur-X PDF/A-3 with `xml` embedded; NotSupported where the build
  // cannot make one.
  virtual base::Result<std::string> facturX(const Document& doc, const std::string& xml, const std::string& title) = 0;
};

}  // namespace zentor::report
