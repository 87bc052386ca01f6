/*
 * Keeps the book of received invoices: it reads the book's records and archives an invoice file
 * into the data directory's incoming folder. listReceivedInvoices returns every undeleted record,
 * newest invoice date first. archiveReceivedInvoice first checks that list by supplier and number,
 * then copies the file under a free or identical name, and only then appends a record. A run cut
 * off after the copy finds that copy again by its bytes on the next call.
 */
#include "logic/received_invoices.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/strings.h"
#include "data/tables.h"
#include "os/files.h"

namespace zentor::logic {
namespace {

namespace fs = std::filesystem;

// Path and UTF-8 string convert byte for byte in both directions through u8string.
std::string utf8Of(const fs::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}
fs::path pathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

base::Result<std::string> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that cannot be opened is reported as NotFound, a failed read as IoError.
  if (!in) return base::Status::NotFound("Die Datei " + utf8Of(p) + " kann nicht gelesen werden.");
  std::stringstream s;
  s << in.rdbuf();
  if (in.bad()) return base::Status::IoError("Die Datei " + utf8Of(p) + " kann nicht gelesen werden.");
  return s.str();
}

std::string trimmed(const std::string& s) { return std::string(base::trim(s)); }

// Fits UTF-8 text into a field of `width` bytes without cutting a character.
std::string fit(std::string s, size_t width) {
  if (s.size() <= width) return s;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands before a lead byte;
  // "abcä" (5 bytes) at width 4 sees s[4] as a continuation byte and keeps "abc".
  size_t n = width;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s;
}

}  // namespace

std::string incomingFolder(const Context& ctx) { return ctx.env.dataDir + kIncomingFolder + "/"; }

base::Result<std::vector<ReceivedInvoiceEntry>> listReceivedInvoices(const Context& ctx) {
  data::DBERECHEIN t(ctx.env, true, true);
  if (!t.ok()) return t.status();
  std::vector<ReceivedInvoiceEntry> out;
  if (base::Status s = t->goTop(); !s.ok()) return s;
  while (!t->eof()) {
    if (!t->deleted()) {
      ReceivedInvoiceEntry e;
      e.supplier = trimmed(t->getString("LIEFERANT"));
      e.number = trimmed(t->getString("RENR"));
      e.date = t->getDate("REDATUM");
      // The amount is stored in cents, rounded to the nearest one: 19.99 becomes 1999.
      e.grossCents = std::llround(t->getNumber("BRUTTO") * 100);
      e.currency = trimmed(t->getString("WAEHRUNG"));
      e.due = t->getDate("FAELLIG");
      e.file = trimmed(t->getString("DATEI"));
      e.filed = t->getDate("ERFASST");
      out.push_back(std::move(e));
    }
    if (base::Status s = t->skip(1); !s.ok()) return s;
  }
  t.close().ignoreError();  // only read
  // The stable sort keeps the book's record order among invoices of the same date.
  std::stable_sort(out.begin(), out.end(), [](const ReceivedInvoiceEntry& a, const ReceivedInvoiceEntry& b) {
    return a.date.julian() > b.date.julian();
  });
  return out;
}

base::Result<ArchiveOutcome> archiveReceivedInvoice(const Context& ctx, const std::string& originalPath,
                                                    ReceivedInvoiceEntry entry) {
  entry.supplier = fit(trimmed(entry.supplier), 60);
  entry.number = fit(trimmed(entry.number), 35);
  // The book first: an invoice it holds already is neither copied nor listed twice.
  auto book = listReceivedInvoices(ctx);
  if (!book.ok()) return book.status();
  for (const ReceivedInvoiceEntry& e : book.value()) {
    // An empty number never counts as a match, so invoices without a number go on to the file
    // check.
    if (e.supplier == entry.supplier && e.number == entry.number && !entry.number.empty())
      return ArchiveOutcome{e.file, true};
  }
  auto bytes = slurp(pathOf(originalPath));
  if (!bytes.ok()) return bytes.status();

  const fs::path folder = pathOf(incomingFolder(ctx));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return base::Status::IoError("Der Ordner " + utf8Of(folder) + " kann nicht angelegt werden.");
  // Its own name; a file of that name with the same bytes is the copy an interrupted run made.
  const fs::path wanted = pathOf(originalPath).filename();
  fs::path target = folder / wanted;
  // The first free name wins, or one whose file holds the same bytes; otherwise "x.pdf" is tried
  // as "x (2).pdf", "x (3).pdf" and so on.
  for (int n = 2;; ++n) {
    if (!fs::exists(target, ec)) break;
    auto there = slurp(target);
    if (there.ok() && there.value() == bytes.value()) break;
    target = folder / pathOf(utf8Of(wanted.stem()) + " (" + std::to_string(n) + ")" + utf8Of(wanted.extension()));
  }
  entry.file = fit(utf8Of(target.filename()), 100);
  // An identical copy that is already there is used as it stands, not written again.
  if (!fs::exists(target, ec)) {
    if (base::Status s = os::replaceFileAtomically(utf8Of(target), bytes.value()); !s.ok()) return s;
  }
  // A copy the book already lists under this file name returns that entry as a duplicate, without
  // a second record.
  for (const ReceivedInvoiceEntry& e : book.value())
    if (e.file == entry.file) return ArchiveOutcome{e.file, true};

  data::DBERECHEIN t(ctx.env);
  if (!t.ok()) return t.status();
  if (!t.APPENDRECYCLE()) return base::Status::IoError("Das Eingangsbuch (ERECHEIN.DBF) kann nicht erweitert werden.");
  base::Status s = t->put("LIEFERANT", dbf::Value(entry.supplier));
  if (s.ok()) s = t->put("RENR", dbf::Value(entry.number));
  if (s.ok()) s = t->put("REDATUM", dbf::Value(entry.date));
  if (s.ok()) s = t->put("BRUTTO", dbf::Value(static_cast<double>(entry.grossCents) / 100.0));
  if (s.ok()) s = t->put("WAEHRUNG", dbf::Value(fit(entry.currency, 3)));
  if (s.ok()) s = t->put("FAELLIG", dbf::Value(entry.due));
  if (s.ok()) s = t->put("DATEI", dbf::Value(entry.file));
  // Without a filed date the record takes today's date.
  if (s.ok()) s = t->put("ERFASST", dbf::Value(entry.filed.empty() ? ctx.today() : entry.filed));
  if (s.ok()) s = t->commit();
  t->unlock().ignoreError();  // the record is written or the error is on its way
  // The table is closed even after a failed put; the write error then takes precedence over the
  // close error.
  const base::Status closed = t.close();
  if (!s.ok()) return s;
  if (!closed.ok()) return closed;
  return ArchiveOutcome{entry.file, false};
}

}  // namespace zentor::logic
