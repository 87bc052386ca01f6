/*
 * Keeps a log of outgoing mails in the AKOMAIL table. startMailLog appends a record marked as
 * under way and returns its record number. finishMailLog later uses that number to lock the record
 * and set its final status and error text. readMailLog lists the entries of one order, or of the
 * whole log, and lastSent picks the latest sent entry from that list. Status is stored as a
 * one-letter code, and any stored code other than "V" or "F" reads back as under way.
 */
#include "logic/mail_log.h"

#include <chrono>
#include <ctime>

#include "base/format.h"
#include "base/strings.h"
#include "data/functions.h"
#include "data/tables.h"
#include "dbf/expr.h"

namespace zentor::logic {

namespace {

// kUnderWay is written as "?", which statusOf reads back as kUnderWay, so all three states survive
// a write and a read.
const char* statusCode(MailStatus s) {
  switch (s) {
    case MailStatus::kSent:
      return "V";
    case MailStatus::kFailed:
      return "F";
    case MailStatus::kUnderWay:
      break;
  }
  return "?";
}

MailStatus statusOf(const std::string& code) {
  if (code == "V") return MailStatus::kSent;
  if (code == "F") return MailStatus::kFailed;
  return MailStatus::kUnderWay;
}

// Local wall-clock time as HH:MM:SS, eight characters, using the thread-safe conversion each
// platform offers.
std::string clockNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
#if defined(_WIN32)
  localtime_s(&t, &now);
#else
  localtime_r(&now, &t);
#endif
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &t);
  return buf;
}

// Fits a text into a field of `width` bytes without cutting a UTF-8 character in two.
std::string fit(const std::string& s, size_t width) {
  if (s.size() <= width) return s;
  // Steps back over UTF-8 continuation bytes (10xxxxxx). Example: "abé" is the bytes a, b, C3, A9;
  // at width 3, s[3] is A9, so end drops to 2 and "ab" is returned.
  size_t end = width;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

// Retries for up to five seconds and lets pendingEvents run while waiting. A table error reported
// in `why` is returned in preference to a plain Locked status.
base::Status lockRecord(const Context& ctx, data::DBAKOMAIL& t) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  dbf::Status why;
  if (data::WAIT4LOCK(
          t, ctx.pendingEvents, [until] { return std::chrono::steady_clock::now() > until; }, &why))
    return base::Status::OK();
  return !why.ok() ? why : base::Status::Locked("AKOMAIL: record is locked");
}

// Reads the current record; padded character fields are trimmed and numeric fields are cast to
// uint32_t.
MailLogEntry entryOf(const dbf::Table& t) {
  MailLogEntry e;
  e.recno = t.recno();
  e.auftrag = static_cast<uint32_t>(t.getNumber("AUFTRAG"));
  e.typ = std::string(base::trim(t.getString("TYP")));
  e.number = static_cast<uint32_t>(t.getNumber("TYPNR"));
  e.recipients = std::string(base::trim(t.getString("AN")));
  e.date = t.getDate("DATUM");
  e.time = std::string(base::trim(t.getString("ZEIT")));
  e.messageId = std::string(base::trim(t.getString("MSGID")));
  e.status = statusOf(std::string(base::trim(t.getString("STATUS"))));
  e.error = std::string(base::trim(t.getString("FEHLER")));
  return e;
}

}  // namespace

// The record starts as under way with an empty error, so a send that never reaches finishMailLog
// stays shown as not finished. Recipients are cut to 254 bytes and the message id to 120. Date and
// time come from ctx.today() and the local clock.
base::Result<uint32_t> startMailLog(const Context& ctx, const MailLogEntry& entry) {
  data::DBAKOMAIL t(ctx.env);
  if (!t.ok()) return t.status();
  if (!t.APPENDRECYCLE()) return base::Status::IoError("cannot append to AKOMAIL.DBF");
  base::Status s = t->put("AUFTRAG", dbf::Value(entry.auftrag));
  if (s.ok()) s = t->put("TYP", dbf::Value(entry.typ));
  if (s.ok()) s = t->put("TYPNR", dbf::Value(entry.number));
  if (s.ok()) s = t->put("AN", dbf::Value(fit(entry.recipients, 254)));
  if (s.ok()) s = t->put("DATUM", dbf::Value(ctx.today()));
  if (s.ok()) s = t->put("ZEIT", dbf::Value(clockNow()));
  if (s.ok()) s = t->put("MSGID", dbf::Value(fit(entry.messageId, 120)));
  if (s.ok()) s = t->put("STATUS", dbf::Value(std::string(statusCode(MailStatus::kUnderWay))));
  if (s.ok()) s = t->put("FEHLER", dbf::Value(std::string()));
  if (s.ok()) s = t->commit();
  // The record number is taken before unlocking and closing. A failed put or commit is reported in
  // preference to a failed close.
  const uint32_t recno = t->recno();
  t->unlock().ignoreError();  // written, or the error is on its way
  const base::Status closed = t.close();
  if (!s.ok()) return s;
  if (!closed.ok()) return closed;
  return recno;
}

base::Status finishMailLog(const Context& ctx, uint32_t recno, MailStatus status, const std::string& error) {
  data::DBAKOMAIL t(ctx.env);
  if (!t.ok()) return t.status();
  base::Status s = t->go(recno);
  if (s.ok()) s = lockRecord(ctx, t);
  if (s.ok()) s = t->skip(0);  // the record as the lock found it
  if (s.ok()) s = t->put("STATUS", dbf::Value(std::string(statusCode(status))));
  // The error text is cut to 200 bytes without splitting a character.
  if (s.ok()) s = t->put("FEHLER", dbf::Value(fit(error, 200)));
  if (s.ok()) s = t->commit();
  t->unlock().ignoreError();
  const base::Status closed = t.close();
  // A write failure outranks a close failure.
  return s.ok() ? closed : s;
}

base::Result<std::vector<MailLogEntry>> readMailLog(const Context& ctx, uint32_t auftrag) {
  data::DBAKOMAIL t(ctx.env, true, true);
  if (!t.ok()) return t.status();
  auto out = readMailLog(t.table(), auftrag);
  t.close().ignoreError();  // only read
  return out;
}

base::Result<std::vector<MailLogEntry>> readMailLog(dbf::Table& akomail, uint32_t auftrag) {
  std::vector<MailLogEntry> out;
  base::Status s;
  // An auftrag of 0 selects every entry.
  if (auftrag == 0) {
    // The whole log in the order of sending; the tag goes back for a caller keeping the table.
    const std::string tag = akomail.currentTag();
    s = akomail.selectTag("");
    if (s.ok())
      s = akomail.eval([&](dbf::Table& r) {
        if (!r.deleted()) out.push_back(entryOf(r));
        return true;
      });
    // A failure to restore the tag is reported only when the read itself succeeded.
    if (base::Status back = akomail.selectTag(tag); s.ok()) s = back;
  } else {
    // The loop after the seek stops at the first record with another AUFTRAG, so the table's
    // active index must order by AUFTRAG. When the seek finds nothing, the list stays empty.
    const std::string key = dbf::dbaseStr(auftrag, 8);
    s = akomail.seek(key, false);
    const bool any = s.ok() && akomail.found();
    while (s.ok() && any && !akomail.eof() && akomail.getNumber("AUFTRAG") == auftrag) {
      if (!akomail.deleted()) out.push_back(entryOf(akomail));
      s = akomail.skip(1);
    }
  }
  if (!s.ok()) return s;
  return out;
}

namespace {

// Returns the last sent entry in list order, or nullopt when none was sent.
std::optional<MailLogEntry> lastSentOf(const std::vector<MailLogEntry>& all) {
  std::optional<MailLogEntry> last;
  for (const MailLogEntry& e : all)
    if (e.status == MailStatus::kSent) last = e;
  return last;
}

}  // namespace

base::Result<std::optional<MailLogEntry>> lastSent(const Context& ctx, uint32_t auftrag) {
  auto all = readMailLog(ctx, auftrag);
  if (!all.ok()) return all.status();
  return lastSentOf(all.value());
}

// Same as above, but on a table the caller keeps open.
base::Result<std::optional<MailLogEntry>> lastSent(dbf::Table& akomail, uint32_t auftrag) {
  auto all = readMailLog(akomail, auftrag);
  if (!all.ok()) return all.status();
  return lastSentOf(all.value());
}

std::string mailStatusName(MailStatus status) {
  switch (status) {
    case MailStatus::kSent:
      return "gesendet";
    case MailStatus::kFailed:
      return "fehlgeschlagen";
    case MailStatus::kUnderWay:
      break;
  }
  return "nicht abgeschlossen";
}

std::string sentNote(const MailLogEntry& e) {
  std::string when = base::formatDate(e.date);
  // A time of "14:05:33" gives " um 14:05". A time shorter than five characters is left out.
  if (e.time.size() >= 5) when += " um " + e.time.substr(0, 5);
  return "Versendet am " + when + " an " + e.recipients;
}

}  // namespace zentor::logic
