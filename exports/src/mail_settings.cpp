/*
 * Keeps the mail settings for sending documents in one section of an ini file: server, sender,
 * signature, and a subject and text template for each document kind. Multi-line values are stored
 * on one line, with a two-byte marker in place of each line break. Empty templates are read back
 * as per-kind defaults. The SMTP password is kept apart in the user's secret store, under a key
 * hashed from the data directory, the server and the user. The remaining functions turn settings
 * and document values into German mail text: placeholder expansion, salutations, problem lists and
 * send-failure messages.
 */
#include "exports/mail_settings.h"

#include <charconv>
#include <cstdio>

#include "base/strings.h"
#include "exports/mail_message.h"
#include "os/inifile.h"
#include "os/user_secrets.h"

namespace zentor::exports {

namespace {

constexpr std::string_view kStoredBreak = "\xC3\xBF";  // "ÿ": a line break in the settings file

// An unknown kind gives index 0, so templateFor always stays inside templates.
size_t kindIndex(std::string_view kind) {
  for (size_t i = 0; i < std::size(kMailKinds); ++i)
    if (kind == kMailKinds[i]) return i;
  return 0;
}

// Turns each stored marker back into '\n' and copies every other byte unchanged.
std::string fromStored(std::string v) {
  std::string out;
  for (size_t i = 0; i < v.size();) {
    if (v.compare(i, kStoredBreak.size(), kStoredBreak) == 0) {
      out += '\n';
      i += kStoredBreak.size();
    } else {
      out += v[i++];
    }
  }
  return out;
}

// Drops every CR, so CRLF and LF each become a single stored marker.
std::string toStored(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\r') continue;
    if (v[i] == '\n') {
      out += kStoredBreak;
    } else {
      out += v[i];
    }
  }
  return out;
}

std::string value(const os::INIFILE& ini, const char* key) {
  // Blanks and tabs are trimmed, so leading or trailing spaces of a stored value never survive a
  // read.
  return std::string(base::trim(ini.GETSTRING(kMailSection, key), base::kBlankOrTab));
}

// The same 64-bit FNV-1a as the one used for the message boundary; here it hashes the password
// identity.
uint64_t fnv1a(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

// Any code other than "G", "A" or "L", including an empty one, is treated as an invoice.
std::string kindName(std::string_view kind) {
  if (kind == "G") return "Gutschrift";
  if (kind == "A") return "Angebot";
  if (kind == "L") return "Lieferschein";
  return "Rechnung";
}

// Ini key names are built from the kind's name; for example subjectKey("A") gives
// "BetreffAngebot".
std::string subjectKey(std::string_view kind) { return "Betreff" + kindName(kind); }
std::string textKey(std::string_view kind) { return "Text" + kindName(kind); }

MailTemplate defaultTemplate(std::string_view kind) {
  // The defaults contain placeholders in braces, which expandPlaceholders fills in later. Every
  // text ends with the greeting and {Signatur}.
  const std::string close = "\n\nMit freundlichen Grüßen\n{Signatur}\n";
  if (kind == "G")
    return {"Gutschrift {Nummer} vom {Datum}",
            "{Anrede}\n\nanbei erhalten Sie unsere Gutschrift {Nummer} vom {Datum} über {Betrag} EUR." + close};
  if (kind == "A")
    return {"Angebot {Nummer} vom {Datum}",
            "{Anrede}\n\nvielen Dank für Ihre Anfrage. Anbei erhalten Sie unser Angebot {Nummer} vom {Datum} über "
            "{Betrag} EUR." +
                close};
  if (kind == "L")
    return {"Lieferschein {Nummer} vom {Datum}",
            "{Anrede}\n\nanbei erhalten Sie den Lieferschein {Nummer} vom {Datum}." + close};
  return {"Rechnung {Nummer} vom {Datum}",
          "{Anrede}\n\nanbei erhalten Sie unsere Rechnung {Nummer} vom {Datum} über {Betrag} EUR, fällig am "
          "{Faellig}.\n\nVielen Dank für Ihren Auftrag." +
              close};
}

const MailTemplate& MailSettings::templateFor(std::string_view kind) const { return templates[kindIndex(kind)]; }

// Produces exactly the spellings that readMailSettings maps back. kStartTls, and any value not
// listed, end up as "STARTTLS".
std::string securityName(mail::Security s) {
  switch (s) {
    case mail::Security::kTls:
      return "SSL/TLS";
    case mail::Security::kNone:
      return "KEINE";
    case mail::Security::kStartTls:
      break;
  }
  return "STARTTLS";
}

MailSettings readMailSettings(const os::INIFILE& ini) {
  MailSettings s;
  s.server.host = value(ini, mailkey::kServer);
  const std::string port = value(ini, mailkey::kPort);
  int p = 0;
  // Only a whole number from 1 to 65535 is taken. Anything else leaves the port at its default.
  if (std::from_chars(port.data(), port.data() + port.size(), p).ec == std::errc() && p > 0 && p < 65536)
    s.server.port = p;
  const std::string sec = base::upperAscii(value(ini, mailkey::kSecurity));
  // Matching is case-insensitive. "SSL/TLS", "SSL" or "TLS" mean TLS, "KEINE" means none, and
  // anything else, including an empty value, means STARTTLS.
  s.server.security = sec == "SSL/TLS" || sec == "SSL" || sec == "TLS" ? mail::Security::kTls
                      : sec == "KEINE"                                 ? mail::Security::kNone
                                                                       : mail::Security::kStartTls;
  s.server.user = value(ini, mailkey::kUser);
  s.server.caFile = value(ini, mailkey::kCaFile);
  s.senderAddress = value(ini, mailkey::kSender);
  s.senderName = value(ini, mailkey::kSenderName);
  s.replyTo = value(ini, mailkey::kReplyTo);
  s.bccSelf = ini.GETLOGIC(kMailSection, mailkey::kBccSelf);
  s.signature = fromStored(value(ini, mailkey::kSignature));
  for (size_t i = 0; i < std::size(kMailKinds); ++i) {
    const std::string subject = value(ini, subjectKey(kMailKinds[i]).c_str());
    const std::string text = fromStored(value(ini, textKey(kMailKinds[i]).c_str()));
    const MailTemplate d = defaultTemplate(kMailKinds[i]);
    // An empty stored subject or text falls back to the kind's default, so clearing a template in
    // the file restores the default.
    s.templates[i] = {subject.empty() ? d.subject : subject, text.empty() ? d.text : text};
  }
  return s;
}

bool writeMailSettings(os::INIFILE& ini, const MailSettings& s) {
  bool ok = ini.WRITESTRING(kMailSection, mailkey::kServer, s.server.host);
  // Placing "&& ok" second makes every write run even after an earlier one fails. The result is
  // false if any write failed. A port of 0 or less is written as empty.
  ok = ini.WRITESTRING(kMailSection, mailkey::kPort, s.server.port > 0 ? std::to_string(s.server.port) : "") && ok;
  ok = ini.WRITESTRING(kMailSection, mailkey::kSecurity, securityName(s.server.security)) && ok;
  ok = ini.WRITESTRING(kMailSection, mailkey::kUser, s.server.user) && ok;
  ok = ini.WRITESTRING(kMailSection, mailkey::kSender, s.senderAddress) && ok;
  ok = ini.WRITESTRING(kMailSection, mailkey::kSenderName, s.senderName) && ok;
  ok = ini.WRITESTRING(kMailSection, mailkey::kReplyTo, s.replyTo) && ok;
  ok = ini.WRITESTRING(kMailSection, mailkey::kBccSelf, s.bccSelf ? ".T." : ".F.") && ok;
  ok = ini.WRITESTRING(kMailSection, mailkey::kSignature, toStored(s.signature)) && ok;
  ok = ini.WRITESTRING(kMailSection, mailkey::kCaFile, s.server.caFile) && ok;
  for (size_t i = 0; i < std::size(kMailKinds); ++i) {
    ok = ini.WRITESTRING(kMailSection, subjectKey(kMailKinds[i]), s.templates[i].subject) && ok;
    ok = ini.WRITESTRING(kMailSection, textKey(kMailKinds[i]), toStored(s.templates[i].text)) && ok;
  }
  return ok;
}

// Returns German problem descriptions, each naming where to fix it. An empty list means no problem
// was found. The port and security are not checked.
std::vector<std::string> checkMailSettings(const MailSettings& s) {
  std::vector<std::string> p;
  const std::string where = " (Firmendaten, Seite E-Mail)";
  if (s.server.host.empty()) p.push_back("Kein Mail-Server angegeben" + where);
  if (s.senderAddress.empty())
    p.push_back("Keine Absenderadresse angegeben" + where);
  else if (!validAddress(s.senderAddress))
    p.push_back("Die Absenderadresse \"" + s.senderAddress + "\" ist keine E-Mail-Adresse" + where);
  if (!s.replyTo.empty() && !validAddress(s.replyTo))
    p.push_back("Die Antwortadresse \"" + s.replyTo + "\" ist keine E-Mail-Adresse" + where);
  return p;
}

// Result is "smtp-" and 16 hex digits. The host is upper-cased first, so its case does not matter.
// Changing the data directory, host or user changes the key, and the stored password is then no
// longer found.
std::string passwordKey(std::string_view dataDirectory, const MailSettings& s) {
  const std::string identity =
      std::string(dataDirectory) + "\n" + base::upperAscii(s.server.host) + "\n" + s.server.user;
  char buf[32];
  std::snprintf(buf, sizeof buf, "smtp-%016llx", static_cast<unsigned long long>(fnv1a(identity)));
  return buf;
}

base::Result<std::string> mailPassword(std::string_view dataDirectory, const MailSettings& s) {
  auto r = os::readUserSecret(passwordKey(dataDirectory, s));
  // A missing secret counts as no password and gives an empty string. Any other read error is
  // passed through.
  if (!r.ok() && r.status().code() == base::Status::Code::kNotFound) return std::string();
  return r;
}

base::Status storeMailPassword(std::string_view dataDirectory, const MailSettings& s, std::string_view password) {
  const std::string key = passwordKey(dataDirectory, s);
  // An empty password erases the stored secret instead of storing an empty one.
  if (password.empty()) return os::eraseUserSecret(key);
  return os::writeUserSecret(key, password);
}

// Makes one pass from left to right. Inserted values are never scanned again, so a value that
// itself contains "{Nummer}" stays literal. Braces that match no name are copied unchanged.
std::string expandPlaceholders(std::string_view text, const MailValues& v) {
  const std::pair<const char*, const std::string*> names[] = {
      {"{Art}", &v.kind},           {"{Betrag}", &v.gross},  {"{Name}", &v.name},     {"{Anrede}", &v.salutation},
      {"{Signatur}", &v.signature}, {"{Firma}", &v.company}, {"{Auftrag}", &v.order}, {"{Nummer}", &v.number},
      {"{Datum}", &v.date},         {"{Faellig}", &v.due},
  };
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    if (text[i] == '{') {
      for (const auto& [name, val] : names) {
        const std::string_view n(name);
        if (text.substr(i, n.size()) != n) continue;
        // Without a number the document has no date or due date either: those wait for it.
        const bool later = v.number.empty() && (n == "{Nummer}" || n == "{Datum}" || n == "{Faellig}");
        // With an empty number, "Rechnung {Nummer}" stays "Rechnung {Nummer}", so a second
        // expansion can fill it in once a number exists.
        out += later ? std::string(n) : *val;
        i += n.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

// The title is upper-cased and compared by prefix, so "Herrn" also counts as HERR. For example,
// "Herr", "Dr." and "Müller" give "Sehr geehrter Herr Dr. Müller,". Without a surname the general
// greeting is used.
std::string salutation(std::string_view anrede, std::string_view titel, std::string_view zuname) {
  const std::string a = base::upperUtf8(base::trim(anrede, base::kBlankOrTab));
  const std::string t(base::trim(titel, base::kBlankOrTab));
  const std::string z(base::trim(zuname, base::kBlankOrTab));
  const std::string name = (t.empty() ? "" : t + " ") + z;
  if (!z.empty() && a.starts_with("HERR")) return "Sehr geehrter Herr " + name + ",";
  if (!z.empty() && a.starts_with("FRAU")) return "Sehr geehrte Frau " + name + ",";
  return "Sehr geehrte Damen und Herren,";
}

std::string mailFailureMessage(const mail::SmtpServer& server, const mail::SendOutcome& o) {
  const std::string at = "\"" + server.host + "\" (Port " + std::to_string(mail::effectivePort(server)) + ")";
  // The server's reply is appended only for login, sender, recipient and rejected failures. TLS,
  // certificate and other failures show detail instead.
  const std::string reply = o.serverReply.empty() ? std::string() : " Antwort des Servers: " + o.serverReply;
  using mail::Failure;
  switch (o.failure) {
    case Failure::kNone:
      // kNone gives an empty string, so no message is shown.
      return {};
    case Failure::kNotBuilt:
      return "Der E-Mail-Versand ist in dieser Programmversion nicht verfügbar.";
    case Failure::kBadInput:
      return "Die E-Mail kann nicht gesendet werden: Server, Absender oder Empfänger fehlen oder sind ungültig.";
    case Failure::kResolve:
      return "Der Mail-Server " + at + " ist unbekannt. Bitte den Servernamen prüfen (Firmendaten, Seite E-Mail).";
    case Failure::kConnect:
      return "Der Mail-Server " + at +
             " ist nicht erreichbar. Bitte Servername, Port und die Verbindung zum Internet prüfen.";
    case Failure::kTimeout:
      return "Der Mail-Server " + at + " antwortet nicht rechtzeitig. Bitte später noch einmal versuchen.";
    case Failure::kTlsRequired:
      return "Der Mail-Server " + at +
             " bietet keine verschlüsselte Verbindung (STARTTLS) an. Bitte die Sicherheit in den Firmendaten prüfen.";
    case Failure::kTls:
      return "Mit dem Mail-Server " + at + " kam keine verschlüsselte Verbindung zustande: " + o.detail;
    case Failure::kCertificate:
      return "Das Zertifikat des Mail-Servers " + at +
             " wurde abgelehnt, es ist nicht vertrauenswürdig oder passt nicht zum Servernamen: " + o.detail;
    case Failure::kLogin:
      return "Der Mail-Server " + at + " hat die Anmeldung abgelehnt. Bitte Benutzername und Kennwort prüfen." + reply;
    case Failure::kSender:
      return "Der Mail-Server " + at + " hat die Absenderadresse abgelehnt." + reply;
    case Failure::kRecipient:
      return "Der Mail-Server " + at + " hat einen Empfänger abgelehnt; die E-Mail wurde an niemanden gesendet." +
             reply;
    case Failure::kRejected:
      return "Der Mail-Server " + at + " hat die E-Mail abgelehnt." + reply;
    case Failure::kDropped:
      return "Die Verbindung zum Mail-Server " + at +
             " ist während des Sendens abgebrochen; die E-Mail wurde nicht gesendet.";
    case Failure::kCancelled:
      return "Das Senden wurde abgebrochen; die E-Mail wurde nicht gesendet.";
    case Failure::kOther:
      break;
  }
  // kOther and any value not listed get the general message with the detail.
  return "Die E-Mail konnte über den Mail-Server " + at + " nicht gesendet werden: " + o.detail;
}

}  // namespace zentor::exports
