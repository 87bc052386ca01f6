/*
 * Keeps the fonts that text runs refer to and turns pages into plain text. FontRef stores a
 * pointer into a process-wide, append-only list of distinct Fonts, so equal fonts share one
 * address. dumpPage writes one line per item, a letter and millimetre values to one decimal place,
 * and can keep only text runs. pageTexts collects just the strings of the text runs.
 */
#include "report/document.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace zentor::report {
namespace {

// One decimal, '.' as the point, whatever the C locale says.
std::string mm(double v) {
  // Rounds half away from zero to tenths: -2.25 gives -23 and so "-2.3", while -0.04 gives 0,
  // written "0.0" without a sign.
  const long tenths = static_cast<long>(v >= 0 ? v * 10 + 0.5 : v * 10 - 0.5);
  const long a = tenths < 0 ? -tenths : tenths;
  return std::string(tenths < 0 ? "-" : "") + std::to_string(a / 10) + "." + std::to_string(a % 10);
}

// Every font the program met, never given back: text runs point at them. A program meets a
// few dozen at most, so a search through them is quick.
const Font* sharedFont(const Font& font) {
  static std::mutex mutex;
  // A deque keeps the addresses of earlier fonts when new ones are appended, which a vector would
  // not.
  static std::deque<Font> fonts;
  // The lock is taken because fonts can be added from any thread.
  const std::lock_guard<std::mutex> lock(mutex);
  for (const Font& f : fonts) {
    if (f == font) return &f;
  }
  return &fonts.emplace_back(font);
}

}  // namespace

FontRef::FontRef() {
  // The default font is interned once and reused by every default FontRef.
  static const Font* const standard = sharedFont(Font{});
  font_ = standard;
}

FontRef::FontRef(const Font& font) : font_(sharedFont(font)) {}

std::string dumpPage(const Page& page, bool textOnly) {
  std::string out;
  for (const Item& item : page.items) {
    if (const auto* t = std::get_if<TextRun>(&item)) {
      out += "T " + mm(t->x) + " " + mm(t->y) + " " + mm(t->w) + " " + mm(t->h) + " \"" + t->text + "\"\n";
    } else if (textOnly) {
      continue;
    } else if (const auto* l = std::get_if<LineItem>(&item)) {
      out += "L " + mm(l->x1) + " " + mm(l->y1) + " " + mm(l->x2) + " " + mm(l->y2) + "\n";
    } else if (const auto* r = std::get_if<RectItem>(&item)) {
      out += "R " + mm(r->x) + " " + mm(r->y) + " " + mm(r->w) + " " + mm(r->h) + "\n";
    } else if (const auto* i = std::get_if<ImageItem>(&item)) {
      out += "I " + mm(i->x) + " " + mm(i->y) + " " + mm(i->w) + " " + mm(i->h) + " \"" + i->path + "\"\n";
    } else if (const auto* q = std::get_if<QrItem>(&item)) {
      std::string text;
      // Line feeds are written as \n so each item stays on one line.
      for (char c : q->text) text += c == '\n' ? std::string("\\n") : std::string(1, c);
      out += "Q " + mm(q->x) + " " + mm(q->y) + " " + mm(q->w) + " " + mm(q->h) + " \"" + text + "\"\n";
    } else if (const auto* c = std::get_if<ChartItem>(&item)) {
      // A chart shows its number of categories, or 0 when it has no chart.
      out += "C " + mm(c->x) + " " + mm(c->y) + " " + mm(c->w) + " " + mm(c->h) + " " +
             std::to_string(c->chart ? c->chart->categories.size() : 0) + "\n";
    }
  }
  return out;
}

std::vector<std::string> pageTexts(const Page& page) {
  std::vector<std::string> out;
  for (const Item& item : page.items) {
    if (const auto* t = std::get_if<TextRun>(&item)) out.push_back(t->text);
  }
  return out;
}

}  // namespace zentor::report
