// What the window benchmarks share: options, timing, the typing of a user and the painting that
// follows it, and the figures they print.
#pragma once

#include <QString>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace zentor::bench {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point t0);

// "--name N" options, each a positive whole number written into its target. Exits with status 2
// and the usage line on anything else.
void parsePositiveOptions(int argc, char** argv, const char* program, const char* usage,
                          const std::vector<std::pair<std::string, long*>>& options);

// One line: what, how many times, p50, p99 and the maximum in milliseconds.
void report(const char* what, std::vector<double> ms);

// Wall-clock and processor time of one measured step. The processor time is what the step costs
// the machine; on a busy machine the wall clock adds the time other processes had the cores, so
// the two side by side tell a slow step from a crowded machine.
class Stopwatch {
 public:
  Stopwatch();
  double wallMillis() const;
  double cpuMillis() const;

 private:
  Clock::time_point wall0_;
  double cpu0_;
};

struct Samples {
  std::vector<double> wall;
  std::vector<double> cpu;
  void add(const Stopwatch& watch);
};

// The report line of the wall-clock figures, followed by p50 and p99 of the processor time.
void report(const char* what, const Samples& samples);

// One typed character, umlauts included (QTest's key clicks take ASCII only).
void typeChar(QWidget* w, QChar c);

// Lets the event loop do what it does after a keystroke or an opening: paint what changed.
void paintPending();

}  // namespace zentor::bench
