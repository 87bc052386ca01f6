// CAMT.053: a small XML reader (elements, attributes, text, the predefined and numeric entities,
// CDATA; no document type, whose entities a statement never needs and an attacker could abuse),
// then the entries of every statement of the document.

#include <memory>

#include "bank_formats.h"
#include "base/codepage.h"
#include "base/strings.h"

namespace zentor::exports::bank {

namespace {

// An element as read: its local name, its attributes by local name, and all character data
// directly inside joined into one text.
struct Node {
  std::string name;  // local name, the namespace prefix dropped
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
  std::vector<Node> children;

  // The first child of that local name, found by a linear scan.
  const Node* child(std::string_view n) const {
    for (const Node& c : children)
      if (c.name == n) return &c;
    return nullptr;
  }
  const Node* at(std::initializer_list<std::string_view> path) const {
    const Node* n = this;
    for (std::string_view p : path)
      if (!(n = n->child(p))) return nullptr;
    return n;
  }
  // Missing and empty elements both give an empty string, so callers cannot tell them apart.
  std::string textAt(std::initializer_list<std::string_view> path) const {
    const Node* n = at(path);
    return n ? std::string(base::trim(n->text, " \t\r\n")) : std::string();
  }
  std::string attribute(std::string_view n) const {
    for (const auto& [k, v] : attributes)
      if (k == n) return v;
    return {};
  }
};

// The root is depth 0 and element() refuses a depth above this, so at most 65 levels nest.
constexpr int kMaxDepth = 64;

// Recursive-descent reader over a string view: pos_ is the byte offset every helper advances, and
// the viewed bytes must outlive the reader.
class XmlReader {
 public:
  explicit XmlReader(std::string_view s) : s_(s) {}

  base::Status document(Node& root) {
    // A UTF-8 byte-order mark is skipped.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    for (;;) {
      skipBlanks();
      if (pos_ >= s_.size()) return fail("kein Wurzelelement");
      // Before the root only declarations, processing instructions, comments and blanks may
      // appear; other text is left for element() to refuse.
      if (starts("<?")) {
        if (!skipPast("?>")) return fail("Verarbeitungsanweisung nicht abgeschlossen");
      } else if (starts("<!--")) {
        if (!skipPast("-->")) return fail("Kommentar nicht abgeschlossen");
      } else if (starts("<!")) {
        // Any other "<!" construct, such as a document type, is refused outright.
        return fail("eine Dokumenttyp-Deklaration ist nicht erlaubt");
      } else {
        break;
      }
    }
    if (base::Status st = element(root, 0); !st.ok()) return st;
    // After the root only blanks, comments and processing instructions may follow.
    for (;;) {
      skipBlanks();
      if (pos_ >= s_.size()) return base::Status::OK();
      if (starts("<!--")) {
        if (!skipPast("-->")) return fail("Kommentar nicht abgeschlossen");
      } else if (starts("<?")) {
        if (!skipPast("?>")) return fail("Verarbeitungsanweisung nicht abgeschlossen");
      } else {
        return fail("Inhalt nach dem Wurzelelement");
      }
    }
  }

 private:
  base::Status fail(const std::string& what) const {
    // The message carries the byte offset where reading stopped.
    return damaged("XML fehlerhaft bei Byte " + std::to_string(pos_) + ": " + what);
  }
  bool starts(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }
  // On failure pos_ stays where it was; on success it points just past `p`.
  bool skipPast(std::string_view p) {
    const size_t at = s_.find(p, pos_);
    if (at == std::string_view::npos) return false;
    pos_ = at + p.size();
    return true;
  }
  void skipBlanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n')) ++pos_;
  }
  // A name runs to the next blank or markup character, so prefixes with their colon and bytes
  // beyond ASCII are part of it.
  static bool nameChar(char c) {
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '>' && c != '/' && c != '=' && c != '<' &&
           c != '"' && c != '\'';
  }
  std::string name() {
    const size_t start = pos_;
    while (pos_ < s_.size() && nameChar(s_[pos_])) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }
  // Everything after the first colon: "ns2:Ntry" gives "Ntry", "xmlns:x" gives "x", and a plain
  // "xmlns" stays as it is.
  static std::string local(const std::string& n) {
    const size_t colon = n.find(':');
    return colon == std::string::npos ? n : n.substr(colon + 1);
  }

  // Appends `raw` to `out` with the entities replaced.
  base::Status unescape(std::string_view raw, std::string& out) const {
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        out += raw[i];
        continue;
      }
      const size_t semi = raw.find(';', i);
      // The ';' must lie within 12 bytes of the '&': "&#x10FFFF;" needs 9, so every valid
      // reference fits.
      if (semi == std::string_view::npos || semi - i > 12) return fail("unvollständige Entität");
      const std::string_view e = raw.substr(i + 1, semi - i - 1);
      if (e == "amp")
        out += '&';
      else if (e == "lt")
        out += '<';
      else if (e == "gt")
        out += '>';
      else if (e == "quot")
        out += '"';
      else if (e == "apos")
        out += '\'';
      else if (e.size() > 1 && e[0] == '#') {
        uint32_t cp = 0;
        const bool hex = e[1] == 'x' || e[1] == 'X';
        const std::string_view digits = e.substr(hex ? 2 : 1);
        if (digits.empty()) return fail("leere Zeichenreferenz");
        for (char c : digits) {
          int v = c >= '0' && c <= '9'          ? c - '0'
                  : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                : -1;
          if (v < 0) return fail("ungültige Zeichenreferenz");
          // Checked after each digit, so the value never exceeds 0x10FFFF times 16 and cannot
          // overflow 32 bits.
          cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
          if (cp > 0x10FFFF) return fail("ungültige Zeichenreferenz");
        }
        // NUL and the UTF-16 surrogate range have no UTF-8 form and are refused.
        if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return fail("ungültige Zeichenreferenz");
        base::appendUtf8(out, cp);
      } else {
        return fail("unbekannte Entität");
      }
      // The loop's increment then steps past the ';'.
      i = semi;
    }
    return base::Status::OK();
  }

  base::Status element(Node& node, int depth) {
    if (depth > kMaxDepth) return fail("zu tief verschachtelt");
    if (!starts("<")) return fail("Element erwartet");
    ++pos_;
    const std::string qname = name();
    if (qname.empty()) return fail("Elementname fehlt");
    // Only the local name is kept; the end tag is compared with the full qualified name below.
    node.name = local(qname);
    for (;;) {
      skipBlanks();
      if (pos_ >= s_.size()) return fail("Element <" + qname + "> nicht abgeschlossen");
      if (starts("/>")) {
        pos_ += 2;
        return base::Status::OK();
      }
      if (s_[pos_] == '>') {
        ++pos_;
        break;
      }
      const std::string attr = name();
      if (attr.empty()) return fail("Attribut erwartet");
      skipBlanks();
      if (!starts("=")) return fail("'=' erwartet");
      ++pos_;
      skipBlanks();
      if (pos_ >= s_.size() || (s_[pos_] != '"' && s_[pos_] != '\'')) return fail("Anführungszeichen erwartet");
      const char quote = s_[pos_++];
      // The value runs to the next quote of the same kind, so the other kind may appear inside it.
      const size_t end = s_.find(quote, pos_);
      if (end == std::string_view::npos) return fail("Attribut nicht abgeschlossen");
      std::string value;
      if (base::Status st = unescape(s_.substr(pos_, end - pos_), value); !st.ok()) return st;
      pos_ = end + 1;
      // Attributes are kept in document order, duplicates included; attribute() returns the first.
      node.attributes.emplace_back(local(attr), std::move(value));
    }
    for (;;) {
      if (pos_ >= s_.size()) return fail("Element <" + qname + "> nicht abgeschlossen");
      if (starts("</")) {
        pos_ += 2;
        const std::string closing = name();
        skipBlanks();
        // The end tag must repeat the exact qualified name, prefix included; blanks may come
        // before '>'.
        if (closing != qname || !starts(">")) return fail("</" + qname + "> erwartet");
        ++pos_;
        return base::Status::OK();
      }
      if (starts("<!--")) {
        if (!skipPast("-->")) return fail("Kommentar nicht abgeschlossen");
      } else if (starts("<![CDATA[")) {
        const size_t start = pos_ + 9;
        if (!skipPast("]]>")) return fail("CDATA nicht abgeschlossen");
        // CDATA is taken verbatim, entities not decoded; pos_ - 3 is where "]]>" began.
        node.text.append(s_.substr(start, pos_ - 3 - start));
      } else if (starts("<?")) {
        if (!skipPast("?>")) return fail("Verarbeitungsanweisung nicht abgeschlossen");
      } else if (starts("<")) {
        node.children.emplace_back();
        if (base::Status st = element(node.children.back(), depth + 1); !st.ok()) return st;
      } else {
        // A text run ends at the next '<' or at the end of input; runs between children are
        // appended to the same text.
        const size_t end = std::min(s_.find('<', pos_), s_.size());
        if (base::Status st = unescape(s_.substr(pos_, end - pos_), node.text); !st.ok()) return st;
        pos_ = end;
      }
    }
  }

  std::string_view s_;
  size_t pos_ = 0;
};

// The encoding the declaration names, lower case; empty when none.
std::string declaredEncoding(std::string_view s) {
  // Only the first declaration is looked at, e.g. encoding="ISO-8859-1" gives "iso-8859-1";
  // without "?>" the rest of the input is searched.
  if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
  if (s.substr(0, 5) != "<?xml") return {};
  const size_t end = s.find("?>");
  const std::string_view decl = s.substr(0, end);
  const size_t at = decl.find("encoding");
  if (at == std::string_view::npos) return {};
  const size_t q = decl.find_first_of("\"'", at);
  if (q == std::string_view::npos) return {};
  const size_t q2 = decl.find(decl[q], q + 1);
  if (q2 == std::string_view::npos) return {};
  return base::lowerAscii(decl.substr(q + 1, q2 - q - 1));
}

dbf::Date isoDate(const std::string& s) {
  // Needs the YYYY-MM-DD form at the start, so a DtTm value with a time part works through its
  // first ten characters, reordered to YYYYMMDD.
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return {};
  return dbf::Date::parseDtos(s.substr(0, 4) + s.substr(5, 2) + s.substr(8, 2));
}

dbf::Date dateOf(const Node* n) {
  if (!n) return {};
  dbf::Date d = isoDate(n->textAt({"Dt"}));
  // Dt first, else DtTm; an element with neither gives the empty date.
  return d.empty() ? isoDate(n->textAt({"DtTm"})) : d;
}

// Tabs and line breaks become blanks, runs of blanks collapse to one and blanks at both ends go: "
// a\n\n b " becomes "a b".
std::string oneLine(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  std::string out;
  for (char c : s)
    if (!(c == ' ' && (out.empty() || out.back() == ' '))) out += c;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A party's name: directly under it (001.02) or under Pty (from 001.08 on).
std::string partyName(const Node* party) {
  if (!party) return {};
  std::string n = party->textAt({"Nm"});
  return n.empty() ? party->textAt({"Pty", "Nm"}) : n;
}

std::string accountId(const Node* acct) {
  if (!acct) return {};
  std::string iban = acct->textAt({"Id", "IBAN"});
  // The IBAN, else the other identification the account gives.
  return iban.empty() ? acct->textAt({"Id", "Othr", "Id"}) : iban;
}

struct Tx {
  // Null only in the placeholder of an entry without TxDtls.
  const Node* node = nullptr;
  int64_t cents = 0;
  bool hasAmount = false;
};

base::Status amountOf(const Node* amt, int64_t& cents, std::string* currency) {
  // The text is parsed with '.' as the decimal mark; the currency is read only when asked for.
  if (!amt || !parseAmount(amt->text, '.', cents)) return damaged("Betrag fehlt oder ist ungültig");
  if (currency) *currency = amt->attribute("Ccy");
  return base::Status::OK();
}

}  // namespace

base::Status parseCamt(std::string_view bytes, const std::string& name, BankStatement& out) {
  // CAMT is UTF-8; a file declaring a Latin code page, or one that is not UTF-8 after all, is
  // read as Windows-1252, which covers the umlauts of both.
  std::string converted;
  const std::string enc = declaredEncoding(bytes);
  // Unless the document is converted it is used as read; `converted` holds the new bytes for the
  // rest of the function, since `bytes` then views it.
  if (enc == "iso-8859-1" || enc == "iso-8859-15" || enc == "windows-1252" || enc == "latin1" || !validUtf8(bytes)) {
    converted = base::toUtf8(bytes, base::CodePage::kCp1252);
    bytes = converted;
  }
  Node root;
  if (base::Status st = XmlReader(bytes).document(root); !st.ok()) return st;
  const Node* stmts = root.name == "Document" ? root.child("BkToCstmrStmt") : nullptr;
  if (!stmts) return damaged("kein CAMT.053-Kontoauszug (BkToCstmrStmt fehlt)");
  std::string version = "CAMT.053";
  const std::string ns = root.attribute("xmlns");
  // The version is taken from the default namespace, e.g. a URI ending "camt.053.001.02" gives
  // "CAMT.053 001.02"; a document without it stays "CAMT.053".
  if (const size_t at = ns.find("camt.053."); at != std::string::npos) version += " " + ns.substr(at + 9);

  // Entries are gathered here and appended to `out` only after the whole document passed, so a
  // failing file adds nothing.
  BankStatement mine;
  size_t pending = 0;
  int stmtIndex = 0;
  for (const Node& stmt : stmts->children) {
    if (stmt.name != "Stmt") continue;
    ++stmtIndex;
    const std::string account = accountId(stmt.child("Acct"));
    if (account.empty()) return damaged("Kontoauszug ohne Konto");
    // The statement's id is its sequence number, else its Id, else its 1-based position among the
    // statements.
    std::string stmtId = stmt.textAt({"ElctrncSeqNb"});
    if (stmtId.empty()) stmtId = stmt.textAt({"Id"});
    if (stmtId.empty()) stmtId = std::to_string(stmtIndex);
    int entryIndex = 0;
    for (const Node& ntry : stmt.children) {
      if (ntry.name != "Ntry") continue;
      ++entryIndex;
      std::string status = ntry.textAt({"Sts"});
      // The status as direct text, else its Cd child.
      if (status.empty()) status = ntry.textAt({"Sts", "Cd"});
      int64_t total = 0;
      std::string currency;
      // Amount and indicator are checked before the status, so even an entry that is not booked
      // fails the document when they are broken.
      if (base::Status st = amountOf(ntry.child("Amt"), total, &currency); !st.ok())
        return damaged("Eintrag " + std::to_string(entryIndex) + ": " + st.message());
      const std::string ind = ntry.textAt({"CdtDbtInd"});
      if (ind != "CRDT" && ind != "DBIT")
        return damaged("Eintrag " + std::to_string(entryIndex) + ": Soll/Haben-Kennzeichen fehlt");
      const bool reversal = ntry.textAt({"RvslInd"}) == "true";
      const dbf::Date booking = dateOf(ntry.child("BookgDt"));
      // Entries not booked are only counted, for out.pending.
      if (status != "BOOK") {
        ++pending;
        continue;
      }
      if (booking.empty()) return damaged("Eintrag " + std::to_string(entryIndex) + ": Buchungsdatum fehlt");
      const dbf::Date value = dateOf(ntry.child("ValDt"));
      const std::string ntryRef = ntry.textAt({"AcctSvcrRef"});

      std::vector<Tx> txs;
      for (const Node& dtls : ntry.children) {
        if (dtls.name != "NtryDtls") continue;
        for (const Node& tx : dtls.children) {
          if (tx.name != "TxDtls") continue;
          Tx t;
          t.node = &tx;
          const Node* amt = tx.child("Amt");
          // A transaction amount stands directly under TxDtls or under AmtDtls/TxAmt.
          if (!amt) amt = tx.at({"AmtDtls", "TxAmt", "Amt"});
          if (amt) {
            if (base::Status st = amountOf(amt, t.cents, nullptr); !st.ok())
              return damaged("Eintrag " + std::to_string(entryIndex) + ": " + st.message());
            t.hasAmount = true;
          }
          txs.push_back(t);
        }
      }
      // A batch is split into its transactions only when each gives its amount and they add up;
      // otherwise it stays one entry, which the user can still assign by hand.
      bool split = txs.size() > 1;
      int64_t sum = 0;
      for (const Tx& t : txs) {
        if (!t.hasAmount) split = false;
        const std::string txInd = t.node->textAt({"CdtDbtInd"});
        // Transactions with the entry's indicator or none add and those with the opposite one
        // subtract: an entry of 100.00 CRDT with 120.00 CRDT and 20.00 DBIT sums to 12000 - 2000 =
        // 10000 cents and is split.
        sum += (txInd.empty() || txInd == ind) ? t.cents : -t.cents;
      }
      if (split && sum != total) split = false;
      // Unsplit, the entry is one part carrying the entry's total, with the first transaction's
      // parties and text, or none when there is no TxDtls.
      const std::vector<Tx> parts = split ? txs : std::vector<Tx>{txs.empty() ? Tx{} : txs.front()};

      for (size_t i = 0; i < parts.size(); ++i) {
        const Tx& t = parts[i];
        logic::BankEntry e;
        e.accountIban = account;
        e.bookingDate = booking;
        e.valueDate = value;
        e.currency = currency;
        // A reversal turns the direction round: DBIT with RvslInd "true" counts as a credit.
        bool credit = (ind == "CRDT") != reversal;
        int64_t cents = total;
        if (split) {
          cents = t.cents;
          const std::string txInd = t.node->textAt({"CdtDbtInd"});
          if (!txInd.empty() && txInd != ind) credit = !credit;
        }
        // Credits positive, debits negative cents.
        e.amountCents = credit ? cents : -cents;
        // The bank's reference; without one the statement and position, which stay the same when
        // the same file is read again.
        const std::string entryRef =
            ntryRef.empty() || ntryRef == "NONREF" ? stmtId + "/" + std::to_string(entryIndex) : ntryRef;
        std::string ref = entryRef;
        if (split) {
          ref = t.node->textAt({"Refs", "AcctSvcrRef"});
          // A part keeps its own bank reference unless it has none or repeats the entry's; else
          // statement "3", entry 2, part 1 gives "3/2/1".
          if (ref.empty() || ref == ntryRef) ref = entryRef + "/" + std::to_string(i + 1);
        }
        e.bankRef = ref;
        e.source = name;
        if (t.node) {
          const Node& tx = *t.node;
          std::string e2e = tx.textAt({"Refs", "EndToEndId"});
          // The placeholder "NOTPROVIDED" is left empty.
          if (e2e != "NOTPROVIDED") e.endToEndRef = e2e;
          const Node* parties = tx.child("RltdPties");
          // On a credit the counterparty is the debtor, on a debit the creditor, with the ultimate
          // party as a fallback name.
          const char* partyTag = credit ? "Dbtr" : "Cdtr";
          const char* acctTag = credit ? "DbtrAcct" : "CdtrAcct";
          if (parties) {
            e.counterpartyName = partyName(parties->child(partyTag));
            if (e.counterpartyName.empty())
              e.counterpartyName = partyName(parties->child(credit ? "UltmtDbtr" : "UltmtCdtr"));
            e.counterpartyIban = accountId(parties->child(acctTag));
          }
          std::string text;
          if (const Node* rmt = tx.child("RmtInf")) {
            // Unstructured lines and structured creditor references are joined with single blanks,
            // in document order.
            for (const Node& part : rmt->children) {
              std::string piece;
              if (part.name == "Ustrd")
                piece = part.text;
              else if (part.name == "Strd")
                piece = part.textAt({"CdtrRefInf", "Ref"});
              piece = oneLine(piece);
              if (piece.empty()) continue;
              if (!text.empty()) text += ' ';
              text += piece;
            }
          }
          // Without remittance the transaction's additional information is used, and at last that
          // of the entry.
          if (text.empty()) text = oneLine(tx.textAt({"AddtlTxInf"}));
          e.remittance = text;
        }
        if (e.remittance.empty()) e.remittance = oneLine(ntry.textAt({"AddtlNtryInf"}));
        mine.entries.push_back(std::move(e));
      }
    }
  }
  // A document with BkToCstmrStmt but no Stmt is refused.
  if (stmtIndex == 0) return damaged("das Dokument enthält keinen Auszug (Stmt)");
  out.entries.insert(out.entries.end(), mine.entries.begin(), mine.entries.end());
  out.pending += pending;
  // Names the file with the version found, once per document read.
  out.files.push_back(name + " (" + version + ")");
  return base::Status::OK();
}

}  // namespace zentor::exports::bank
