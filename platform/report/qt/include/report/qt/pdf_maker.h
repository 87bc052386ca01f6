// PDF bytes of a laid-out document, painted by Qt (see report/pdf_maker.h).
#pragma once

#include <string>

#include "report/pdf_maker.h"
#include "report/qt/qtrender.h"

namespace zentor::report::qt {

// REQUIRES: a QGuiApplication exists.
class QtPdfMaker : public PdfMaker {
 public:
  const TextMetrics& metrics() const override { return metrics_; }
  base::Result<std::string> pdf(const Document& doc, const std::string& title) override;
  base::Result<std::string> facturX(const Document& doc, const std::string& xml, const std::string& title) override;

 private:
  QtTextMetrics metrics_;
};

}  // namespace zentor::report::qt
