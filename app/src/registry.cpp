/*
 * Reads and writes the company registry file, whose name is matched in any case, inside the
 * program directory. load checks every line and records each one, comments included, in lines_
 * next to the parsed entries_, together with the file's encoding. save then writes the same lines
 * in the same order and encoding, filled with the current values. add and rename check edits
 * against the same rules load enforces, and registryErrorText turns any RegistryError into a user
 * message. GETFIRMA picks a company and sets the data directory in Globals. CHKPROJECTDIR warns
 * when data files sit in the program directory while another data directory is in use.
 */
#include "app/registry.h"

#include <filesystem>

#include "base/format.h"
#include "base/strings.h"
#include "dbf/codepage.h"
#include "os/files.h"

namespace zentor::app {
namespace {

using Kind = RegistryError::Kind;

std::optional<int> smallNumber(std::string_view s, size_t maxDigits) {
  s = base::trim(s, base::kBlankOrTab);
  // The digit limit keeps the accumulated int small: a 2-digit company number stays at most 99 and
  // a 5-digit mandant at most 99999. Blanks around the digits are trimmed first, so " 07 " gives
  // 7.
  if (!base::allDigits(s) || s.size() > maxDigits) return std::nullopt;
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

std::string firmaLine(const CompanyEntry& e) {
  // Writes the same Nummer;Mandant;Name shape that load splits at its first two semicolons.
  return "FIRMA=" + base::zeroPadded(e.nFirma, 2) + ";" + std::to_string(e.nMandant) + ";" + e.cFirma;
}

std::string modeLine(RegistryMode m) { return m == RegistryMode::kSingle ? "MODUS=EINZELFIRMA" : "MODUS=MEHRFIRMEN"; }

std::optional<RegistryError> checkName(std::string_view name, bool windows1252) {
  if (name.empty()) return RegistryError{Kind::kEmptyName};
  for (unsigned char c : name) {
    // Control characters are reported with the same kind as an empty name, which is why that
    // kind's message covers both cases.
    if (c < 0x20 || c == 0x7F) return RegistryError{Kind::kEmptyName};
  }
  // Representability is checked only for a file kept in CP1252, because save converts the text to
  // that code page only then.
  if (windows1252 && !dbf::representable(name, dbf::CodePage::kCp1252)) return RegistryError{Kind::kUnstorableName};
  return std::nullopt;
}

RegistryError damaged(int line, std::string detail) {
  RegistryError e{Kind::kDamaged};
  e.line = line;
  e.detail = std::move(detail);
  return e;
}

bool sameDirectory(const std::string& a, const std::string& b) {
  if (os::withTrailingSeparator(a) == os::withTrailingSeparator(b)) return true;
  std::error_code ec;
  // A purely textual match is tried first. Otherwise the file system decides, and any error, such
  // as a missing path, counts as different.
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

std::string CompanyEntry::displayText() const { return base::zeroPadded(nFirma, 2) + " " + cFirma; }

std::string registryErrorText(const RegistryError& e) {
  // Only the kDuplicate and kNotFound messages use this number.
  const std::string nn = base::zeroPadded(e.nFirma, 2);
  switch (e.kind) {
    case Kind::kMissing:
      return "Es ist keine Firma eingerichtet: Die Firmenliste FIRMEN.TXT fehlt im Programmverzeichnis " + e.directory +
             ".";
    case Kind::kEmpty:
      return "Es ist keine Firma eingerichtet: Die Firmenliste FIRMEN.TXT enthält keine Firma.";
    case Kind::kNoMode:
      return "Die Firmenliste FIRMEN.TXT ist unvollständig: Es fehlt die Zeile MODUS=EINZELFIRMA oder "
             "MODUS=MEHRFIRMEN.";
    case Kind::kDamaged:
      return "Die Firmenliste FIRMEN.TXT ist fehlerhaft (Zeile " + std::to_string(e.line) + "): " + e.detail;
    case Kind::kUnreadable:
      return "Die Firmenliste FIRMEN.TXT kann nicht gelesen werden (" + e.detail + ").";
    case Kind::kUnwritable:
      return "Die Firmenliste FIRMEN.TXT kann nicht gespeichert werden (" + e.detail + ").";
    case Kind::kDuplicate:
      return "Die Firmennummer " + nn + " ist bereits vergeben.";
    case Kind::kOutOfRange:
      return "Die Firmennummer muss zwischen 1 und 99 liegen.";
    case Kind::kBadMandant:
      return "Die Mandantennummer muss zwischen 0 und " + std::to_string(kMaxMandant) + " liegen.";
    case Kind::kEmptyName:
      return "Der Firmenname darf nicht leer sein und keine Zeilenumbrüche oder Steuerzeichen enthalten.";
    case Kind::kUnstorableName:
      return "Der Firmenname enthält Zeichen, die in der Firmenliste nicht gespeichert werden können.";
    case Kind::kSingleFull:
      return "Im Einzelfirmenbetrieb kann nur eine Firma eingerichtet werden.";
    case Kind::kNotFound:
      return "Die Firma " + nn + " ist nicht eingerichtet.";
  }
  return "Unbekannter Fehler in der Firmenliste.";
}

const CompanyEntry* CompanyRegistry::find(int nFirma) const {
  for (const auto& e : entries_) {
    if (e.nFirma == nFirma) return &e;
  }
  return nullptr;
}

std::vector<std::string> CompanyRegistry::displayLines() const {
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.displayText());
  return out;
}

std::optional<RegistryError> CompanyRegistry::add(CompanyEntry entry) {
  // The name is trimmed before any check, so a name of only blanks fails as empty. The checks run
  // in a fixed order that decides which error is reported: range, duplicate, mandant, name, and
  // finally the single-company limit.
  entry.cFirma = std::string(base::trim(entry.cFirma, base::kBlankOrTab));
  if (entry.nFirma < 1 || entry.nFirma > 99) return RegistryError{Kind::kOutOfRange, entry.nFirma};
  if (find(entry.nFirma) != nullptr) return RegistryError{Kind::kDuplicate, entry.nFirma};
  if (entry.nMandant < 0 || entry.nMandant > kMaxMandant) return RegistryError{Kind::kBadMandant, entry.nFirma};
  if (auto bad = checkName(entry.cFirma, encoding_ == Encoding::kCp1252)) {
    bad->nFirma = entry.nFirma;
    return bad;
  }
  if (mode_ == RegistryMode::kSingle && !entries_.empty()) return RegistryError{Kind::kSingleFull, entry.nFirma};
  // New entries go only to entries_ and have no record in lines_, so save recognises them as the
  // entries past the recorded ones.
  entries_.push_back(std::move(entry));
  return std::nullopt;
}

std::optional<RegistryError> CompanyRegistry::rename(int nFirma, std::string_view name) {
  // An unknown number gives kNotFound without its name being checked. A bad name leaves the stored
  // name unchanged.
  name = base::trim(name, base::kBlankOrTab);
  for (auto& e : entries_) {
    if (e.nFirma != nFirma) continue;
    if (auto bad = checkName(name, encoding_ == Encoding::kCp1252)) {
      bad->nFirma = nFirma;
      return bad;
    }
    e.cFirma = std::string(name);
    return std::nullopt;
  }
  return RegistryError{Kind::kNotFound, nFirma};
}

CompanyRegistry::LoadResult CompanyRegistry::load(const std::string& programDir) {
  LoadResult out;
  const auto name = os::findIgnoringCase(programDir, kRegistryFileName);
  if (!name) {
    out.error = RegistryError{Kind::kMissing};
    out.error.directory = programDir;
    return out;
  }
  auto content = os::readWholeFile(os::withTrailingSeparator(programDir) + *name);
  if (!content.ok()) {
    // A file that vanishes between the lookup and the read is reported as missing, not as
    // unreadable.
    out.error = RegistryError{content.status().isNotFound() ? Kind::kMissing : Kind::kUnreadable};
    out.error.directory = programDir;
    out.error.detail = content.status().message();
    return out;
  }
  CompanyRegistry reg;
  std::string text;
  const std::string_view bytes = content.value();
  // The encoding chosen here is kept in encoding_ for save. The CP1252 branch leaves encoding_ at
  // the registry's default and converts the text to UTF-8 for parsing.
  if (bytes.substr(0, os::kUtf8Bom.size()) == os::kUtf8Bom) {
    reg.encoding_ = Encoding::kUtf8WithBom;
    text = bytes.substr(os::kUtf8Bom.size());
  } else if (os::looksLikeUtf8(bytes)) {
    reg.encoding_ = Encoding::kUtf8;
    text = bytes;
  } else {
    text = dbf::toUtf8(bytes, dbf::CodePage::kCp1252);
  }
  std::optional<RegistryMode> mode;
  std::string_view rest = text;
  int lineNo = 0;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    std::string_view raw = rest.substr(0, nl);
    // A last line without a newline is still parsed, and a final newline adds no empty line at the
    // end.
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // The raw text is kept so that comment and blank lines can be written back exactly as read.
    FileLine line{std::string(raw)};
    const std::string_view t = base::trim(raw, base::kBlankOrTab);
    if (t.empty() || t.front() == ';') {
      reg.lines_.push_back(std::move(line));
      continue;
    }
    const auto eq = t.find('=');
    const std::string key = base::upperAscii(base::trim(t.substr(0, eq), base::kBlankOrTab));
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : base::trim(t.substr(eq + 1), base::kBlankOrTab);
    // Any other non-comment line rejects the whole file, so load returns either a complete
    // registry or an error, never a partial one.
    if (eq == std::string_view::npos || (key != "MODUS" && key != "FIRMA")) {
      out.error = damaged(lineNo, "Erwartet wird MODUS=… oder FIRMA=Nummer;Mandant;Name.");
      return out;
    }
    if (key == "MODUS") {
      if (mode) {
        out.error = damaged(lineNo, "Die Zeile MODUS darf nur einmal vorkommen.");
        return out;
      }
      const std::string v = base::upperAscii(value);
      if (v == "EINZELFIRMA") {
        mode = RegistryMode::kSingle;
      } else if (v == "MEHRFIRMEN") {
        mode = RegistryMode::kMulti;
      } else {
        out.error = damaged(lineNo, "Der Modus muss EINZELFIRMA oder MEHRFIRMEN sein.");
        return out;
      }
      // Marking the line lets save rewrite it from mode_ instead of from the stored text.
      line.mode = true;
      reg.lines_.push_back(std::move(line));
      continue;
    }
    const auto s1 = value.find(';');
    // Only the first two semicolons split the value, so "1;0;A;B" gives the name "A;B".
    const auto s2 = s1 == std::string_view::npos ? s1 : value.find(';', s1 + 1);
    if (s2 == std::string_view::npos) {
      out.error = damaged(lineNo, "Erwartet wird FIRMA=Nummer;Mandant;Name.");
      return out;
    }
    const auto number = smallNumber(value.substr(0, s1), 2);
    const auto mandant = smallNumber(value.substr(s1 + 1, s2 - s1 - 1), 5);
    const std::string cFirma(base::trim(value.substr(s2 + 1), base::kBlankOrTab));
    if (!number || *number < 1 || *number > 99) {
      out.error = damaged(lineNo, "Die Firmennummer muss zwischen 1 und 99 liegen.");
      return out;
    }
    if (!mandant || *mandant > kMaxMandant) {
      out.error =
          damaged(lineNo, "Die Mandantennummer muss zwischen 0 und " + std::to_string(kMaxMandant) + " liegen.");
      return out;
    }
    if (reg.find(*number) != nullptr) {
      out.error = damaged(lineNo, "Die Firmennummer " + base::zeroPadded(*number, 2) + " ist doppelt vergeben.");
      return out;
    }
    if (cFirma.empty()) {
      out.error = damaged(lineNo, "Der Firmenname fehlt.");
      return out;
    }
    // Records which entry this line holds, letting save write the current values of that entry at
    // the same place.
    line.entry = static_cast<int>(reg.entries_.size());
    reg.entries_.push_back({*number, *mandant, cFirma});
    reg.lines_.push_back(std::move(line));
  }
  // An empty list is reported before a missing mode line.
  if (reg.entries_.empty()) {
    out.error = RegistryError{Kind::kEmpty};
    return out;
  }
  if (!mode) {
    out.error = RegistryError{Kind::kNoMode};
    return out;
  }
  reg.mode_ = *mode;
  if (reg.mode_ == RegistryMode::kSingle && reg.entries_.size() > 1) {
    int second = 0;
    for (const auto& l : reg.lines_) {
      if (l.entry == 1) break;
      ++second;
    }
    // Line numbers count file lines; lines_ holds every line, so the index is the line number - 1.
    out.error = damaged(second + 1, "Im Einzelfirmenbetrieb darf nur eine Firma eingetragen sein.");
    return out;
  }
  out.registry = std::move(reg);
  return out;
}

std::optional<RegistryError> CompanyRegistry::save(const std::string& programDir) const {
  std::vector<std::string> text;
  // A registry that was not loaded has no recorded lines and is written as a fresh file with a
  // header, the mode line and one line per entry.
  if (lines_.empty()) {
    text = {"; Firmenliste von Lumo-Zentor",
            "; MODUS=EINZELFIRMA: genau eine Firma, ihre Daten liegen im Programmverzeichnis.",
            "; MODUS=MEHRFIRMEN: jede Firma hat ihre Daten im Unterverzeichnis FIRMAnn.",
            "; Je Firma eine Zeile FIRMA=Nummer (1-99);Mandant;Name", modeLine(mode_)};
    for (const auto& e : entries_) text.push_back(firmaLine(e));
  } else {
    size_t lastEntryLine = 0;
    bool haveEntryLine = false;
    for (const auto& l : lines_) {
      // Recorded lines whose entry index is not below entries_.size() fall through to the other
      // branches.
      if (l.entry >= 0 && static_cast<size_t>(l.entry) < entries_.size()) {
        text.push_back(firmaLine(entries_[static_cast<size_t>(l.entry)]));
        lastEntryLine = text.size();
        haveEntryLine = true;
      } else if (l.mode) {
        text.push_back(modeLine(mode_));
      } else {
        text.push_back(l.text);
      }
    }
    size_t known = 0;
    // Entries past the count of recorded entry lines were added after loading. They are inserted
    // just after the last FIRMA line, or at the end if there is none. With lines comment, MODUS,
    // FIRMA, comment and two entries, the new line lands at index 3, before the final comment.
    for (const auto& l : lines_) known += l.entry >= 0 ? 1 : 0;
    std::vector<std::string> added;
    for (size_t i = known; i < entries_.size(); ++i) added.push_back(firmaLine(entries_[i]));
    const size_t at = haveEntryLine ? lastEntryLine : text.size();
    text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  }
  std::string bytes;
  // Lines always end in CRLF, whatever endings the loaded file used.
  for (const auto& t : text) bytes += t + "\r\n";
  if (encoding_ == Encoding::kCp1252) bytes = dbf::fromUtf8(bytes, dbf::CodePage::kCp1252);
  if (encoding_ == Encoding::kUtf8WithBom) bytes.insert(0, os::kUtf8Bom);
  const std::string dir = os::withTrailingSeparator(programDir);
  // An existing file's spelling of the name is kept so that it is replaced rather than joined by a
  // second file differing only in case.
  const auto existing = os::findIgnoringCase(programDir, kRegistryFileName);
  const auto status = os::replaceFileAtomically(dir + existing.value_or(std::string(kRegistryFileName)), bytes);
  if (!status.ok()) {
    RegistryError e{Kind::kUnwritable};
    e.detail = status.message();
    return e;
  }
  return std::nullopt;
}

std::string companyDirectoryName(int nFirma) { return "FIRMA" + base::zeroPadded(nFirma, 2); }

std::string companyDataDirectory(const std::string& programDir, int nFirma) {
  const std::string name = companyDirectoryName(nFirma);
  // An existing company folder in any case is reused. Otherwise the upper-case FIRMAnn name is
  // used.
  return os::withTrailingSeparator(os::withTrailingSeparator(programDir) +
                                   os::findIgnoringCase(programDir, name).value_or(name));
}

std::optional<CompanyEntry> GETFIRMA(Globals& g, const CompanyRegistry& registry, const CompanyChooser& choose) {
  if (registry.entries().empty()) return std::nullopt;
  // In single-company mode the data lives in the program directory and the chooser is not called.
  // In multi-company mode a missing chooser, a cancelled choice or an index out of range returns
  // nullopt and leaves the data directory unchanged.
  if (registry.mode() == RegistryMode::kSingle) {
    g.setDataDirectory(g.programDirectory());
    return registry.entries().front();
  }
  const auto chosen = choose ? choose(registry.displayLines()) : std::nullopt;
  if (!chosen || *chosen >= registry.entries().size()) return std::nullopt;
  const CompanyEntry& entry = registry.entries()[*chosen];
  g.setDataDirectory(companyDataDirectory(g.programDirectory(), entry.nFirma));
  return entry;
}

bool CHKPROJECTDIR(const Globals& g, base::MessageService& messages) {
  // When data and program directory are the same folder, data files there are expected and nothing
  // is checked.
  if (sameDirectory(g.dataDirectory(), g.programDirectory())) return true;
  std::vector<std::string> names;
  for (const auto& n : os::listDirectory(g.programDirectory())) names.push_back(base::upperAscii(n));
  const auto present = [&](std::string_view wanted) {
    for (const auto& n : names) {
      if (n == wanted) return true;
    }
    return false;
  };
  const auto anyUms = [&] {
    for (const auto& n : names) {
      // At least 7 characters, so "UMS.DBF" itself matches as well as names such as "UMS2023.DBF".
      if (n.size() >= 7 && n.compare(0, 3, "UMS") == 0 && n.compare(n.size() - 4, 4, ".DBF") == 0) return true;
    }
    return false;
  };
  const bool found = present("AGR.DBF") || present("ART.DBF") || present("TXT.DBF") || present("AKO.DBF") ||
                     present("APO.DBF") || anyUms() || present("FDT.INI");
  if (!found) return true;
  messages.error("Datenfiles im Programmverzeichnis", "ZENTOR");
  return false;
}

}  // namespace zentor::app
