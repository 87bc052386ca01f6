/*
 * Holds the timing and input helpers that the window benchmarks share. A Stopwatch captures
 * wall-clock and process CPU time together when it is constructed. Samples::add reads both from
 * one watch, so the wall and cpu vectors stay the same length. The report overloads sort copies of
 * the figures and print nearest-rank quantiles. typeChar and paintPending drive Qt events, so a
 * measured step includes the repaint it causes.
 */
#include "window_bench.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace zentor::bench {

namespace {

// The CPU time of all the process's threads, in milliseconds.
double processCpuMillis() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double quantile(std::vector<double>& sorted, double q) {
  return sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * static_cast<double>(sorted.size())))];
}

}  // namespace

double millisSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Arguments are taken strictly in pairs: a name, then its value. Options not given keep the values
// their targets already hold.
void parsePositiveOptions(int argc, char** argv, const char* program, const char* usage,
                          const std::vector<std::pair<std::string, long*>>& options) {
  auto fail = [&](const char* why) {
    std::fprintf(stderr, "%s: %s\nusage: %s %s\n", program, why, program, usage);
    std::exit(2);
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) fail("an option without its value");
    // With no end check, "12abc" reads as 12, while "abc" reads as 0 and is rejected just below.
    const long v = std::strtol(argv[++i], nullptr, 10);
    if (v <= 0) fail("values must be positive numbers");
    auto it = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
    if (it == options.end()) fail("unknown option");
    *it->second = v;
  }
}

// The vector is taken by value, so sorting leaves the caller's samples in their order.
void report(const char* what, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  std::printf("%-32s %6zu times   p50 %8.3f ms   p99 %8.3f ms   max %8.3f ms\n", what, ms.size(), quantile(ms, 0.50),
              quantile(ms, 0.99), ms.back());
}

Stopwatch::Stopwatch() : wall0_(Clock::now()), cpu0_(processCpuMillis()) {}

double Stopwatch::wallMillis() const { return millisSince(wall0_); }

double Stopwatch::cpuMillis() const { return processCpuMillis() - cpu0_; }

void Samples::add(const Stopwatch& watch) {
  wall.push_back(watch.wallMillis());
  cpu.push_back(watch.cpuMillis());
}

void report(const char* what, const Samples& samples) {
  if (samples.wall.empty()) return;
  std::vector<double> wall = samples.wall;
  std::vector<double> cpu = samples.cpu;
  // Wall and CPU times are sorted separately, so the two p50 figures need not come from the same
  // step.
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf("%-32s %6zu times   p50 %8.3f ms   p99 %8.3f ms   max %8.3f ms   cpu p50 %7.3f ms   p99 %7.3f ms\n", what,
              wall.size(), quantile(wall, 0.50), quantile(wall, 0.99), wall.back(), quantile(cpu, 0.50),
              quantile(cpu, 0.99));
}

// ASCII goes through QTest. Any other character is sent as a press and a release carrying the text
// with Key_unknown. sendEvent delivers both before it returns.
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

// Posted events are delivered first, then processEvents handles what remains pending. The paint a
// keystroke caused is therefore done before the stopwatch is read.
void paintPending() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

}  // namespace zentor::bench
