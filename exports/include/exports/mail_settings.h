// The mail settings of a company (FDT.INI, section [E-MAIL], written by the company data window's
// page "E-Mail") with the texts of the messages per document kind, and the password, which is the
// workstation user's and never stored in the company directory (os/user_secrets.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "mail/smtp.h"

namespace zentor::os {
class INIFILE;
}

namespace zentor::exports {

inline constexpr const char* kMailSection = "E-MAIL";

// The keys of [E-MAIL].
namespace mailkey {
inline constexpr const char* kServer = "Server";
inline constexpr const char* kPort = "Port";
inline constexpr const char* kSecurity = "Sicherheit";  // "STARTTLS", "SSL/TLS" or "KEINE"
inline constexpr const char* kUser = "Benutzer";
inline constexpr const char* kSender = "Absender";
inline constexpr const char* kSenderName = "Absendername";
inline constexpr const char* kReplyTo = "Antwortan";
inline constexpr const char* kBccSelf = "BccAnMich";  // ".T.": a copy of every message to the sender
inline constexpr const char* kSignature = "Signatur";
inline constexpr const char* kCaFile = "Zertifikate";  // an own authority's certificates, optional
}  // namespace mailkey

// The document kinds a message is written for: "R", "G", "A" and "L" (delivery note).
inline constexpr const char* kMailKinds[] = {"R", "G", "A", "L"};
std::string kindName(std::string_view kind);  // "Rechnung", "Gutschrift", "Angebot", "Lieferschein"
// The keys of a kind's subject and text: "BetreffRechnung", "TextRechnung", ...
std::string subjectKey(std::string_view kind);
std::string textKey(std::string_view kind);

struct MailTemplate {
  std::string subject;
  std::string text;  // lines ended by "\n"
};
// What a kind's message says when the company has written nothing of its own.
MailTemplate defaultTemplate(std::string_view kind);

struct MailSettings {
  mail::SmtpServer server;  // password left empty: see mailPassword
  std::string senderAddress;
  std::string senderName;
  std::string replyTo;
  bool bccSelf = false;
  std::string signature;      // lines ended by "\n"
  MailTemplate templates[4];  // in the order of kMailKinds

  const MailTemplate& templateFor(std::string_view kind) const;
};

std::string securityName(mail::Security s);  // "STARTTLS", "SSL/TLS", "KEINE"

// Reads the section; a value's line breaks come back from the settings file's "ÿ". A kind without
// texts of its own gets the default ones.
MailSettings readMailSettings(const os::INIFILE& ini);
// Writes every key of the section (line breaks as "ÿ"). False when the file could not be written.
bool writeMailSettings(os::INIFILE& ini, const MailSettings& settings);

// What keeps the settings from sending, each a German sentence naming the field ("Kein
// Mail-Server angegeben (Firmendaten, Seite E-Mail)"); empty: they may be used.
std::vector<std::string> checkMailSettings(const MailSettings& settings);

// The name the password is kept under for this company, server and user (the company's data
// directory tells companies apart).
std::string passwordKey(std::string_view dataDirectory, const MailSettings& settings);
// The stored password; empty when none is stored. An error when the file is there but refused or
// unreadable (os::readUserSecret).
base::Result<std::string> mailPassword(std::string_view dataDirectory, const MailSettings& settings);
base::Status storeMailPassword(std::string_view dataDirectory, const MailSettings& settings, std::string_view password);

// The values a message's texts may name, each as "{Name}" ("{Nummer}", "{Datum}", "{Betrag}",
// "{Faellig}", "{Name}", "{Anrede}", "{Signatur}", "{Firma}", "{Art}", "{Auftrag}"). An empty
// number leaves "{Nummer}", "{Datum}" and "{Faellig}" standing for a later expansion.
struct MailValues {
  std::string kind;        // "Rechnung", ...
  std::string number;      // document number; empty while the document has none
  std::string date;        // "14.03.2025"
  std::string gross;       // "1.234,56"
  std::string due;         // due date, "" when none
  std::string name;        // customer's name
  std::string salutation;  // "Sehr geehrter Herr Dr. Schneider,"
  std::string signature;
  std::string company;
  std::string order;
};
std::string expandPlaceholders(std::string_view text, const MailValues& values);

// The letter's salutation from the customer's ANREDE, TITEL and ZUNAME: "Sehr geehrter Herr Dr.
// Schneider,", "Sehr geehrte Frau Weber,", else "Sehr geehrte Damen und Herren,".
std::string salutation(std::string_view anrede, std::string_view titel, std::string_view zuname);

// The German sentence for a failed send, naming the server and the reason.
std::string mailFailureMessage(const mail::SmtpServer& server, const mail::SendOutcome& outcome);

}  // namespace zentor::exports
