#include "report/layout.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "report/format.h"
#include "strutil.h"

namespace zentor::report {

using dbf::Expression;
using dbf::Result;
using dbf::Status;
using dbf::Value;
using dbf::ValueSource;
using dbf::ValueType;

// ---------------------------------------------------------------------------------------------
// Variables

struct VariableStore::Slot {
  std::string name;
  Value value;
};

namespace {

class SlotSource : public ValueSource {
 public:
  explicit SlotSource(std::shared_ptr<const Value> v) : v_(std::move(v)) {}
  Value get() const override { return *v_; }
  // A caller may hand a value of another kind than declared; the type is only known per call.
  ValueType type() const override { return ValueType::kNil; }

 private:
  std::shared_ptr<const Value> v_;
};

}  // namespace

VariableStore::VariableStore() = default;
VariableStore::~VariableStore() = default;

void VariableStore::declare(const std::string& name, const Value& initial) {
  if (has(name)) return;
  auto s = std::make_shared<Slot>();
  s->name = name;
  s->value = initial;
  slots_.push_back(std::move(s));
}

void VariableStore::set(const std::string& name, const Value& v) {
  for (auto& s : slots_) {
    if (base::equalsIgnoringCase(s->name, name)) {
      s->value = v;
      return;
    }
  }
  auto s = std::make_shared<Slot>();
  s->name = name;
  s->value = v;
  slots_.push_back(std::move(s));
}

bool VariableStore::has(std::string_view name) const {
  for (const auto& s : slots_) {
    if (base::equalsIgnoringCase(s->name, name)) return true;
  }
  return false;
}

Value VariableStore::get(std::string_view name) const {
  for (const auto& s : slots_) {
    if (base::equalsIgnoringCase(s->name, name)) return s->value;
  }
  return Value();
}

std::shared_ptr<const ValueSource> VariableStore::source(std::string_view name) const {
  for (const auto& s : slots_) {
    if (base::equalsIgnoringCase(s->name, name)) {
      return std::make_shared<SlotSource>(std::shared_ptr<const Value>(s, &s->value));
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Layout

namespace {

constexpr double kEps = 1e-6;

struct RunState {
  std::vector<Value> cur, prev;
  const std::vector<Value>* view = &cur;
  std::vector<double> totals;
  int page = 0;
  int pageCount = 0;
  bool lastPage = false;
  bool carried = false;  // the page break lies inside the data: totals carry over
};

template <class F>
class FnSource : public ValueSource {
 public:
  FnSource(F f, ValueType t) : f_(std::move(f)), t_(t) {}
  Value get() const override { return f_(); }
  ValueType type() const override { return t_; }

 private:
  F f_;
  ValueType t_;
};

template <class F>
std::shared_ptr<const ValueSource> makeSource(F f, ValueType t) {
  return std::make_shared<FnSource<F>>(std::move(f), t);
}

// A field of the row being shown, read from the layout's row buffer.
class RowSlotSource : public ValueSource {
 public:
  RowSlotSource(std::shared_ptr<RunState> st, int slot, ValueType type)
      : st_(std::move(st)), slot_(slot), type_(type) {}
  Value get() const override {
    const auto& row = *st_->view;
    return slot_ < static_cast<int>(row.size()) ? row[slot_] : Value();
  }
  ValueType type() const override { return type_; }
  bool getText(std::string& out) const override {
    const auto& row = *st_->view;
    if (slot_ >= static_cast<int>(row.size()) || !row[slot_].isCharacter()) return false;
    out.assign(row[slot_].text());
    return true;
  }

 private:
  std::shared_ptr<RunState> st_;
  int slot_;
  ValueType type_;
};

// What an expression reads besides the report's variables, noted while it is compiled.
struct Reads {
  bool row = false;        // fields of the row
  bool totals = false;     // totals
  bool pageCount = false;  // nPageCount
  bool page = false;       // nPage, lLastPage or lCarried
  std::vector<int> slots;  // the row's fields it reads
};

class ReportResolver : public dbf::Resolver {
 public:
  ReportResolver(std::shared_ptr<RunState> st, RowSource& src, const VariableStore& vars, const ReportDefinition& def)
      : st_(std::move(st)), src_(src), vars_(vars), def_(def) {}

  std::shared_ptr<const ValueSource> resolve(std::string_view alias, std::string_view name) override {
    if (alias.empty()) {
      if (auto v = vars_.source(name)) return v;
      for (size_t i = 0; i < def_.totals.size(); ++i) {
        if (base::equalsIgnoringCase(def_.totals[i].name, name)) {
          auto st = st_;
          reads.totals = true;
          return makeSource([st, i] { return Value(st->totals[i]); }, ValueType::kNumeric);
        }
      }
      auto st = st_;
      if (base::equalsIgnoringCase(name, "nPage")) {
        reads.page = true;
        return makeSource([st] { return Value(st->page); }, ValueType::kNumeric);
      }
      if (base::equalsIgnoringCase(name, "nPageCount")) {
        usesPageCount = true;
        reads.pageCount = true;
        return makeSource([st] { return Value(st->pageCount); }, ValueType::kNumeric);
      }
      if (base::equalsIgnoringCase(name, "lLastPage")) {
        reads.page = true;
        return makeSource([st] { return Value::logical(st->lastPage); }, ValueType::kLogical);
      }
      if (base::equalsIgnoringCase(name, "lCarried")) {
        reads.page = true;
        return makeSource([st] { return Value::logical(st->carried); }, ValueType::kLogical);
      }
    }
    const int slot = src_.bindField(alias, name);
    if (slot < 0) return nullptr;
    reads.row = true;
    if (std::find(reads.slots.begin(), reads.slots.end(), slot) == reads.slots.end()) reads.slots.push_back(slot);
    return std::make_shared<RowSlotSource>(st_, slot, src_.slotType(slot));
  }

  bool usesPageCount = false;
  Reads reads;  // of the expression being compiled; the caller resets it

 private:
  std::shared_ptr<RunState> st_;
  RowSource& src_;
  const VariableStore& vars_;
  const ReportDefinition& def_;
};

struct CElement {
  const Element* e = nullptr;
  FontRef font;  // the element's font as its text runs hold it
  Expression value;
  Expression cond;
  // The value reads nPageCount but cannot change the layout (a text of fixed size in a page
  // header or footer): laid out once with the count unknown, its text is filled in at the end.
  bool deferred = false;
  Reads reads;  // of the value
  // A value that reads nothing but fields and variables is formatted again only when one of
  // its fields changed: in a long list most columns repeat from row to row (the article of a
  // list by article, the VAT rate).
  bool cacheable = false;
  // A value that is one field of the row and nothing else (most columns of a list): its slot
  // and the type it was compiled for. Formatted from the row without evaluating the expression.
  int field = -1;
  ValueType fieldType = ValueType::kNil;
  struct Last {
    bool valid = false;
    std::vector<Value> fields;  // by reads.slots
    // The text broken into the lines the element shows, with their heights (elementLines).
    std::vector<std::string> lines;
    double h = 0, lineH = 0;
  };
  mutable Last last;
};

struct CBand {
  const Band* b = nullptr;
  Expression cond;
  std::vector<CElement> elements;
  // fixedHeight() of this run (the metrics are the run's).
  mutable bool fixedHeightKnown = false;
  mutable double fixedHeight = -1;
};

struct CGroup {
  const Group* g = nullptr;
  Expression key;
  std::vector<size_t> headers, footers;  // indices into bands
};

struct CTotal {
  const Total* t = nullptr;
  Expression value;
  Expression when;
  int group = -1;
};

// Whether an expression is nothing but a name, with or without an alias ("TXT", "Ums.DATUM",
// "APO->MENGE").
bool isPlainName(std::string_view t) {
  t = base::trim(t, base::kBlankOrTab);
  const auto name = [](std::string_view n) {
    if (n.empty() || std::isdigit(static_cast<unsigned char>(n[0]))) return false;
    return std::all_of(n.begin(), n.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
  };
  if (const size_t arrow = t.find("->"); arrow != std::string_view::npos) {
    return name(t.substr(0, arrow)) && name(t.substr(arrow + 2));
  }
  if (const size_t dot = t.find('.'); dot != std::string_view::npos) {
    return name(t.substr(0, dot)) && name(t.substr(dot + 1));
  }
  return name(t);
}

// A band as laid out: items relative to the band's top (x already absolute).
// What a deferred text needs to be evaluated again once the page count is known: the state it
// was laid out in (the row and the totals only when it reads them) and where its lines went.
struct PageCountText {
  const CElement* ce = nullptr;
  int page = 0;
  bool lastPage = false, carried = false;
  std::vector<Value> row;
  std::vector<double> totals;
  std::vector<bool> emptyLines;  // the lines it gave; only the non-empty ones became items
  size_t item = 0;               // its first item: in the band, then on the page
};

struct Rendered {
  std::vector<Item> items;
  double height = 0;
  std::vector<PageCountText> deferred;
};

double itemTop(const Item& it) {
  if (auto* t = std::get_if<TextRun>(&it)) return t->y;
  if (auto* l = std::get_if<LineItem>(&it)) return std::min(l->y1, l->y2);
  if (auto* r = std::get_if<RectItem>(&it)) return r->y;
  if (auto* q = std::get_if<QrItem>(&it)) return q->y;
  if (auto* c = std::get_if<ChartItem>(&it)) return c->y;
  return std::get<ImageItem>(it).y;
}

double itemBottom(const Item& it) {
  if (auto* t = std::get_if<TextRun>(&it)) return t->y + t->h;
  if (auto* l = std::get_if<LineItem>(&it)) return std::max(l->y1, l->y2);
  if (auto* r = std::get_if<RectItem>(&it)) return r->y + r->h;
  if (auto* q = std::get_if<QrItem>(&it)) return q->y + q->h;
  if (auto* c = std::get_if<ChartItem>(&it)) return c->y + c->h;
  const auto& i = std::get<ImageItem>(it);
  return i.y + i.h;
}

void shiftItem(Item& it, double dy) {
  std::visit(
      [dy](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, LineItem>) {
          x.y1 += dy;
          x.y2 += dy;
        } else {
          x.y += dy;
        }
      },
      it);
}

}  // namespace

struct CompiledReport::Impl {
  const ReportDefinition* def = nullptr;
  RowSource* src = nullptr;
  std::shared_ptr<RunState> st = std::make_shared<RunState>();
  std::vector<CBand> bands;
  std::vector<CGroup> groups;
  std::vector<CTotal> totals;
  bool usesPageCount = false;
  // nPageCount is read where it can change the layout: the report is laid out until the count
  // stands still, else once with the count's texts filled in at the end.
  bool pageCountShapesLayout = false;

  // ---- per run ----
  const TextMetrics* metrics = nullptr;
  Document doc;
  double y = 0;
  double bodyTop = 0, bodyBottom = 0;
  bool pageFresh = true;
  int activeGroups = 0;
  int column = 0;  // next column of a multi-column detail row
  double rowTop = 0, rowHeight = 0;
  size_t lastPageItems = 0;
  bool deferring = false;  // texts reading nPageCount are noted for resolvePageCount
  std::vector<PageCountText> pageCountTexts;

  Page& page() { return doc.pages.back(); }

  bool test(const Expression& e) const { return !e.valid() || e.test(); }

  // The lines an element shows of its text: all of them when it grows, else as many as its
  // box holds. Sets the element's height and line height.
  // Into `lines`, whose room is used again: a column's lines are broken anew for most rows.
  void elementLines(const Element& e, std::string s, double* h, double* lineH, std::vector<std::string>& lines) const {
    *lineH = metrics->lineHeight(e.font);
    const double boxH = e.h > 0 ? e.h : *lineH;
    bool broken = false;
    // A text that is one line and fits needs no breaking (wrapText would say so, at the price
    // of a copy).
    // (find_first_of would search the set once for every character.)
    if (std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; })) {
      size_t end = s.size();
      while (end > 0 && s[end - 1] == ' ') --end;
      if (end > 0 && metrics->width(std::string_view(s).substr(0, end), e.font) <= e.w + 1e-9) {
        s.resize(end);
        lines.resize(1);
        lines[0] = std::move(s);
        broken = true;
      }
    }
    if (!broken) lines = wrapText(s, e.w, e.font, *metrics);
    if (e.grow) {
      *h = std::max(boxH, static_cast<double>(lines.size()) * *lineH);
    } else {
      const size_t fit = std::max<size_t>(1, static_cast<size_t>((boxH + kEps) / *lineH));
      if (lines.size() > fit) lines.resize(fit);
      *h = boxH;
    }
  }

  // The element's value as text. A plain field is read from the row as its expression would
  // read it: a value of another type than it was compiled for is an error, and shows nothing.
  std::string formatted(const CElement& ce) const {
    if (ce.field < 0) return formatValue(ce.value.evaluate(), ce.e->format);
    const std::vector<Value>& row = *st->view;
    const size_t slot = static_cast<size_t>(ce.field);
    if (slot >= row.size() || (ce.fieldType != ValueType::kNil && row[slot].type() != ce.fieldType)) {
      return formatValue(Value(), ce.e->format);
    }
    return formatValue(row[slot], ce.e->format);
  }

  // The lines of a text or static element. A static text, and a value whose fields did not
  // change since the row before, keeps the lines it was broken into then: it is neither
  // formatted nor measured again. Kept lines are lent, not copied (`*kept`), since the page
  // copies them anyway; others are broken into `own`.
  const std::vector<std::string>& textLines(const CElement& ce, std::vector<std::string>& own, double* h, double* lineH,
                                            bool* kept) const {
    const Element& e = *ce.e;
    const bool fixed = e.kind == ElementKind::kStatic;
    *kept = fixed || ce.cacheable;
    if (!*kept) {
      elementLines(e, formatted(ce), h, lineH, own);
      return own;
    }
    CElement::Last& last = ce.last;
    bool same = last.valid;
    const std::vector<Value>& row = *st->view;
    for (size_t i = 0; !fixed && i < ce.reads.slots.size() && same; ++i) {
      const size_t slot = static_cast<size_t>(ce.reads.slots[i]);
      same = slot < row.size() && row[slot] == last.fields[i];
    }
    if (!same) {
      if (!fixed) {
        last.fields.resize(ce.reads.slots.size());
        for (size_t i = 0; i < ce.reads.slots.size(); ++i) {
          const size_t slot = static_cast<size_t>(ce.reads.slots[i]);
          last.fields[i] = slot < row.size() ? row[slot] : Value();
        }
      }
      elementLines(e, fixed ? e.text : formatted(ce), &last.h, &last.lineH, last.lines);
      last.valid = true;
    }
    *h = last.h;
    *lineH = last.lineH;
    return last.lines;
  }

  // An element of the band being laid out.
  struct Placed {
    const CElement* ce;
    std::vector<std::string> lines;
    const std::vector<std::string>* kept;  // the element's cached lines, else null: `lines` holds them
    double lineH = 0;
    double h = 0;  // actual height
    double growth = 0;
    double shift = 0;
  };
  // renderTo()'s list, whose room serves every band of the run (a band is laid out row by row).
  mutable std::vector<Placed> placedScratch;

  Rendered render(const CBand& band, double xOffset) const {
    Rendered r;
    r.height = renderTo(band, xOffset, 0, r.items, &r.deferred);
    return r;
  }

  // Lays the band out into `items`, `atY` below the page's top (0: relative to the band's top),
  // and gives its height. Texts that wait for the page count go to `deferred`, their item
  // indices counted in `items` (a body band has none: `deferred` may be null for it).
  double renderTo(const CBand& band, double xOffset, double atY, std::vector<Item>& items,
                  std::vector<PageCountText>* deferred) const {
    struct {
      std::vector<Item>& items;
      std::vector<PageCountText>* deferred;
      double height = 0;
    } r{items, deferred};
    const PageSpec& ps = def->page;
    const double x0 = ps.left + xOffset;
    std::vector<Placed>& placed = placedScratch;
    placed.clear();
    for (const CElement& ce : band.elements) {
      if (!test(ce.cond)) continue;
      const Element& e = *ce.e;
      Placed p{&ce, {}, nullptr, 0, e.h, 0, 0};
      if (e.kind == ElementKind::kText || e.kind == ElementKind::kStatic) {
        bool kept = false;
        const std::vector<std::string>& lines = textLines(ce, p.lines, &p.h, &p.lineH, &kept);
        if (kept) p.kept = &lines;
        p.growth = std::max(0.0, p.h - (e.h > 0 ? e.h : p.lineH));
      } else if (e.kind == ElementKind::kImage) {
        const std::string path = ce.value.evaluate().text();
        std::error_code ec;
        if (base::trim(path, base::kBlankOrTab).empty() || !std::filesystem::is_regular_file(path, ec)) continue;
        p.lines = {path};
      } else if (e.kind == ElementKind::kQr) {
        std::string text = ce.value.evaluate().text();
        if (base::trim(text, base::kBlankOrTab).empty()) continue;  // nothing to encode: no code
        p.lines = {std::move(text)};
      }
      placed.push_back(std::move(p));
    }
    // Elements below a growing one move down by its growth (and by whatever moved it).
    const bool grown = std::any_of(placed.begin(), placed.end(), [](const Placed& p) { return p.growth > 0; });
    std::vector<size_t> order(grown ? placed.size() : 0);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return placed[a].ce->e->y < placed[b].ce->e->y; });
    double extra = 0;
    for (size_t oi = 0; oi < order.size(); ++oi) {
      Placed& p = placed[order[oi]];
      const Element& e = *p.ce->e;
      const double top = e.kind == ElementKind::kLine ? std::min(e.y, e.y2) : e.y;
      for (size_t oj = 0; oj < oi; ++oj) {
        const Placed& q = placed[order[oj]];
        if (q.growth > 0 && q.ce->e->y + q.ce->e->h <= top + kEps) p.shift = std::max(p.shift, q.shift + q.growth);
      }
      if (p.growth > 0) extra = std::max(extra, p.shift + p.growth);
      extra = std::max(extra, p.shift);
    }
    r.height = band.b->height + extra;
    // A page's item list is filled a band at a time: it grows by doubling, not by the band.
    if (r.items.capacity() < r.items.size() + placed.size()) {
      r.items.reserve(std::max(r.items.size() + placed.size(), 2 * r.items.capacity()));
    }
    for (Placed& p : placed) {
      const Element& e = *p.ce->e;
      const double top = e.y + p.shift;
      switch (e.kind) {
        case ElementKind::kText:
        case ElementKind::kStatic:
          if (deferring && p.ce->deferred) {
            r.deferred->push_back(snapshot(*p.ce, p.kept != nullptr ? *p.kept : p.lines, r.items.size()));
          }
          for (size_t i = 0; i < (p.kept != nullptr ? *p.kept : p.lines).size(); ++i) {
            const std::string& line = (p.kept != nullptr ? *p.kept : p.lines)[i];
            if (line.empty()) continue;  // blank lines take their room but draw nothing
            // Built in its place: a default run would look up the default font only to be given
            // the element's, and then be moved.
            const double y = top + static_cast<double>(i) * p.lineH + atY;
            if (p.kept != nullptr) {
              r.items.emplace_back(std::in_place_type<TextRun>, x0 + e.x, y, e.w, p.lineH, line, p.ce->font, e.align);
            } else {
              r.items.emplace_back(std::in_place_type<TextRun>, x0 + e.x, y, e.w, p.lineH, std::move(p.lines[i]),
                                   p.ce->font, e.align);
            }
          }
          r.height = std::max(r.height, top + p.h);
          break;
        case ElementKind::kLine:
          r.items.emplace_back(LineItem{x0 + e.x, e.y + p.shift + atY, x0 + e.x2, e.y2 + p.shift + atY, e.lineWidth});
          break;
        case ElementKind::kBox:
          r.items.emplace_back(RectItem{x0 + e.x, top + atY, e.w, e.h, e.lineWidth, e.fillGray});
          r.height = std::max(r.height, top + e.h);
          break;
        case ElementKind::kImage:
          r.items.emplace_back(ImageItem{x0 + e.x, top + atY, e.w, e.h, p.lines[0]});
          r.height = std::max(r.height, top + e.h);
          break;
        case ElementKind::kQr:
          r.items.emplace_back(QrItem{x0 + e.x, top + atY, e.w, e.h, p.lines[0]});
          r.height = std::max(r.height, top + e.h);
          break;
      }
    }
    return r.height;
  }

  PageCountText snapshot(const CElement& ce, const std::vector<std::string>& lines, size_t item) const {
    PageCountText t;
    t.ce = &ce;
    t.page = st->page;
    t.lastPage = st->lastPage;
    t.carried = st->carried;
    if (ce.reads.row) t.row = *st->view;
    if (ce.reads.totals) t.totals = st->totals;
    for (const std::string& l : lines) t.emptyLines.push_back(l.empty());
    t.item = item;
    return t;
  }

  // Fills in the texts laid out before the page count was known. False when one of them would
  // give other lines with the count than it gave without (then the layout has to run again).
  bool resolvePageCount() {
    RunState saved = *st;
    st->pageCount = static_cast<int>(doc.pages.size());
    bool ok = true;
    for (PageCountText& t : pageCountTexts) {
      st->page = t.page;
      st->lastPage = t.lastPage;
      st->carried = t.carried;
      if (t.ce->reads.row) st->view = &t.row;
      if (t.ce->reads.totals) st->totals = t.totals;
      const Element& e = *t.ce->e;
      double h = 0, lineH = 0;
      std::vector<std::string> lines;
      elementLines(e, formatValue(t.ce->value.evaluate(), e.format), &h, &lineH, lines);
      st->view = saved.view;
      if (lines.size() != t.emptyLines.size()) {
        ok = false;
        break;
      }
      std::vector<Item>& items = doc.pages[static_cast<size_t>(t.page - 1)].items;
      size_t item = t.item;
      for (size_t i = 0; i < lines.size() && ok; ++i) {
        if (lines[i].empty() != t.emptyLines[i]) ok = false;
        if (!lines[i].empty() && ok) std::get<TextRun>(items[item++]).text = lines[i];
      }
      if (!ok) break;
    }
    pageCountTexts.clear();
    *st = std::move(saved);
    return ok;
  }

  void put(Rendered&& r, double atY) {
    for (PageCountText& t : r.deferred) {
      t.item += page().items.size();
      pageCountTexts.push_back(std::move(t));
    }
    for (Item& it : r.items) {
      shiftItem(it, atY);
      page().items.push_back(std::move(it));
    }
  }

  // Where a band that does not fit in `avail` can be cut: above the first text line or image
  // that reaches below it. 0 when nothing of it fits.
  static double cutFor(const Rendered& r, double avail) {
    double cut = r.height;
    for (const Item& it : r.items) {
      if (std::holds_alternative<LineItem>(it) || std::holds_alternative<RectItem>(it)) continue;
      if (itemBottom(it) > avail + kEps) cut = std::min(cut, itemTop(it));
    }
    return std::min(cut, avail);
  }

  // Whether a text line or image would stand above `cut`. A slice of blank space, rules or frame
  // tops is no part of a row worth leaving at the foot of a page: the row's text would go overleaf
  // after its totals were counted on this page.
  static bool contentAbove(const Rendered& r, double cut) {
    for (const Item& it : r.items) {
      if (std::holds_alternative<LineItem>(it) || std::holds_alternative<RectItem>(it)) continue;
      if (itemBottom(it) <= cut + kEps) return true;
    }
    return false;
  }

  // Whether cutting at `cut` would leave something of the band on a page that already holds
  // other bands. On an empty page a band that is taller than the page is cut wherever it must.
  bool worthCutting(const Rendered& r, double cut) const { return cut > kEps && (pageFresh || contentAbove(r, cut)); }

  // The room the band needs at least before it can begin on a page: down to the first text line
  // or image that can stand above a cut, or all of it.
  static double firstPiece(const Rendered& r) {
    std::vector<double> bottoms;
    for (const Item& it : r.items) {
      if (std::holds_alternative<LineItem>(it) || std::holds_alternative<RectItem>(it)) continue;
      bottoms.push_back(itemBottom(it));
    }
    std::sort(bottoms.begin(), bottoms.end());
    for (double b : bottoms) {
      if (b >= r.height - kEps) break;
      const double cut = cutFor(r, b);
      if (cut > kEps && contentAbove(r, cut)) return b;
    }
    return r.height;
  }

  // Cuts `r` at `cut`: `r` keeps what lies above, the result holds the rest moved to the top.
  static Rendered splitAt(Rendered& r, double cut) {
    Rendered rest;
    std::vector<Item> keep;
    for (Item& it : r.items) {
      const double top = itemTop(it), bottom = itemBottom(it);
      if (bottom <= cut + kEps) {
        keep.push_back(std::move(it));
      } else if (top >= cut - kEps) {
        shiftItem(it, -cut);
        rest.items.push_back(std::move(it));
      } else if (auto* b = std::get_if<RectItem>(&it)) {
        // A frame around growing text continues on the next page.
        RectItem second = *b;
        second.y = 0;
        second.h = bottom - cut;
        b->h = cut - b->y;
        keep.push_back(*b);
        rest.items.emplace_back(second);
      } else if (auto* l = std::get_if<LineItem>(&it)) {
        LineItem second = *l;
        const double k = (cut - l->y1) / (l->y2 - l->y1);
        const double xc = l->x1 + (l->x2 - l->x1) * k;
        second.x1 = xc;
        second.y1 = 0;
        second.y2 = l->y2 - cut;
        l->x2 = xc;
        l->y2 = cut;
        if (second.y1 > second.y2) std::swap(second.y1, second.y2);
        keep.push_back(*l);
        rest.items.emplace_back(second);
      } else {
        keep.push_back(std::move(it));
      }
    }
    r.items = std::move(keep);
    rest.height = r.height - cut;
    r.height = cut;
    return rest;
  }

  void placeFixed(const CBand& band, double atY, double* height) {
    Rendered r = render(band, 0);
    *height = r.height;
    put(std::move(r), atY);
  }

  void finishPage() {
    double fy = bodyBottom;
    for (const CBand& b : bands) {
      if (b.b->kind != BandKind::kPageFooter || !test(b.cond)) continue;
      double h = 0;
      placeFixed(b, fy, &h);
      fy += h;
    }
    // A long list keeps thousands of pages until the output has them: none keeps the room its
    // item list grew into.
    lastPageItems = page().items.size();
    page().items.shrink_to_fit();
  }

  void startPage() {
    doc.pages.emplace_back();
    // Pages of a list look alike: room for as many items as the last one had spares moving
    // them while the page fills.
    page().items.reserve(lastPageItems);
    st->page = static_cast<int>(doc.pages.size());
    y = bodyTop;
    column = 0;
    for (const CBand& b : bands) {
      if (b.b->kind != BandKind::kPageHeader || !test(b.cond)) continue;
      double h = 0;
      placeFixed(b, y, &h);
      y += h;
    }
    if (st->page > 1) {
      for (int g = 0; g < activeGroups; ++g) {
        for (size_t bi : groups[g].headers) {
          const CBand& b = bands[bi];
          if (!b.b->repeat || !test(b.cond)) continue;
          double h = 0;
          placeFixed(b, y, &h);
          y += h;
        }
      }
    }
    pageFresh = true;
  }

  // `carried`: the break falls inside the data (a band did not fit), not before a group that
  // begins on a new page. `footerView`: the row the old page's footer shows, when not the
  // current one.
  void newPage(bool carried = true, const std::vector<Value>* footerView = nullptr) {
    st->carried = carried;
    const std::vector<Value>* view = st->view;
    if (footerView) st->view = footerView;
    finishPage();
    st->view = view;
    for (size_t i = 0; i < totals.size(); ++i) {
      if (totals[i].t->reset == TotalReset::kPage) st->totals[i] = 0;
    }
    startPage();
  }

  // Places a body band, breaking pages as needed.
  void place(Rendered r, bool keep) {
    column = 0;
    for (;;) {
      const double avail = bodyBottom - y;
      if (r.height <= avail + kEps) {
        const double h = r.height;
        put(std::move(r), y);
        y += h;
        pageFresh = false;
        return;
      }
      if (!pageFresh && keep) {
        newPage();
        continue;
      }
      const double cut = cutFor(r, avail);
      if (!worthCutting(r, cut)) {
        if (pageFresh) {  // not even one line fits on an empty page: print it anyway
          const double h = r.height;
          put(std::move(r), y);
          y += h;
          pageFresh = false;
          return;
        }
        newPage();
        continue;
      }
      Rendered rest = splitAt(r, cut);
      put(std::move(r), y);
      newPage();
      r = std::move(rest);
    }
  }

  void placeBand(const CBand& b) {
    if (!test(b.cond)) return;
    place(render(b, 0), b.b->keep);
  }

  void placeColumn(const CBand& b) {
    Rendered r = render(b, column * b.b->pitch);
    if (column == 0) {
      if (r.height > bodyBottom - y + kEps && !pageFresh) {
        newPage();
        r = render(b, 0);
      }
      rowTop = y;
      rowHeight = 0;
    }
    rowHeight = std::max(rowHeight, r.height);
    put(std::move(r), rowTop);
    y = rowTop + rowHeight;
    pageFresh = false;
    column = (column + 1) % b.b->columns;
  }

  // The height of a band that cannot depend on its row (no growing text, no element printed only
  // sometimes, no image that may be missing), as render() would give it; -1 for any other band.
  double fixedHeight(const CBand& band) const {
    if (band.fixedHeightKnown) return band.fixedHeight;
    band.fixedHeightKnown = true;
    band.fixedHeight = -1;
    double h = band.b->height;
    for (const CElement& ce : band.elements) {
      const Element& e = *ce.e;
      if (ce.cond.valid() || e.grow || e.kind == ElementKind::kImage || e.kind == ElementKind::kQr) return -1;
      if (e.kind == ElementKind::kText || e.kind == ElementKind::kStatic) {
        h = std::max(h, e.y + (e.h > 0 ? e.h : metrics->lineHeight(e.font)));
      } else if (e.kind == ElementKind::kBox) {
        h = std::max(h, e.y + e.h);
      }
    }
    band.fixedHeight = h;
    return h;
  }

  // Makes room for the row's first detail band before its totals are counted, so that a row
  // moved to the next page is not in the previous page's carried total.
  void roomForRow(const CBand& b) {
    if (pageFresh) return;
    const double avail = bodyBottom - y;
    if (b.b->columns > 1) return;  // placeColumn decides
    // Most rows fit: a band of fixed height needs no trial layout to tell (a long list's rows
    // would otherwise be laid out twice).
    if (const double fixed = fixedHeight(b); fixed >= 0 && fixed <= avail + kEps) return;
    Rendered r = render(b, 0);
    if (r.height <= avail + kEps) return;
    if (b.b->keep || !worthCutting(r, cutFor(r, avail))) newPage();
  }

  void accumulate() {
    for (size_t i = 0; i < totals.size(); ++i) {
      const CTotal& t = totals[i];
      if (!test(t.when)) continue;
      st->totals[i] += t.t->kind == TotalKind::kCount ? 1.0 : t.value.evaluate().number();
    }
  }

  void groupFooters(int fromLevel) {
    for (int g = static_cast<int>(groups.size()) - 1; g >= fromLevel; --g) {
      for (size_t bi : groups[g].footers) placeBand(bands[bi]);
      activeGroups = g;
    }
  }

  Status onePass(int pageCount) {
    // Variables may have changed since the last run.
    for (const CBand& b : bands) {
      for (const CElement& ce : b.elements) ce.last.valid = false;
      b.fixedHeightKnown = false;
    }
    doc = Document();
    lastPageItems = 0;
    doc.width = def->page.width;
    doc.height = def->page.height;
    st->pageCount = pageCount;
    st->lastPage = false;
    st->carried = false;
    st->totals.assign(totals.size(), 0.0);
    st->cur.assign(src->slotCount(), Value());
    st->prev = st->cur;
    st->view = &st->cur;
    activeGroups = 0;
    bodyTop = def->page.top;
    double footer = 0;
    for (const CBand& b : bands) {
      if (b.b->kind == BandKind::kPageFooter) footer += b.b->height;
    }
    bodyBottom = def->page.height - def->page.bottom - footer;
    // A pass after the first (for the page count) reads the very same rows.
    if (auto s = pageCount > 0 ? src->replay() : src->rewind(); !s.ok()) return s;

    // The first row is read before the first page so that page and report headers can show it.
    auto first = src->next(st->cur);
    if (!first.ok()) return first.status();
    bool have = first.value();
    startPage();
    for (const CBand& b : bands) {
      if (b.b->kind == BandKind::kReportHeader) placeBand(b);
    }
    std::vector<Value> keys(groups.size()), lastKeys(groups.size());
    std::vector<const CBand*> details;
    bool firstRow = true;
    while (have) {
      st->view = &st->cur;
      for (size_t g = 0; g < groups.size(); ++g) keys[g] = groups[g].key.evaluate();
      int level = -1;
      if (firstRow) {
        level = 0;
      } else {
        for (size_t g = 0; g < groups.size() && level < 0; ++g) {
          if (!(keys[g] == lastKeys[g])) level = static_cast<int>(g);
        }
      }
      if (level >= 0 && !firstRow) {
        st->view = &st->prev;
        groupFooters(level);
        st->view = &st->cur;
      }
      details.clear();
      for (const CBand& b : bands) {
        if (b.b->kind == BandKind::kDetail && test(b.cond)) details.push_back(&b);
      }
      if (level >= 0 && !firstRow) {
        for (int g = level; g < static_cast<int>(groups.size()) && !pageFresh; ++g) {
          if (groups[g].g->newPage) newPage(false, &st->prev);
        }
      }
      if (level >= 0 && !pageFresh) {
        // Headers stay with their first row: when both do not fit, the group starts overleaf.
        double need = 0;
        for (int g = level; g < static_cast<int>(groups.size()); ++g) {
          for (size_t bi : groups[g].headers) {
            if (test(bands[bi].cond)) need += render(bands[bi], 0).height;
          }
        }
        if (need > 0 && !details.empty()) {
          Rendered first = render(*details.front(), 0);
          // A kept row moves whole, so its header needs room for all of it.
          need += details.front()->b->keep ? first.height : firstPiece(first);
          if (need > bodyBottom - y + kEps) newPage(true, firstRow ? nullptr : &st->prev);
        }
      }
      if (level >= 0) {
        for (int g = level; g < static_cast<int>(groups.size()); ++g) {
          for (size_t i = 0; i < totals.size(); ++i) {
            if (totals[i].group == g) st->totals[i] = 0;
          }
          activeGroups = g;
          for (size_t bi : groups[g].headers) placeBand(bands[bi]);
          activeGroups = g + 1;
        }
      }
      if (!details.empty()) roomForRow(*details.front());
      accumulate();
      for (const CBand* b : details) {
        if (b->b->columns > 1) {
          placeColumn(*b);
        } else if (const double fixed = fixedHeight(*b); fixed >= 0 && fixed <= bodyBottom - y + kEps) {
          // Most rows of a list fit where they are: laid out straight onto the page.
          column = 0;
          renderTo(*b, 0, y, page().items, nullptr);
          y += fixed;
          pageFresh = false;
        } else {
          place(render(*b, 0), b->b->keep);
        }
      }
      lastKeys = keys;
      firstRow = false;
      std::swap(st->prev, st->cur);
      auto n = src->next(st->cur);
      if (!n.ok()) return n.status();
      have = n.value();
    }
    st->view = &st->prev;  // the last row read (all nil without rows)
    if (!firstRow) groupFooters(0);
    for (const CBand& b : bands) {
      if (b.b->kind == BandKind::kReportSummary) placeBand(b);
    }
    st->lastPage = true;
    st->carried = false;
    finishPage();
    st->lastPage = false;
    st->view = &st->cur;
    return Status::OK();
  }
};

CompiledReport::CompiledReport(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CompiledReport::~CompiledReport() = default;

bool CompiledReport::usesPageCount() const { return impl_->usesPageCount; }

Result<std::unique_ptr<CompiledReport>> CompiledReport::compile(const ReportDefinition& def, RowSource& source,
                                                                const VariableStore& vars, const std::string& fileName,
                                                                const dbf::ExprSettings& settings) {
  auto impl = std::make_unique<Impl>();
  impl->def = &def;
  impl->src = &source;
  ReportResolver resolver(impl->st, source, vars, def);
  Status failed;
  auto comp = [&](const ExprText& t, Expression* out) {
    resolver.reads = Reads();
    if (t.empty() || !failed.ok()) return;
    auto r = Expression::compile(t.text, resolver, settings);
    if (!r.ok()) {
      failed = Status::Syntax(fileName + ":" + std::to_string(t.line) + ": " + t.text + ": " + r.status().message());
      return;
    }
    *out = std::move(r.value());
  };
  // Any expression but the text of a page header or footer that reads the page count decides
  // the layout with it.
  auto shaping = [&] {
    if (resolver.reads.pageCount) impl->pageCountShapesLayout = true;
  };
  for (const Group& g : def.groups) {
    CGroup cg;
    cg.g = &g;
    comp(g.key, &cg.key);
    shaping();
    impl->groups.push_back(std::move(cg));
  }
  for (const Total& t : def.totals) {
    CTotal ct;
    ct.t = &t;
    comp(t.value, &ct.value);
    shaping();
    comp(t.when, &ct.when);
    shaping();
    for (size_t g = 0; g < def.groups.size(); ++g) {
      if (t.reset == TotalReset::kGroup && def.groups[g].name == t.group) ct.group = static_cast<int>(g);
    }
    impl->totals.push_back(std::move(ct));
  }
  for (const Band& b : def.bands) {
    CBand cb;
    cb.b = &b;
    comp(b.condition, &cb.cond);
    shaping();
    const bool pageBand = b.kind == BandKind::kPageHeader || b.kind == BandKind::kPageFooter;
    for (const Element& e : b.elements) {
      CElement ce;
      ce.e = &e;
      ce.font = e.font;
      comp(e.value, &ce.value);
      ce.reads = resolver.reads;
      ce.cacheable =
          e.kind == ElementKind::kText && ce.value.valid() && !ce.reads.totals && !ce.reads.pageCount && !ce.reads.page;
      if (ce.cacheable && ce.reads.row && ce.reads.slots.size() == 1 && isPlainName(e.value.text)) {
        ce.field = ce.reads.slots[0];
        ce.fieldType = source.slotType(ce.field);
      }
      if (ce.reads.pageCount && pageBand && e.kind == ElementKind::kText && !e.grow) {
        ce.deferred = true;
      } else {
        shaping();
      }
      comp(e.condition, &ce.cond);
      shaping();
      cb.elements.push_back(std::move(ce));
    }
    const size_t idx = impl->bands.size();
    for (CGroup& g : impl->groups) {
      if (g.g->name != b.group) continue;
      if (b.kind == BandKind::kGroupHeader) g.headers.push_back(idx);
      if (b.kind == BandKind::kGroupFooter) g.footers.push_back(idx);
    }
    impl->bands.push_back(std::move(cb));
  }
  if (!failed.ok()) return failed;
  impl->usesPageCount = resolver.usesPageCount;
  return std::unique_ptr<CompiledReport>(new CompiledReport(std::move(impl)));
}

Result<Document> CompiledReport::run(const TextMetrics& metrics) {
  Impl& im = *impl_;
  im.metrics = &metrics;
  im.deferring = im.usesPageCount && !im.pageCountShapesLayout;
  im.pageCountTexts.clear();
  const Status first = im.onePass(0);
  im.deferring = false;
  if (!first.ok()) return first;
  if (im.usesPageCount && !im.pageCountShapesLayout && im.resolvePageCount()) return std::move(im.doc);
  if (im.usesPageCount) {
    // The count can change the layout (a wider "von 10"); lay out until it stands still.
    for (int pass = 0; pass < 3; ++pass) {
      const int n = static_cast<int>(im.doc.pages.size());
      if (auto s = im.onePass(n); !s.ok()) return s;
      if (static_cast<int>(im.doc.pages.size()) == n) break;
    }
  }
  return std::move(im.doc);
}

Result<Document> layoutReport(std::string_view reportText, RowSource& source, VariableStore& vars,
                              const TextMetrics& metrics) {
  auto def = parseReport(reportText, "report");
  if (!def.ok()) return def.status();
  for (const Variable& v : def->variables) vars.declare(v.name, v.initial);
  auto compiled = CompiledReport::compile(def.value(), source, vars, "report");
  if (!compiled.ok()) return compiled.status();
  return compiled.value()->run(metrics);
}

}  // namespace zentor::report
