/*
 * Finds the default printer's name in a device value and marks the matching entries of a printer
 * list.
 */
#include "os/printers.h"

#include "base/strings.h"

namespace zentor::os {
// The text before the first comma is trimmed and uppercased: "Drucker 1,x,y" gives "DRUCKER 1".
std::string defaultPrinterName(std::string_view deviceValue) {
  const auto comma = deviceValue.find(',');
  if (comma != std::string_view::npos) deviceValue = deviceValue.substr(0, comma);
  return base::upperUtf8(base::trim(deviceValue, base::kBlankOrTab));
}

std::vector<PrinterEntry> buildPrinterList(const std::vector<RawPrinter>& raw, std::string_view defaultName) {
  std::vector<PrinterEntry> out;
  for (const auto& p : raw) {
    if (p.name.empty()) continue;
    PrinterEntry e{p.name, false, p.onlyLocalAttribute, p.driver, p.port};
    // The name is uppercased before comparing, so defaultName must already be in upper case; an
    // empty one marks no printer.
    e.isDefault = !defaultName.empty() && base::upperUtf8(p.name) == defaultName;
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<std::string> printerNames(const std::vector<PrinterEntry>& printers) {
  std::vector<std::string> out;
  out.reserve(printers.size());
  for (const auto& p : printers) out.push_back(p.name);
  return out;
}

}  // namespace zentor::os
