/*
 * Turns the text of a report definition into a ReportDefinition, one statement per logical line.
 * run joins lines that end in a backslash and drops blank lines, '#' lines and a leading
 * byte-order mark. splitLine then cuts each line into a keyword and tokens, and statement or
 * element fills def_ from them. The attribute helpers mark each token they consume, and leftovers
 * rejects any statement that still has an unmarked token. A "band" statement opens a band that
 * collects element statements until "end". Groups, the master and relation parents must be
 * declared above the statements that name them.
 */
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "report/definition.h"
#include "strutil.h"

namespace zentor::report {
namespace {

using dbf::Result;
using dbf::Status;

// One value written after "key=" or on its own: a bare word or number, a "quoted text" or an
// {expression}.
struct Token {
  enum class Kind { kWord, kString, kExpr } kind = Kind::kWord;
  std::string key;  // empty for a positional value
  std::string text;
  // Set by find and flag; leftovers reports the first token still false.
  bool used = false;
};

struct Statement {
  int line = 0;
  std::string keyword;  // lower case
  std::vector<Token> tokens;
};

class Parser {
 public:
  Parser(std::string_view text, std::string fileName) : text_(text), file_(std::move(fileName)) {}

  Result<ReportDefinition> run();

 private:
  Status error(int line, const std::string& what) const {
    return Status::Syntax(file_ + ":" + std::to_string(line) + ": " + what);
  }
  Status splitLine(std::string_view line, int lineNo, Statement* out) const;
  Status statement(Statement& st);
  Status element(Statement& st, Band& band);
  Status finish();

  // Attribute access; each marks the token used so that leftovers can be reported.
  Token* find(Statement& st, std::string_view key);
  Status word(Statement& st, std::string_view key, std::string* out, bool required = false);
  Status str(Statement& st, std::string_view key, std::string* out);
  Status number(Statement& st, std::string_view key, double* out, bool required = false);
  Status expr(Statement& st, std::string_view key, ExprText* out, bool required = false);
  bool flag(Statement& st, std::string_view name);
  Status fontAttrs(Statement& st, Font* font);
  Status leftovers(const Statement& st) const;

  std::string_view text_;
  std::string file_;
  ReportDefinition def_;
  Band* band_ = nullptr;  // the open band, between "band" and "end"
  // Allows only one master statement, and lets relations take the master as parent.
  bool haveMaster_ = false;
};

// Letters, digits, _ . - + : and every byte of 0x80 or above, so multi-byte UTF-8 stays inside one
// word.
bool wordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' || c == '+' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// The keyword is the leading run of word characters, lower-cased. Each later item is a bare word,
// key=value, "text" or {expression}, and a '#' between items ends the line. Example: text x=10
// value={NAME} gives keyword "text" plus tokens x (word "10") and value (expression "NAME").
Status Parser::splitLine(std::string_view s, int lineNo, Statement* out) const {
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  };
  skipBlanks();
  const size_t kwStart = i;
  while (i < s.size() && wordChar(s[i])) ++i;
  out->keyword = base::lowerAscii(s.substr(kwStart, i - kwStart));
  out->line = lineNo;
  if (out->keyword.empty()) return error(lineNo, "expected a keyword");
  for (;;) {
    skipBlanks();
    if (i >= s.size() || s[i] == '#') break;
    Token t;
    if (wordChar(s[i])) {
      const size_t st = i;
      while (i < s.size() && wordChar(s[i])) ++i;
      std::string w(s.substr(st, i - st));
      // A word followed by '=' becomes the key, and the branches below parse its value. A blank or
      // the end of the line right after '=' is an error.
      if (i < s.size() && s[i] == '=') {
        t.key = base::lowerAscii(w);
        ++i;
        if (i >= s.size() || s[i] == ' ' || s[i] == '\t') return error(lineNo, "no value after '" + w + "='");
      } else {
        t.text = w;
        out->tokens.push_back(std::move(t));
        continue;
      }
    }
    if (s[i] == '"') {
      t.kind = Token::Kind::kString;
      ++i;
      bool closed = false;
      while (i < s.size()) {
        const char c = s[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // Inside quotes \n becomes a newline and any other escaped character stands for itself, so
        // \" keeps a quote in the text.
        if (c == '\\' && i < s.size()) {
          const char e = s[i++];
          t.text += e == 'n' ? '\n' : e;
        } else {
          t.text += c;
        }
      }
      if (!closed) return error(lineNo, "text not closed by '\"'");
    } else if (s[i] == '{') {
      t.kind = Token::Kind::kExpr;
      ++i;
      // Braces inside quotes in the expression are not counted, so {IIF(A, "}", B)} ends at its
      // last brace, not the quoted one.
      int depth = 1;
      char quote = 0;
      const size_t st = i;
      while (i < s.size()) {
        const char c = s[i];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
          quote = c;
        } else if (c == '{') {
          ++depth;
        } else if (c == '}' && --depth == 0) {
          break;
        }
        ++i;
      }
      if (i >= s.size()) return error(lineNo, "expression not closed by '}'");
      t.text = std::string(base::trim(s.substr(st, i - st), base::kBlankOrTab));
      ++i;
      if (t.text.empty()) return error(lineNo, "empty expression");
    } else if (wordChar(s[i])) {
      const size_t st = i;
      while (i < s.size() && wordChar(s[i])) ++i;
      t.text = std::string(s.substr(st, i - st));
    } else {
      return error(lineNo, std::string("unexpected character '") + s[i] + "'");
    }
    out->tokens.push_back(std::move(t));
  }
  return Status::OK();
}

// Keys were lower-cased by splitLine and are compared exactly, so callers pass lower-case keys.
// Only the first token with a key is marked, so a repeated key stays unused and leftovers reports
// it as an unknown attribute.
Token* Parser::find(Statement& st, std::string_view key) {
  for (auto& t : st.tokens) {
    if (!t.key.empty() && t.key == key) {
      t.used = true;
      return &t;
    }
  }
  return nullptr;
}

// Accepts a word or a quoted text but not an expression. An optional key that is absent leaves
// *out unchanged, so the caller's default stands.
Status Parser::word(Statement& st, std::string_view key, std::string* out, bool required) {
  Token* t = find(st, key);
  if (!t) return required ? error(st.line, st.keyword + ": '" + std::string(key) + "=' is missing") : Status::OK();
  if (t->kind == Token::Kind::kExpr)
    return error(st.line, "'" + std::string(key) + "' takes a name, not an expression");
  *out = t->text;
  return Status::OK();
}

Status Parser::str(Statement& st, std::string_view key, std::string* out) {
  Token* t = find(st, key);
  if (!t) return Status::OK();
  if (t->kind == Token::Kind::kExpr)
    return error(st.line, "'" + std::string(key) + "' takes a text, not an expression");
  *out = t->text;
  return Status::OK();
}

// Only a bare word that parseNumber accepts is valid; a quoted "12" is rejected.
Status Parser::number(Statement& st, std::string_view key, double* out, bool required) {
  Token* t = find(st, key);
  if (!t) return required ? error(st.line, st.keyword + ": '" + std::string(key) + "=' is missing") : Status::OK();
  double v = 0;
  if (t->kind != Token::Kind::kWord || !parseNumber(t->text, &v)) {
    return error(st.line, "'" + std::string(key) + "' needs a number, got '" + t->text + "'");
  }
  *out = v;
  return Status::OK();
}

Status Parser::expr(Statement& st, std::string_view key, ExprText* out, bool required) {
  Token* t = find(st, key);
  if (!t) return required ? error(st.line, st.keyword + ": '" + std::string(key) + "={...}' is missing") : Status::OK();
  if (t->kind != Token::Kind::kExpr) {
    return error(st.line, "'" + std::string(key) + "' needs an expression in braces, got '" + t->text + "'");
  }
  out->text = t->text;
  out->line = st.line;
  return Status::OK();
}

// Matches positional bare words case-insensitively, and marks only the first match.
bool Parser::flag(Statement& st, std::string_view name) {
  for (auto& t : st.tokens) {
    if (t.key.empty() && t.kind == Token::Kind::kWord && base::lowerAscii(t.text) == name) {
      t.used = true;
      return true;
    }
  }
  return false;
}

// The size check also applies to an inherited size when no size= is given. bold and italic are
// applied before regular, so "bold regular" ends with neither.
Status Parser::fontAttrs(Statement& st, Font* font) {
  std::string family;
  if (auto s = word(st, "font", &family); !s.ok()) return s;
  if (!family.empty()) font->family = family;
  if (auto s = number(st, "size", &font->size); !s.ok()) return s;
  if (font->size <= 0 || font->size > 200) return error(st.line, "font size out of range");
  if (flag(st, "bold")) font->bold = true;
  if (flag(st, "italic")) font->italic = true;
  if (flag(st, "regular")) font->bold = font->italic = false;
  return Status::OK();
}

// Reports only the first unused token, whether a keyed attribute or a stray positional value.
Status Parser::leftovers(const Statement& st) const {
  for (const auto& t : st.tokens) {
    if (t.used) continue;
    if (!t.key.empty()) return error(st.line, "unknown attribute '" + t.key + "' for " + st.keyword);
    return error(st.line, "unexpected '" + t.text + "' in " + st.keyword);
  }
  return Status::OK();
}

// Each element starts from def_.font as it stands now, so a font statement affects only the
// elements written after it.
Status Parser::element(Statement& st, Band& band) {
  Element e;
  e.line = st.line;
  e.font = def_.font;
  const std::string& k = st.keyword;
  if (k == "text")
    e.kind = ElementKind::kText;
  else if (k == "static")
    e.kind = ElementKind::kStatic;
  else if (k == "line")
    e.kind = ElementKind::kLine;
  else if (k == "box")
    e.kind = ElementKind::kBox;
  else if (k == "image")
    e.kind = ElementKind::kImage;
  else if (k == "qr")
    e.kind = ElementKind::kQr;
  else
    return error(st.line, "unknown element '" + k + "' (text, static, line, box, image, qr)");

  const bool isLine = e.kind == ElementKind::kLine;
  Status s;
  if (!(s = number(st, "x", &e.x)).ok() || !(s = number(st, "y", &e.y)).ok()) return s;
  if (isLine) {
    // A line's end defaults to its start, so x=10 y=5 x2=100 gives a horizontal line at y 5.
    e.x2 = e.x;
    e.y2 = e.y;
    if (!(s = number(st, "x2", &e.x2)).ok() || !(s = number(st, "y2", &e.y2)).ok()) return s;
  } else {
    const bool isQr = e.kind == ElementKind::kQr;
    const bool sizeRequired = e.kind == ElementKind::kBox || e.kind == ElementKind::kImage;
    // w is required for box, image and qr, h only for box and image; otherwise they keep their
    // initial values.
    if (!(s = number(st, "w", &e.w, sizeRequired || isQr)).ok()) return s;
    if (!(s = number(st, "h", &e.h, sizeRequired)).ok()) return s;
    if (e.w < 0 || e.h < 0) return error(st.line, "negative size");
    if (isQr) {
      // A QR code is square: w is its side, the quiet zone included.
      if (e.w <= 0 || (e.h > 0 && std::abs(e.h - e.w) > 1e-9)) return error(st.line, "qr: a square of side w > 0");
      e.h = e.w;
    }
  }
  if (!(s = expr(st, "if", &e.condition)).ok()) return s;

  switch (e.kind) {
    case ElementKind::kText:
      if (!(s = expr(st, "value", &e.value, true)).ok()) return s;
      break;
    case ElementKind::kStatic: {
      Token* t = find(st, "text");
      // Only a quoted text is accepted; text=Hello as a bare word fails here.
      if (!t || t->kind != Token::Kind::kString) return error(st.line, "static: 'text=\"...\"' is missing");
      e.text = t->text;
      break;
    }
    case ElementKind::kImage:
      if (!(s = expr(st, "file", &e.value, true)).ok()) return s;
      break;
    case ElementKind::kQr:
      if (!(s = expr(st, "value", &e.value, true)).ok()) return s;
      break;
    case ElementKind::kLine:
    case ElementKind::kBox:
      if (!(s = number(st, "width", &e.lineWidth)).ok()) return s;
      if (e.kind == ElementKind::kBox) {
        // -1 means no fill. Any negative value maps to -1, and fractions are cut, so 127.8 becomes
        // 127.
        double fill = -1;
        if (!(s = number(st, "fill", &fill)).ok()) return s;
        if (fill > 255) return error(st.line, "fill is a grey level from 0 (black) to 255 (white)");
        e.fillGray = fill < 0 ? -1 : static_cast<int>(fill);
      }
      break;
  }
  if (e.kind == ElementKind::kText || e.kind == ElementKind::kStatic) {
    if (!(s = fontAttrs(st, &e.font)).ok()) return s;
    std::string align;
    if (!(s = word(st, "align", &align)).ok()) return s;
    align = base::lowerAscii(align);
    if (align == "right")
      e.align = Align::kRight;
    else if (align == "center")
      e.align = Align::kCenter;
    else if (align.empty() || align == "left")
      e.align = Align::kLeft;
    else
      return error(st.line, "align is left, center or right, not '" + align + "'");
    e.grow = flag(st, "grow");
  }
  if (e.kind == ElementKind::kText) {
    // -1 leaves decimals unset; 2.7 is cut to 2.
    double dec = -1;
    if (!(s = number(st, "decimals", &dec)).ok()) return s;
    if (dec > 10) return error(st.line, "too many decimals");
    e.format.decimals = dec < 0 ? -1 : static_cast<int>(dec);
    e.format.thousands = flag(st, "thousands");
    e.format.blankZero = flag(st, "blankzero");
    if (!(s = str(st, "picture", &e.format.picture)).ok()) return s;
  }
  if (!(s = leftovers(st)).ok()) return s;
  // A width of 0 stretches to the right edge of the body. For example, with bodyWidth() 190 and x
  // 40, w becomes 150, and an x past the body gives 0.
  if (e.kind != ElementKind::kLine && e.w == 0) e.w = std::max(0.0, def_.page.bodyWidth() - e.x);
  band.elements.push_back(std::move(e));
  return Status::OK();
}

// Inside an open band every keyword except "end" and "band" is taken as an element. Outside a band
// the keyword must be one of the top-level statements.
Status Parser::statement(Statement& st) {
  const std::string& k = st.keyword;
  Status s;
  if (band_) {
    if (k == "end") {
      band_ = nullptr;
      // "end" takes no attributes.
      return leftovers(st);
    }
    if (k == "band") return error(st.line, "band inside a band (missing 'end' before)");
    return element(st, *band_);
  }
  if (k == "end") return error(st.line, "'end' without a band");
  if (k == "report") {
    if (!(s = str(st, "name", &def_.name)).ok() || !(s = str(st, "title", &def_.title)).ok()) return s;
  } else if (k == "page") {
    std::string format = "A4", orientation = "portrait";
    if (!(s = word(st, "format", &format)).ok() || !(s = word(st, "orientation", &orientation)).ok()) return s;
    // Portrait width and height in millimetres; landscape swaps them below.
    static const std::map<std::string, std::pair<double, double>> kFormats = {
        {"a3", {297, 420}}, {"a4", {210, 297}}, {"a5", {148, 210}}, {"letter", {215.9, 279.4}}};
    auto it = kFormats.find(base::lowerAscii(format));
    if (it == kFormats.end()) return error(st.line, "unknown page format '" + format + "' (A3, A4, A5, Letter)");
    auto [w, h] = it->second;
    orientation = base::lowerAscii(orientation);
    if (orientation == "landscape")
      std::swap(w, h);
    else if (orientation != "portrait")
      return error(st.line, "orientation is portrait or landscape");
    // A paper size of its own (labels, slips) overrides the format.
    if (!(s = number(st, "width", &w)).ok() || !(s = number(st, "height", &h)).ok()) return s;
    // Applies whether the size came from the format or from width/height.
    if (w < 20 || h < 20 || w > 2000 || h > 2000) return error(st.line, "page size out of range");
    def_.page.width = w;
    def_.page.height = h;
    PageSpec& p = def_.page;
    if (!(s = number(st, "left", &p.left)).ok() || !(s = number(st, "right", &p.right)).ok() ||
        !(s = number(st, "top", &p.top)).ok() || !(s = number(st, "bottom", &p.bottom)).ok()) {
      return s;
    }
    // The margins must leave more than 10 on each axis. On a 210-wide page, left=100 and right=100
    // sum to 200, which equals 210-10 and fails.
    if (p.left < 0 || p.right < 0 || p.top < 0 || p.bottom < 0 || p.left + p.right >= p.width - 10 ||
        p.top + p.bottom >= p.height - 10) {
      return error(st.line, "margins leave no room on the page");
    }
  } else if (k == "font") {
    std::string family;
    if (!(s = word(st, "family", &family)).ok()) return s;
    if (!family.empty()) def_.font.family = family;
    if (!(s = fontAttrs(st, &def_.font)).ok()) return s;
  } else if (k == "variable") {
    Variable v;
    v.line = st.line;
    std::string type;
    if (!(s = word(st, "name", &v.name, true)).ok() || !(s = word(st, "type", &type, true)).ok()) return s;
    type = base::lowerAscii(type);
    // One-letter type codes are accepted alongside the full names.
    if (type == "text" || type == "c")
      v.initial = dbf::Value(std::string());
    else if (type == "number" || type == "n")
      v.initial = dbf::Value(0.0);
    else if (type == "date" || type == "d")
      v.initial = dbf::Value(dbf::Date());
    else if (type == "logical" || type == "l")
      v.initial = dbf::Value::logical(false);
    else
      return error(st.line, "variable type is text, number, date or logical, not '" + type + "'");
    // Variable names are compared case-insensitively, so Total and TOTAL clash.
    for (const auto& o : def_.variables) {
      if (base::equalsIgnoringCase(o.name, v.name)) return error(st.line, "variable '" + v.name + "' declared twice");
    }
    def_.variables.push_back(std::move(v));
  } else if (k == "master") {
    if (haveMaster_) return error(st.line, "a second master");
    haveMaster_ = true;
    if (!(s = word(st, "alias", &def_.data.master, true)).ok() ||
        !(s = word(st, "order", &def_.data.masterOrder)).ok()) {
      return s;
    }
    def_.data.master = base::upperAscii(def_.data.master);
    def_.data.masterOrder = base::upperAscii(def_.data.masterOrder);
  } else if (k == "select") {
    // Exactly one positional expression. The token is marked by hand because no helper looks it
    // up.
    if (st.tokens.size() != 1 || st.tokens[0].kind != Token::Kind::kExpr || !st.tokens[0].key.empty()) {
      return error(st.line, "select takes one expression in braces");
    }
    st.tokens[0].used = true;
    def_.data.select = {st.tokens[0].text, st.line};
  } else if (k == "sort") {
    if (st.tokens.size() != 1 || st.tokens[0].kind != Token::Kind::kExpr || !st.tokens[0].key.empty()) {
      return error(st.line, "sort takes one expression in braces");
    }
    st.tokens[0].used = true;
    def_.data.sort = {st.tokens[0].text, st.line};
  } else if (k == "range") {
    if (!(s = expr(st, "seek", &def_.data.seek)).ok() || !(s = expr(st, "while", &def_.data.whileCond)).ok()) return s;
  } else if (k == "relation" || k == "lookup") {
    Relation r;
    r.line = st.line;
    r.many = k == "relation";
    if (!(s = word(st, "alias", &r.alias, true)).ok() || !(s = word(st, "parent", &r.parent, true)).ok() ||
        !(s = expr(st, "key", &r.key, true)).ok() || !(s = word(st, "order", &r.order)).ok()) {
      return s;
    }
    if (r.many) r.outer = flag(st, "outer");
    r.alias = base::upperAscii(r.alias);
    r.parent = base::upperAscii(r.parent);
    r.order = base::upperAscii(r.order);
    // The parent counts as known if it is the master, or, through the loop below, a relation
    // declared above.
    bool parentKnown = r.parent == def_.data.master && haveMaster_;
    for (const auto& o : def_.data.relations) {
      if (o.alias == r.alias) return error(st.line, "table '" + r.alias + "' related twice");
      if (o.alias == r.parent) parentKnown = true;
      // A parent may carry only one relation with many rows.
      if (r.many && o.many && o.parent == r.parent) {
        return error(st.line, "'" + r.parent + "' already has a relation with many rows");
      }
    }
    // Checked after the loop, so a relation named like the master is rejected even when nothing
    // else is wrong.
    if (r.alias == def_.data.master) return error(st.line, "the master cannot be related to itself");
    if (!parentKnown)
      return error(st.line, "parent '" + r.parent + "' is neither the master nor a related table above");
    if (r.many && r.parent != def_.data.master) {
      // Rows of two independent lists would multiply; a list hangs off the master or a list.
      bool parentIsList = false;
      for (const auto& o : def_.data.relations) parentIsList = parentIsList || (o.alias == r.parent && o.many);
      if (!parentIsList)
        return error(st.line, "a relation with many rows needs the master or another such relation as parent");
    }
    def_.data.relations.push_back(std::move(r));
  } else if (k == "group") {
    Group g;
    g.line = st.line;
    if (!(s = word(st, "name", &g.name, true)).ok() || !(s = expr(st, "key", &g.key, true)).ok()) return s;
    g.name = base::upperAscii(g.name);
    g.newPage = flag(st, "newpage");
    for (const auto& o : def_.groups) {
      if (o.name == g.name) return error(st.line, "group '" + g.name + "' declared twice");
    }
    def_.groups.push_back(std::move(g));
  } else if (k == "total") {
    Total t;
    t.line = st.line;
    if (!(s = word(st, "name", &t.name, true)).ok()) return s;
    // sum takes precedence. If both sum= and count are given, count stays unused and leftovers
    // rejects it.
    if (Token* sum = find(st, "sum")) {
      if (sum->kind != Token::Kind::kExpr) return error(st.line, "'sum' needs an expression in braces");
      t.value = {sum->text, st.line};
    } else if (flag(st, "count")) {
      t.kind = TotalKind::kCount;
    } else {
      return error(st.line, "total needs 'sum={...}' or 'count'");
    }
    if (!(s = expr(st, "when", &t.when)).ok()) return s;
    // The default is "report". Any value other than REPORT or PAGE names a group, upper-cased to
    // match group names.
    std::string reset = "report";
    if (!(s = word(st, "reset", &reset)).ok()) return s;
    reset = base::upperAscii(reset);
    if (reset == "REPORT") {
      t.reset = TotalReset::kReport;
    } else if (reset == "PAGE") {
      t.reset = TotalReset::kPage;
    } else {
      t.reset = TotalReset::kGroup;
      t.group = reset;
      bool known = false;
      for (const auto& g : def_.groups) known = known || g.name == reset;
      if (!known) return error(st.line, "reset names no group declared above: '" + reset + "'");
    }
    for (const auto& o : def_.totals) {
      if (base::equalsIgnoringCase(o.name, t.name)) return error(st.line, "total '" + t.name + "' declared twice");
    }
    def_.totals.push_back(std::move(t));
  } else if (k == "band") {
    Band b;
    b.line = st.line;
    // The band kind must be the first token, a positional bare word.
    if (st.tokens.empty() || !st.tokens[0].key.empty() || st.tokens[0].kind != Token::Kind::kWord) {
      return error(st.line, "band needs its kind first");
    }
    st.tokens[0].used = true;
    const std::string kind = base::lowerAscii(st.tokens[0].text);
    static const std::map<std::string, BandKind> kKinds = {
        {"reportheader", BandKind::kReportHeader}, {"pageheader", BandKind::kPageHeader},
        {"groupheader", BandKind::kGroupHeader},   {"detail", BandKind::kDetail},
        {"groupfooter", BandKind::kGroupFooter},   {"pagefooter", BandKind::kPageFooter},
        {"summary", BandKind::kReportSummary}};
    auto it = kKinds.find(kind);
    if (it == kKinds.end()) return error(st.line, "unknown band kind '" + st.tokens[0].text + "'");
    b.kind = it->second;
    if (!(s = number(st, "height", &b.height, true)).ok()) return s;
    // Compared with the page height set so far, so a page statement written after the bands does
    // not recheck them.
    if (b.height < 0 || b.height > def_.page.height) return error(st.line, "band height out of range");
    if (!(s = expr(st, "if", &b.condition)).ok()) return s;
    b.keep = flag(st, "keep");
    if (b.kind == BandKind::kGroupHeader || b.kind == BandKind::kGroupFooter) {
      if (!(s = word(st, "group", &b.group, true)).ok()) return s;
      b.group = base::upperAscii(b.group);
      bool known = false;
      for (const auto& g : def_.groups) known = known || g.name == b.group;
      if (!known) return error(st.line, "band names no group declared above: '" + b.group + "'");
      // "repeat" is read only for group headers; on a footer it stays unused and leftovers rejects
      // it.
      if (b.kind == BandKind::kGroupHeader) b.repeat = flag(st, "repeat");
    }
    if (b.kind == BandKind::kDetail) {
      double cols = 1;
      if (!(s = number(st, "columns", &cols)).ok() || !(s = number(st, "pitch", &b.pitch)).ok()) return s;
      // columns must be whole, so 2.5 is rejected, while 3.0 passes and becomes 3.
      if (cols < 1 || cols > 20 || cols != std::floor(cols))
        return error(st.line, "columns is a whole number from 1 to 20");
      b.columns = static_cast<int>(cols);
      if (b.columns > 1 && b.pitch <= 0) return error(st.line, "columns need a pitch");
    }
    if (!(s = leftovers(st)).ok()) return s;
    def_.bands.push_back(std::move(b));
    // No band is pushed while this one is open, because a nested "band" is rejected, so the
    // pointer into def_.bands stays valid until "end".
    band_ = &def_.bands.back();
    return Status::OK();
  } else {
    return error(st.line, "unknown statement '" + k + "'");
  }
  return leftovers(st);
}

Result<ReportDefinition> Parser::run() {
  int lineNo = 0;
  int startLine = 0;
  std::string pending;
  size_t pos = 0;
  int openBandLine = 0;
  // <= lets a last line without a newline run; text ending in '\n' gives one final empty line,
  // which the blank check skips.
  while (pos <= text_.size()) {
    size_t eol = text_.find('\n', pos);
    if (eol == std::string_view::npos) eol = text_.size();
    std::string_view raw = text_.substr(pos, eol - pos);
    pos = eol + 1;
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (lineNo == 1 && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
    // A continued statement reports the line on which it began.
    if (pending.empty()) startLine = lineNo;
    std::string line = pending + std::string(raw);
    pending.clear();
    if (!line.empty() && line.back() == '\\') {
      line.pop_back();
      pending = line + " ";
      // A backslash on the last line has nothing to join, so it is an error.
      if (pos > text_.size()) return error(startLine, "continuation at the end of the file");
      continue;
    }
    const std::string t(base::trim(line, base::kBlankOrTab));
    if (t.empty() || t[0] == '#') {
      if (pos > text_.size()) break;
      continue;
    }
    Statement st;
    if (auto s = splitLine(t, startLine, &st); !s.ok()) return s;
    const bool wasInBand = band_ != nullptr;
    if (auto s = statement(st); !s.ok()) return s;
    // Records where a band opened, for the unclosed-band error after the loop.
    if (!wasInBand && band_) openBandLine = startLine;
    if (pos > text_.size()) break;
  }
  if (band_) return error(openBandLine, "band not closed by 'end'");
  return std::move(def_);
}

}  // namespace

Result<ReportDefinition> parseReport(std::string_view text, const std::string& fileName) {
  Parser p(text, fileName);
  return p.run();
}

// Reads the whole file in binary, so carriage returns reach run, which strips them. Parse errors
// cite only the part of the path after the last slash or backslash.
Result<ReportDefinition> loadReportFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::NotFound("report file " + path + " cannot be opened");
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return Status::IoError("report file " + path + " cannot be read");
  const std::string text = ss.str();
  const size_t slash = path.find_last_of("/\\");
  return parseReport(text, slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace zentor::report
