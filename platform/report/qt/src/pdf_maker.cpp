#include "report/qt/pdf_maker.h"

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

namespace zentor::report::qt {

namespace {

// The writers make files (atomically, beside their target); the bytes are read back from a
// scratch folder that goes with this call.
template <typename Write>
base::Result<std::string> viaFile(Write write) {
  QTemporaryDir dir;
  if (!dir.isValid()) return base::Status::IoError("no scratch folder for the PDF");
  const std::string path = dir.filePath(QStringLiteral("document.pdf")).toStdString();
  if (dbf::Status s = write(path); !s.ok()) return s;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) return base::Status::IoError("cannot read back " + path);
  return bytes.str();
}

}  // namespace

base::Result<std::string> QtPdfMaker::pdf(const Document& doc, const std::string& title) {
  return viaFile([&](const std::string& path) { return writePdf(doc, path, title); });
}

base::Result<std::string> QtPdfMaker::facturX(const Document& doc, const std::string& xml, const std::string& title) {
  return viaFile([&](const std::string& path) { return writeFacturXPdf(doc, xml, path, title); });
}

}  // namespace zentor::report::qt
