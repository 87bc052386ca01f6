/*
 * Turns a MailMessage into one CRLF-delimited message text, with helpers for the parts it needs:
 * address checking and parsing, header folding, encoded words, quoted-printable, base64 and RFC
 * 2231 file names. buildMessage first checks every address, the subject, the message id and the
 * attachments, and only then writes any headers. Without attachments the result is a single
 * quoted-printable text/plain body. With attachments it is a multipart/mixed body whose boundary
 * comes from a hash of the message id. envelopeRecipients supplies the SMTP recipient list, which
 * is the only place Bcc addresses appear.
 */
#include "exports/mail_message.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <random>

#include "base/strings.h"

namespace zentor::exports {

namespace {

constexpr std::string_view kCrLf = "\r\n";

bool printableAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// The length of the UTF-8 sequence that starts with `c` (1 for a stray byte).
size_t sequenceLength(unsigned char c) {
  if (c >= 0xF0) return 4;
  if (c >= 0xE0) return 3;
  if (c >= 0xC0) return 2;
  return 1;
}

// Two upper-case hex digits, high nibble first; for example 0xC3 gives "C3".
std::string hex2(unsigned char c) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return {digits[c >> 4], digits[c & 15]};
}

// A display name as a header holds it: bare when it is a plain phrase, quoted when it holds a
// special character, encoded words when it is not ASCII.
std::string displayName(std::string_view name) {
  // The non-ASCII test comes first, so a name holding both umlauts and specials becomes encoded
  // words and is never quoted.
  if (!printableAscii(name)) return encodeHeaderWord(name);
  if (name.find_first_of("()<>[]:;@\\,.\"") == std::string_view::npos) return std::string(name);
  std::string q = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') q.push_back('\\');
    q.push_back(c);
  }
  return q + "\"";
}

// A bare address when there is no name, otherwise "name <address>" with the name made safe by
// displayName.
std::string mailbox(const MailAddress& a) {
  if (a.name.empty()) return a.address;
  return displayName(a.name) + " <" + a.address + ">";
}

// "Name: value" folded before a word that would take the line past 78 characters.
std::string header(std::string_view name, const std::vector<std::string>& words, std::string_view separator) {
  std::string out = std::string(name) + ":";
  size_t lineStart = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string piece = words[i] + (i + 1 < words.size() ? std::string(separator) : std::string());
    // The count includes the space that goes before the piece. A fold puts CRLF in front of that
    // space, so the space opens the continuation line. The first word never folds, so one overlong
    // word stays on the header line.
    if (i > 0 && out.size() - lineStart + 1 + piece.size() > 78) {
      out += kCrLf;
      lineStart = out.size();
    }
    out += ' ';
    out += piece;
  }
  return out + std::string(kCrLf);
}

std::string addressHeader(std::string_view name, const std::vector<MailAddress>& list) {
  std::vector<std::string> words;
  for (const MailAddress& a : list) words.push_back(mailbox(a));
  // Every address except the last carries its comma inside its word, so folds fall after commas
  // and never between an address and its comma.
  return header(name, words, ",");
}

std::string subjectHeader(std::string_view subject) {
  if (printableAscii(subject)) {
    std::vector<std::string> words(1);
    for (char c : subject) {
      // Only a space after a non-empty word starts a new one, so leading spaces and runs of spaces
      // produce no empty words and collapse to single spaces.
      if (c == ' ' && !words.back().empty()) words.emplace_back();
      if (c != ' ') words.back().push_back(c);
    }
    return header("Subject", words, "");
  }
  // A non-ASCII subject is never split at spaces; encodeHeaderWord folds it into chunks instead.
  return "Subject: " + encodeHeaderWord(subject) + std::string(kCrLf);
}

std::string quotedPrintable(std::string_view text) {
  std::string out;
  std::string line;
  // Every call passes true, so each flushed line ends with CRLF. A trailing blank becomes "=20"
  // and a trailing tab "=09".
  auto flush = [&](bool hard) {
    // A blank or tab at the end of a line would be lost on the way.
    if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
      const char c = line.back();
      line.pop_back();
      line += "=" + hex2(static_cast<unsigned char>(c));
    }
    out += line;
    if (hard) out += kCrLf;
    line.clear();
  };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // For CRLF this skips the CR, and the ++i below then skips the LF, so the pair counts as one
    // hard break and not two.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (c == '\r' || c == '\n') {
      flush(true);
      ++i;
      continue;
    }
    const auto u = static_cast<unsigned char>(c);
    // Printable ASCII other than '=', plus blank and tab, stays literal. Everything else becomes
    // "=XX"; for example '=' becomes "=3D".
    std::string enc = (u >= 33 && u <= 126 && c != '=') || c == ' ' || c == '\t' ? std::string(1, c) : "=" + hex2(u);
    // Keep a character's encoded bytes together on one line, like its sequence.
    const size_t len = enc.size() == 1 ? 1 : std::min(sequenceLength(u), text.size() - i);
    for (size_t k = 1; enc.size() > 1 && k < len; ++k) enc += "=" + hex2(static_cast<unsigned char>(text[i + k]));
    // The 75 limit plus the soft-break "=" keeps every encoded line at 76 characters at most.
    if (line.size() + enc.size() > 75) {
      line += "=";
      out += line + std::string(kCrLf);
      line.clear();
    }
    line += enc;
    i += enc.size() == 1 ? 1 : len;
  }
  // Only a non-empty last line gets a CRLF. Text that already ends in a line break gets no extra
  // empty line, and text without one gets it added.
  if (!line.empty()) flush(true);
  return out;
}

std::string percentEncoded(std::string_view s) {
  std::string out;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    // Only letters, digits, '.', '-' and '_' stay literal. Each other byte becomes %XX, so a space
    // gives "%20" and "ä" gives "%C3%A4".
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || c == '.' || c == '-' || c == '_')
      out.push_back(c);
    else
      out += "%" + hex2(u);
  }
  return out;
}

// A file name parameter: quoted when ASCII, RFC 2231 extended otherwise.
std::string fileParameter(std::string_view key, std::string_view value) {
  // A quote or backslash also forces the extended form, because the quoted form here does no
  // escaping.
  if (printableAscii(value) && value.find_first_of("\"\\") == std::string_view::npos)
    return std::string(key) + "=\"" + std::string(value) + "\"";
  return std::string(key) + "*=UTF-8''" + percentEncoded(value);
}

// 64-bit FNV-1a over the bytes. buildMessage uses it to derive the multipart boundary from the
// message id.
uint64_t fnv1a(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

// Each 3-byte group gives 4 characters, and a short last group is padded with '='; for example "M"
// (0x4D) gives "TQ==". With lineLength 0 the result is one unbroken string. Otherwise every line,
// including the last, ends in CRLF.
std::string base64(std::string_view bytes, size_t lineLength) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string plain;
  plain.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    plain.push_back(alphabet[(v >> 18) & 63]);
    plain.push_back(alphabet[(v >> 12) & 63]);
    plain.push_back(i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=');
    plain.push_back(i + 2 < bytes.size() ? alphabet[v & 63] : '=');
  }
  if (lineLength == 0) return plain;
  std::string out;
  for (size_t i = 0; i < plain.size(); i += lineLength) {
    out += plain.substr(i, lineLength);
    out += kCrLf;
  }
  return out;
}

std::string encodeHeaderWord(std::string_view text) {
  // ASCII text is returned unchanged, with no encoded word.
  if (printableAscii(text)) return std::string(text);
  // 45 bytes give 60 characters of base64, which with "=?UTF-8?B?" and "?=" stay within 75.
  constexpr size_t kChunk = 45;
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    // The chunk grows by whole UTF-8 sequences until the next one would pass kChunk bytes, so a
    // character is never split across two encoded words.
    while (end < text.size()) {
      const size_t len = std::min(sequenceLength(static_cast<unsigned char>(text[end])), text.size() - end);
      if (end + len - i > kChunk) break;
      end += len;
    }
    // Each chunk after the first goes on a folded continuation line that starts with a space.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64(text.substr(i, end - i), 0) + "?=";
    i = end;
  }
  return out;
}

bool validAddress(std::string_view a) {
  // There must be exactly one '@', and it may be neither the first nor the last character.
  const size_t at = a.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 >= a.size() || a.find('@', at + 1) != std::string_view::npos)
    return false;
  if (a.size() > 254) return false;
  for (char c : a) {
    const auto u = static_cast<unsigned char>(c);
    // Control characters, spaces, non-ASCII bytes and the listed specials reject the whole
    // address.
    if (u <= 0x20 || u >= 0x7F || std::string_view("<>()[]\\,;:\"").find(c) != std::string_view::npos) return false;
  }
  const std::string_view domain = a.substr(at + 1);
  // The domain must contain a dot, must not start or end with one, and must not hold two dots in a
  // row.
  return domain.find('.') != std::string_view::npos && domain.front() != '.' && domain.back() != '.' &&
         domain.find("..") == std::string_view::npos;
}

// Splits text on ',', ';', CR or LF outside double quotes. Empty entries are skipped silently.
// Rejected entries go to bad as trimmed text, and only when bad is non-null.
std::vector<MailAddress> parseAddressList(std::string_view text, std::vector<std::string>* bad) {
  std::vector<MailAddress> out;
  std::string entry;
  auto take = [&] {
    const std::string e(base::trim(entry, base::kBlankOrTab));
    entry.clear();
    if (e.empty()) return;
    MailAddress a;
    const size_t lt = e.rfind('<');
    // The "Name <address>" form applies only when the entry ends in '>'; the last '<' marks where
    // the address starts. Surrounding quotes are removed from the name.
    if (lt != std::string::npos && e.back() == '>') {
      a.address = std::string(base::trim(std::string_view(e).substr(lt + 1, e.size() - lt - 2), base::kBlankOrTab));
      a.name = std::string(base::trim(std::string_view(e).substr(0, lt), base::kBlankOrTab));
      if (a.name.size() >= 2 && a.name.front() == '"' && a.name.back() == '"')
        a.name = a.name.substr(1, a.name.size() - 2);
    } else {
      a.address = e;
    }
    if (validAddress(a.address) && !hasLineBreak(a.name)) {
      out.push_back(std::move(a));
    } else if (bad) {
      bad->push_back(e);
    }
  };
  bool quoted = false;
  for (char c : text) {
    // Quote characters stay in the entry. They only switch off splitting, so a comma inside a
    // quoted name does not end the entry.
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ',' || c == ';' || c == '\n' || c == '\r')) {
      take();
    } else {
      entry.push_back(c);
    }
  }
  take();
  return out;
}

// Joins with ", " and writes names as they are, without the quoting or encoding that mailbox
// applies.
std::string formatAddressList(const std::vector<MailAddress>& list) {
  std::string out;
  for (const MailAddress& a : list) {
    if (!out.empty()) out += ", ";
    out += a.name.empty() ? a.address : a.name + " <" + a.address + ">";
  }
  return out;
}

// Walks To, Cc, then Bcc. An address that matches an earlier one without regard to case is
// dropped, and the first spelling is kept.
std::vector<std::string> envelopeRecipients(const MailMessage& m) {
  std::vector<std::string> out;
  for (const auto* list : {&m.to, &m.cc, &m.bcc}) {
    for (const MailAddress& a : *list) {
      const bool seen = std::any_of(out.begin(), out.end(),
                                    [&](const std::string& o) { return base::equalsIgnoringCase(o, a.address); });
      if (!seen) out.push_back(a.address);
    }
  }
  return out;
}

// Formats the time in UTC as "Day, DD Mon YYYY HH:MM:SS +0000", using fixed English day and month
// names that do not depend on the locale.
std::string mailDate(std::time_t when) {
  std::tm t{};
#if defined(_WIN32)
  gmtime_s(&t, &when);
#else
  gmtime_r(&when, &t);
#endif
  static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[t.tm_wday], t.tm_mday, months[t.tm_mon],
                t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

// The local part is the current microseconds in hex, a dot, and two random 32-bit values as 8 hex
// digits each. The domain comes from after the sender's '@', or a fixed fallback when there is no
// '@'.
std::string newMessageId(std::string_view senderAddress) {
  std::random_device rd;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%llx.%08x%08x",
                static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()),
                rd(), rd());
  const size_t at = senderAddress.find('@');
  const std::string domain =
      at == std::string_view::npos ? "zentor.invalid" : std::string(senderAddress.substr(at + 1));
  return std::string(buf) + "@" + domain;
}

base::Result<std::string> buildMessage(const MailMessage& m) {
  // Applies to From, a non-empty Reply-To and every recipient: the address must pass validAddress,
  // and the name must not break the header.
  auto badAddress = [](const MailAddress& a) { return !validAddress(a.address) || hasLineBreak(a.name); };
  if (badAddress(m.from)) return base::Status::InvalidArgument("sender is no address: '" + m.from.address + "'");
  if (!m.replyTo.address.empty() && badAddress(m.replyTo))
    return base::Status::InvalidArgument("reply-to is no address: '" + m.replyTo.address + "'");
  if (m.to.empty() && m.cc.empty() && m.bcc.empty()) return base::Status::InvalidArgument("no recipient");
  for (const auto* list : {&m.to, &m.cc, &m.bcc})
    for (const MailAddress& a : *list)
      if (badAddress(a)) return base::Status::InvalidArgument("recipient is no address: '" + a.address + "'");
  if (hasLineBreak(m.subject)) return base::Status::InvalidArgument("subject holds a line break");
  // The id is written inside <...>, so it must be non-empty printable ASCII with no angle brackets
  // or spaces.
  if (m.messageId.empty() || !printableAscii(m.messageId) || m.messageId.find_first_of("<> ") != std::string::npos)
    return base::Status::InvalidArgument("bad message id");
  for (const MailAttachment& a : m.attachments)
    if (a.fileName.empty() || hasLineBreak(a.fileName) || !printableAscii(a.contentType))
      return base::Status::InvalidArgument("bad attachment '" + a.fileName + "'");

  std::string out;
  out += "Date: " + mailDate(m.date) + std::string(kCrLf);
  // Headers follow a fixed order. No Bcc header is ever written, so Bcc addresses only reach the
  // envelope.
  out += addressHeader("From", {m.from});
  if (!m.replyTo.address.empty()) out += addressHeader("Reply-To", {m.replyTo});
  if (!m.to.empty()) out += addressHeader("To", m.to);
  if (!m.cc.empty()) out += addressHeader("Cc", m.cc);
  out += subjectHeader(m.subject);
  out += "Message-ID: <" + m.messageId + ">\r\n";
  out += "MIME-Version: 1.0\r\n";
  const std::string textPart =
      "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
      quotedPrintable(m.text);
  if (m.attachments.empty()) return out + textPart;

  char boundary[40];
  // The boundary is fixed for a given message id, so rebuilding the same message gives the same
  // text.
  std::snprintf(boundary, sizeof boundary, "=_zentor_%016llx", static_cast<unsigned long long>(fnv1a(m.messageId)));
  out += "Content-Type: multipart/mixed; boundary=\"" + std::string(boundary) + "\"\r\n\r\n";
  out += "--" + std::string(boundary) + std::string(kCrLf) + textPart;
  // The line break before a delimiter belongs to the delimiter: each part's own last line end
  // needs one more after it, or the text loses its final break.
  for (const MailAttachment& a : m.attachments) {
    out += "\r\n--" + std::string(boundary) + std::string(kCrLf);
    out += "Content-Type: " + a.contentType + "; " + fileParameter("name", a.fileName) + std::string(kCrLf);
    out += "Content-Disposition: attachment; " + fileParameter("filename", a.fileName) + std::string(kCrLf);
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    // base64 ends its last line with CRLF. The delimiter that follows adds its own leading CRLF.
    out += base64(a.bytes);
  }
  // The closing delimiter carries the trailing "--" and ends the message with CRLF.
  out += "\r\n--" + std::string(boundary) + "--\r\n";
  return out;
}

}  // namespace zentor::exports
