/*
 * Produces e-invoice XML for orders. writeEInvoice builds a logic::EInvoice from one order, runs
 * the preflight check, renders the XML in the chosen format through einvoiceXml and, when a path
 * is given, saves it as UTF-8. writeEInvoiceRange collects the numbered invoices and credit notes
 * of an order range from the order table and hands them to writeEInvoiceOrders.
 * writeEInvoiceOrders picks each order's format, from the options or from the buyer's preference,
 * and writes one file per error-free non-ZUGFeRD document into a directory it creates on first
 * use. The first failing order ends the whole run with its status.
 */
#include "exports/einvoice.h"

#include <filesystem>
#include <system_error>

#include "data/tables.h"
#include "dbf/expr.h"
#include "einvoice_common.h"
#include "exports/text_file.h"
#include "exports/xml_writer.h"

namespace zentor::exports {
namespace {

// Like every XML file we write (XmlWriter::save): UTF-8, CR LF, whole or not at all.
base::Status saveXml(const std::string& path, const std::string& xml) {
  TextFileWriter file(path, {Encoding::kUtf8, Unmappable::kRefuse});
  file.text(xml);
  return file.commit();
}

// An empty directory stays empty, so the path becomes the bare file name and is resolved against
// the working directory.
std::string withSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// The numbered invoices and credit notes of the range, in order number order.
base::Result<std::vector<uint32_t>> documentsOf(const logic::Context& ctx, uint32_t from, uint32_t to) {
  std::vector<uint32_t> orders;
  data::DBAKO ako(ctx.env, true, true);
  if (!ako.ok()) return ako.status();
  if (auto s = ako->selectTag("AUFTRAG"); !s.ok()) return s;
  // From the seek position, the loop walks the AUFTRAG tag in order and stops at the first order
  // above to. The order number is given in the 8-wide dBase string form the tag is keyed on.
  if (auto s = ako->seek(dbf::dbaseStr(from, 8), true); !s.ok()) return s;
  while (!ako->eof()) {
    const auto auftrag = static_cast<uint32_t>(ako->getNumber("AUFTRAG"));
    if (auftrag > to) break;
    const std::string typ = ako->getString("TYP");
    // Only invoices (R) and credit notes (G) with a TYPNR above zero are taken, which leaves out
    // documents that were never numbered.
    if ((typ == "R" || typ == "G") && ako->getNumber("TYPNR") > 0) orders.push_back(auftrag);
    if (auto s = ako->skip(1); !s.ok()) return s;
  }
  // Nothing was written, so an error on close cannot lose data.
  ako.close().ignoreError();  // only read
  return orders;
}

}  // namespace

// XRechnung CII and ZUGFeRD share one CII writer, told apart by the flag. The trailing return
// covers a value outside the enum.
base::Result<std::string> einvoiceXml(const logic::EInvoice& invoice, logic::EInvoiceFormat format) {
  switch (format) {
    case logic::EInvoiceFormat::kXRechnungCii:
      return detail::ciiXml(invoice, true);
    case logic::EInvoiceFormat::kZugferd:
      return detail::ciiXml(invoice, false);
    case logic::EInvoiceFormat::kXRechnungUbl:
      return detail::ublXml(invoice);
    case logic::EInvoiceFormat::kEbInterface:
      return detail::ebInterfaceXml(invoice);
  }
  return base::Status::InvalidArgument("unknown e-invoice format");
}

// Number, type and credit-note flag are filled in before the preflight, so a result that carries
// only problems still tells the caller which document it was. Problems come back as a successful
// result with empty xml, not as an error.
base::Result<EInvoiceResult> writeEInvoice(const logic::Context& ctx, const EInvoiceOptions& options) {
  auto built = logic::buildEInvoice(ctx, options.order, options.sellerName);
  if (!built.ok()) return built.status();
  const logic::EInvoice& inv = built.value();
  EInvoiceResult r;
  r.number = inv.number;
  r.typ = inv.typ;
  r.creditNote = inv.creditNote;
  r.problems = logic::preflightEInvoice(inv, options.format);
  if (!r.problems.empty()) return r;
  auto xml = einvoiceXml(inv, options.format);
  if (!xml.ok()) return xml.status();
  r.xml = std::move(xml).value();
  // With no path, or for ZUGFeRD, only the XML is returned and r.path stays empty.
  if (options.path.empty() || options.format == logic::EInvoiceFormat::kZugferd) return r;
  if (auto s = saveXml(options.path, r.xml); !s.ok()) return s;
  r.path = options.path;
  return r;
}

base::Result<std::vector<EInvoiceRangeItem>> writeEInvoiceRange(const logic::Context& ctx,
                                                                const EInvoiceRangeOptions& options) {
  auto orders = documentsOf(ctx, options.fromOrder, options.toOrder);
  if (!orders.ok()) return orders.status();
  return writeEInvoiceOrders(ctx, orders.value(), options);
}

base::Result<std::vector<EInvoiceRangeItem>> writeEInvoiceOrders(const logic::Context& ctx,
                                                                 const std::vector<uint32_t>& orders,
                                                                 const EInvoiceRangeOptions& options) {
  std::vector<EInvoiceRangeItem> items;
  bool directoryMade = false;
  for (uint32_t order : orders) {
    EInvoiceRangeItem item;
    item.order = order;
    // Without a fixed format, the invoice is built once here just to read the buyer's preference,
    // with XRechnung CII when there is none. writeEInvoice then builds it a second time.
    if (options.format) {
      item.format = *options.format;
    } else {
      auto built = logic::buildEInvoice(ctx, order, options.sellerName);
      if (!built.ok()) return built.status();
      item.format = built.value().buyer.einvoice.preferred.value_or(logic::EInvoiceFormat::kXRechnungCii);
    }
    // The path is left empty so writeEInvoice saves nothing. The file is saved below, under the
    // directory and a name from fileNameFor.
    EInvoiceOptions one{order, item.format, options.sellerName, {}};
    auto r = writeEInvoice(ctx, one);
    if (!r.ok()) return r.status();
    item.result = std::move(r).value();
    // Documents with problems, and ZUGFeRD ones, still get an item, but no file and no path.
    if (item.result.problems.empty() && item.format != logic::EInvoiceFormat::kZugferd) {
      // The folder is made with the first file that goes into it, as the ZUGFeRD PDFs make theirs.
      if (!directoryMade) {
        std::error_code ec;
        // The name is UTF-8; taken as a narrow string, Windows would read it in its ANSI code page.
        std::filesystem::create_directories(
            std::filesystem::path(std::u8string(options.directory.begin(), options.directory.end())), ec);
        // On this error, or on any later one, the items gathered so far are dropped, while files
        // already saved stay on disk.
        if (ec) return base::Status::IoError("cannot create the directory " + options.directory + ": " + ec.message());
        directoryMade = true;
      }
      const std::string path =
          withSlash(options.directory) + fileNameFor(item.result.typ, item.result.number, item.format);
      if (auto s = saveXml(path, item.result.xml); !s.ok()) return s;
      item.result.path = path;
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Uses the same filter as documentsOf: invoices and credit notes with a number other than zero,
// returned as their order numbers in run order.
std::vector<uint32_t> einvoiceOrdersOf(const std::vector<logic::BatchDocument>& run) {
  std::vector<uint32_t> orders;
  for (const logic::BatchDocument& d : run)
    if ((d.typ == "R" || d.typ == "G") && d.number != 0) orders.push_back(d.auftrag);
  return orders;
}

// For example, typ "R", number 1042 and a UBL format give "Rechnung_1042.xml". Any typ other than
// "G" is named as an invoice.
std::string fileNameFor(const std::string& typ, uint32_t number, logic::EInvoiceFormat format) {
  return std::string(typ == "G" ? "Gutschrift_" : "Rechnung_") + std::to_string(number) +
         (format == logic::EInvoiceFormat::kZugferd ? ".pdf" : ".xml");
}

}  // namespace zentor::exports
