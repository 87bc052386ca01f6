/*
 * Paints Documents with Qt and measures text for their layout. Page coordinates are millimetres:
 * paintPage scales them by dpi/25.4 and draws the text runs, lines, rectangles, images, QR codes
 * and charts in item order. QtTextMetrics measures fonts on a 1200-dpi image, the resolution
 * writePdf also gives its writer, and returns millimetres. qtFontFamily maps the font names that
 * reports use onto installed families. writePdf, writeFacturXPdf and writePngPage(s) produce
 * files; the last two first write beside the target.
 */
#include "report/qt/qtrender.h"

#include <QFontDatabase>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <filesystem>

#include "pdfa/facturx.h"
#include "report/qt/chart.h"
#include "report/qt/qrcode.h"

namespace zentor::report::qt {
namespace {

// Shared by the metrics image and the PDF writer. Pixels become millimetres as px * 25.4 / 1200,
// so 1200 px is 25.4 mm.
constexpr double kMetricsDpi = 1200.0;

// Returns the first listed name that is installed, compared case-insensitively, or an empty string
// when none is.
QString firstInstalled(std::initializer_list<const char*> names) {
  const QStringList installed = QFontDatabase::families();
  for (const char* n : names) {
    if (installed.contains(QString::fromLatin1(n), Qt::CaseInsensitive)) return QString::fromLatin1(n);
  }
  return {};
}

QString sansFamily() {
  // Computed once, on the first call; fonts installed later are not seen by these three functions.
  static const QString f = [] {
    QString s = firstInstalled({"DejaVu Sans", "Liberation Sans"});
    return s.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family() : s;
  }();
  return f;
}

QString serifFamily() {
  static const QString f = [] {
    QString s = firstInstalled({"DejaVu Serif", "Liberation Serif"});
    // Without a serif family the sans choice is used, which may itself be the system font.
    return s.isEmpty() ? sansFamily() : s;
  }();
  return f;
}

QString monoFamily() {
  static const QString f = [] {
    QString s = firstInstalled({"DejaVu Sans Mono", "Liberation Mono"});
    return s.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont).family() : s;
  }();
  return f;
}

// A 1x1 image that only lends its resolution to font metrics.
const QImage& metricsDevice() {
  static const QImage img = [] {
    QImage i(1, 1, QImage::Format_RGB32);
    // 1200 / 0.0254 = 47244.09 dots per metre, rounded to 47244, so the image reports 1200 dpi.
    const int dpm = static_cast<int>(kMetricsDpi / 0.0254 + 0.5);
    i.setDotsPerMeterX(dpm);
    i.setDotsPerMeterY(dpm);
    return i;
  }();
  return img;
}

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The modules in black, the quiet zone of four modules left white. Module edges fall on whole
// device pixels and are drawn without antialiasing: a grey seam between two modules, or a blurred
// edge, is what makes a scanner give up on a printed code.
void paintQr(QPainter& painter, const QrItem& q, double sx, double sy) {
  const std::optional<QrSymbol> sym = encodeQr(q.text);
  if (!sym) return;  // too long for any QR code: the box stays empty
  // Four quiet modules on each side: a 21-module symbol is spread across 29 module widths of q.w.
  const int modules = sym->size + 8;
  // Each module boundary is rounded on its own, so neighbouring modules share the same edge pixel.
  // Module 0 starts at q.x + q.w * 4/29 for a 21-module symbol.
  const auto edgeX = [&](int i) { return static_cast<int>(std::lround((q.x + q.w * (i + 4) / modules) * sx)); };
  const auto edgeY = [&](int i) { return static_cast<int>(std::lround((q.y + q.h * (i + 4) / modules) * sy)); };
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  for (int y = 0; y < sym->size; ++y) {
    const int top = edgeY(y), bottom = edgeY(y + 1);
    for (int x = 0; x < sym->size;) {
      if (!sym->at(x, y)) {
        ++x;
        continue;
      }
      int end = x;
      while (end < sym->size && sym->at(end, y)) ++end;  // one rectangle per run of dark modules
      // A QRect built from two points includes both corners, so the -1 ends the run one pixel
      // before the next module's edge instead of overlapping it.
      painter.fillRect(QRect(QPoint(edgeX(x), top), QPoint(edgeX(end) - 1, bottom - 1)), Qt::black);
      x = end;
    }
  }
  painter.restore();
}

}  // namespace

QString qtFontFamily(const std::string& family) {
  // Names are trimmed and compared in lowercase; the generic and common names map to the three
  // chosen families.
  const QString f = qs(family).trimmed();
  const QString l = f.toLower();
  if (l.isEmpty() || l == "sans" || l == "arial" || l == "helvetica" || l == "swiss") return sansFamily();
  if (l == "serif" || l == "times" || l == "times new roman" || l == "roman") return serifFamily();
  if (l == "mono" || l == "courier" || l == "courier new" || l == "modern") return monoFamily();
  // An installed family is returned in the caller's spelling; anything unknown falls back to sans.
  if (QFontDatabase::families().contains(f, Qt::CaseInsensitive)) return f;
  return sansFamily();
}

QFont qtFont(const Font& font) {
  QFont f(qtFontFamily(font.family));
  f.setPointSizeF(font.size);
  f.setBold(font.bold);
  f.setItalic(font.italic);
  // Without hinting, glyph advances are not snapped to the device's pixel grid, so widths measured
  // at 1200 dpi match text drawn on a printer or a PNG page.
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(true);
  return f;
}

QtTextMetrics::QtTextMetrics() = default;
QtTextMetrics::~QtTextMetrics() = default;

const QFontMetricsF& QtTextMetrics::metricsFor(const Font& font) const {
  // One metrics object per family, size, bold and italic combination; it is built on first use.
  auto key = std::make_tuple(font.family, font.size, font.bold, font.italic);
  auto it = cache_.find(key);
  if (it == cache_.end()) {
    // Built on the 1200-dpi image, so every measurement below is in 1200-dpi pixels.
    it = cache_.try_emplace(key, qtFont(font), &metricsDevice()).first;
  }
  return it->second;
}

double QtTextMetrics::width(std::string_view text, const Font& font) const {
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // The advance in 1200-dpi pixels becomes millimetres: 2400 px is 50.8 mm.
  return metricsFor(font).horizontalAdvance(s) * 25.4 / kMetricsDpi;
}

double QtTextMetrics::lineHeight(const Font& font) const { return metricsFor(font).lineSpacing() * 25.4 / kMetricsDpi; }

void paintPage(QPainter& painter, const Page& page, double dpiX, double dpiY) {
  // Pixels per millimetre: 1200 dpi gives about 47.24, 50 dpi about 1.97.
  const double sx = dpiX / 25.4, sy = dpiY / 25.4;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  for (const Item& item : page.items) {
    if (const auto* t = std::get_if<TextRun>(&item)) {
      // The device's own resolution turns points into its pixels, so the font keeps its size.
      painter.setFont(qtFont(t->font));
      painter.setPen(Qt::black);
      const QRectF box(t->x * sx, t->y * sy, t->w * sx, t->h * sy);
      Qt::Alignment a = Qt::AlignTop;
      // Text always hangs from the top of its box; only the horizontal alignment follows the run.
      a |= t->align == Align::kRight ? Qt::AlignRight : t->align == Align::kCenter ? Qt::AlignHCenter : Qt::AlignLeft;
      // Single line and not clipped: text wider than its box is drawn past it and not wrapped.
      painter.drawText(box, static_cast<int>(a) | Qt::TextSingleLine | Qt::TextDontClip, qs(t->text));
    } else if (const auto* l = std::get_if<LineItem>(&item)) {
      QPen pen(Qt::black);
      // A negative width becomes 0, which Qt draws as a cosmetic one-pixel pen.
      pen.setWidthF(std::max(0.0, l->width) * sx);
      pen.setCapStyle(Qt::FlatCap);
      painter.setPen(pen);
      painter.drawLine(QPointF(l->x1 * sx, l->y1 * sy), QPointF(l->x2 * sx, l->y2 * sy));
    } else if (const auto* r = std::get_if<RectItem>(&item)) {
      const QRectF box(r->x * sx, r->y * sy, r->w * sx, r->h * sy);
      // A negative fillGray means no fill; otherwise it is one grey level for all three channels,
      // e.g. 200 for light grey.
      if (r->fillGray >= 0) painter.fillRect(box, QColor(r->fillGray, r->fillGray, r->fillGray));
      // The border is drawn only for a positive width, with no brush, so it leaves the fill above
      // intact.
      if (r->width > 0) {
        QPen pen(Qt::black);
        pen.setWidthF(r->width * sx);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
      }
    } else if (const auto* i = std::get_if<ImageItem>(&item)) {
      QImage img(qs(i->path));
      if (img.isNull()) continue;  // not an image after all: leave the space empty
      const QRectF box(i->x * sx, i->y * sy, i->w * sx, i->h * sy);
      // Fits inside the box at the image's own proportions, anchored top left: a 400x200 image in
      // a 100x100 box takes 100x50.
      QSizeF size = QSizeF(img.size()).scaled(box.size(), Qt::KeepAspectRatio);
      painter.drawImage(QRectF(box.topLeft(), size), img);
    } else if (const auto* q = std::get_if<QrItem>(&item)) {
      paintQr(painter, *q, sx, sy);
    } else if (const auto* c = std::get_if<ChartItem>(&item)) {
      if (c->chart) paintChart(painter, *c->chart, QRectF(c->x * sx, c->y * sy, c->w * sx, c->h * sy), dpiX, dpiY);
    }
  }
  painter.restore();
}

dbf::Status writePdf(const Document& doc, const std::string& path, const std::string& title, bool archival) {
  QPdfWriter writer(qs(path));
  // Factur-X needs an archival PDF/A-1b.
  if (archival) writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
  // The same 1200 dpi as the metrics, so text lands where layout measured it.
  writer.setResolution(static_cast<int>(kMetricsDpi));
  writer.setPageSize(QPageSize(QSizeF(doc.width, doc.height), QPageSize::Millimeter));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setTitle(qs(title));
  writer.setCreator(QStringLiteral("zentor"));
  QPainter painter;
  if (!painter.begin(&writer)) return dbf::Status::IoError("PDF " + path + " cannot be written");
  // The resolution is read back from the writer, which is the value paintPage scales with.
  const double dpi = writer.resolution();
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    if (i > 0 && !writer.newPage()) return dbf::Status::IoError("PDF " + path + ": no new page");
    paintPage(painter, doc.pages[i], dpi, dpi);
  }
  if (!painter.end()) return dbf::Status::IoError("PDF " + path + " cannot be finished");
  return dbf::Status::OK();
}

dbf::Status writeFacturXPdf(const Document& doc, const std::string& xml, const std::string& path,
                            const std::string& title) {
  // Qt writes the archival PDF beside the target; the container step reads it and writes the
  // target, so a failure in either leaves no half-made invoice behind.
  const std::string printed = path + ".print.tmp";
  // Written with archival set, as the container step requires.
  dbf::Status s = writePdf(doc, printed, title, true);
  if (s.ok()) {
    pdfa::FacturX fx;
    fx.xml = xml;
    fx.title = title;
    s = pdfa::writeFacturX(printed, fx, path);
  }
  std::error_code ec;
  // The temporary file goes in every case; its removal error is ignored.
  std::filesystem::remove(printed, ec);
  return s;
}

dbf::Status writePngPage(const Document& doc, size_t page, const std::string& path, int dpi) {
  // Only 10 to 2400 dpi is accepted, which bounds the image size.
  if (dpi < 10 || dpi > 2400) return dbf::Status::InvalidArgument("resolution out of range");
  if (page >= doc.pages.size()) return dbf::Status::InvalidArgument("no page " + std::to_string(page + 1));
  // Rounded to whole pixels: A4 at 50 dpi is 210/25.4*50 = 413.4 → 413 wide and 584.6 → 585 high.
  const int w = static_cast<int>(doc.width / 25.4 * dpi + 0.5);
  const int h = static_cast<int>(doc.height / 25.4 * dpi + 0.5);
  QImage img(w, h, QImage::Format_RGB32);
  // The image starts uninitialised and paintPage draws only ink, so the paper must be made white
  // first.
  img.fill(Qt::white);
  // Gives the image its dpi, so fonts in points come out at the right size on it.
  const int dpm = static_cast<int>(dpi / 0.0254 + 0.5);
  img.setDotsPerMeterX(dpm);
  img.setDotsPerMeterY(dpm);
  {
    QPainter painter(&img);
    paintPage(painter, doc.pages[page], dpi, dpi);
  }
  // Written beside and renamed, so the file appears whole or not at all.
  const std::string part = path + ".part";
  if (!img.save(qs(part), "PNG")) {
    std::filesystem::remove(part);
    return dbf::Status::IoError("image " + path + " cannot be written");
  }
  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  if (ec) {
    std::filesystem::remove(part, ec);
    return dbf::Status::IoError("image " + path + " cannot be written");
  }
  return dbf::Status::OK();
}

dbf::Result<std::vector<std::string>> writePngPages(const Document& doc, const std::string& stem, int dpi) {
  if (dpi < 10 || dpi > 2400) return dbf::Status::InvalidArgument("resolution out of range");
  std::vector<std::string> files;
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    // Pages are numbered from 1: stem-1.png, stem-2.png and so on.
    const std::string file = stem + "-" + std::to_string(i + 1) + ".png";
    // Stops at the first failing page; files already written stay in place.
    if (auto s = writePngPage(doc, i, file, dpi); !s.ok()) return s;
    files.push_back(file);
  }
  return files;
}

}  // namespace zentor::report::qt
