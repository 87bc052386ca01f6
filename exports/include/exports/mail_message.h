// A mail message as the bytes an SMTP server receives: headers in US-ASCII with UTF-8 names and
// subjects as RFC 2047 encoded words, the text as UTF-8 quoted-printable, attachments in base64
// lines of 76 characters, multipart/mixed when there are attachments, CR LF throughout. The
// bytes depend only on the input (the boundary is derived from the message id), so the tests
// compare them and "zentorctl mail --eml" writes exactly what would be sent.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace zentor::exports {

struct MailAddress {
  std::string name;     // shown name, UTF-8; may be empty
  std::string address;  // local@domain
};

struct MailAttachment {
  std::string fileName;     // UTF-8
  std::string contentType;  // "application/pdf", "application/xml"
  std::string bytes;
};

struct MailMessage {
  MailAddress from;
  MailAddress replyTo;  // empty address: none
  std::vector<MailAddress> to, cc, bcc;
  std::string subject;  // UTF-8, one line
  std::string text;     // UTF-8, lines ended by LF or CR LF
  std::vector<MailAttachment> attachments;
  std::time_t date = 0;   // the Date header, in UTC
  std::string messageId;  // without angle brackets: "...@domain"
};

// The message's bytes. Bcc recipients are not written (they are in the envelope only).
// InvalidArgument when an address is not one (see validAddress) or a header would hold a line
// break: nothing is built then.
base::Result<std::string> buildMessage(const MailMessage& message);

// Every recipient of the envelope: To, Cc and Bcc, each address once, in that order.
std::vector<std::string> envelopeRecipients(const MailMessage& message);

// Whether `address` is one address a server takes: local part and domain of printable ASCII
// without blanks, brackets, quotes or commas, one '@', a domain with a dot.
bool validAddress(std::string_view address);

// A list as users type it: addresses separated by ',' or ';' (blanks around them ignored), each
// bare or as "Name <address>". Empty entries are skipped. `bad` receives every entry that is no
// address, as typed.
std::vector<MailAddress> parseAddressList(std::string_view text, std::vector<std::string>* bad);

// The list written back for showing: "a@b.de, Name <c@d.de>".
std::string formatAddressList(const std::vector<MailAddress>& list);

// A new message id for `senderAddress`'s domain, unique by time and randomness.
std::string newMessageId(std::string_view senderAddress);

// The Date header's value: "Mon, 14 Dec 2026 05:01:02 +0000".
std::string mailDate(std::time_t when);

// RFC 2047 "B" encoded word(s) of a UTF-8 text when it is not plain printable ASCII, else the
// text itself; no encoded word is longer than 75 characters and no character is split.
std::string encodeHeaderWord(std::string_view text);

std::string base64(std::string_view bytes, size_t lineLength = 76);

}  // namespace zentor::exports
