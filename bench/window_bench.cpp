#include "window_bench.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zentor::bench {

double millisSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void parsePositiveOptions(int argc, char** argv, const char* program, const char* usage,
                          const std::vector<std::pair<std::string, long*>>& options) {
  auto fail = [&](const char* why) {
    std::fprintf(stderr, "%s: %s\nusage: %s %s\n", program, why, program, usage);
    std::exit(2);
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) fail("an option without its value");
    const long v = std::strtol(argv[++i], nullptr, 10);
    if (v <= 0) fail("values must be positive numbers");
    auto it = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
    if (it == options.end()) fail("unknown option");
    *it->second = v;
  }
}

void report(const char* what, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))];
  };
  std::printf("%-32s %6zu times   p50 %8.3f ms   p99 %8.3f ms   max %8.3f ms\n", what, ms.size(), at(0.50), at(0.99),
              ms.back());
}

void typeChar(QWidget* w, QChar c) {
  if (c.unicode() < 0x80) {
    QTest::keyClick(w, c.toLatin1());
    return;
  }
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
  QApplication::sendEvent(w, &press);
  QApplication::sendEvent(w, &release);
}

void paintPending() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

}  // namespace zentor::bench
