// Painting a whole document on a printer, for the output's direct print and the preview's.
#pragma once

#include <QPrinter>

#include "report/document.h"
#include "report/rpreport.h"

namespace zentor::report::qt {

// Paper of the document's size, no margins (our coordinates start at the paper's corner), the
// title (or report name) as the job's name.
void preparePrinter(QPrinter& printer, const Document& doc, const OutputTexts& texts);
// Every page; false when the printer refused a page or the job.
bool paintAll(QPrinter& printer, const Document& doc);

}  // namespace zentor::report::qt
