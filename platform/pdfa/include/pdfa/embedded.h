// The files embedded in a PDF (the XML of a received ZUGFeRD / Factur-X invoice and whatever the
// sender attached), read from memory. The PDF comes from outside: a damaged one gives a failed
// status, never an exception.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace zentor::pdfa {

struct EmbeddedFile {
  std::string name;         // the file name the PDF gives (UTF-8)
  std::string description;  // may be empty
  std::string mimeType;     // the stream's subtype, such as "text/xml"; may be empty
  std::string content;      // the decoded bytes
};

// Every file of the embedded-files name tree, in the tree's order. A file larger than
// `maxFileBytes` once decoded is refused (Status::InvalidArgument).
base::Result<std::vector<EmbeddedFile>> embeddedFiles(std::string_view pdf, size_t maxFileBytes = 32u << 20);

}  // namespace zentor::pdfa
