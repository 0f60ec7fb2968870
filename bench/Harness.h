#pragma once
// The benchmark harness. Figures are measured in rounds: a round measures every side once,
// in the opposite order to the round before, so that neither side always runs first (a warm
// cache, a clock that speeds up). A ratio is the median over the rounds of subject / baseline
// within a round, printed with its spread (lowest and highest round). A figure that did not
// run, or a ratio or figure past its limit, makes the program exit non-zero.
//
// With Google Benchmark programs, RunWithRatios is all a main needs:
//   return RunWithRatios(argc, argv, {{"Classify", "OneFindPass", 3.0}});
// Programs that measure other processes fill Figures round by round themselves and hand
// them to a Verdict.
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// At least five rounds make a median that one disturbed round does not move.
constexpr int benchmarkRounds = 5;

// One value per round for each name. A round that did not measure a name leaves a gap, so
// that a ratio never pairs figures of different rounds.
class Figures {
 public:
  // Starts the next round (the first one needs no call).
  void NextRound() { ++round_; }
  void Add(const std::string& name, double value);
  // One entry per round so far, NaN where the round did not measure the name; empty when
  // no round did.
  std::vector<double> Of(const std::string& name) const;

 private:
  std::size_t round_ = 0;
  std::map<std::string, std::vector<double>> values_;
};

struct Spread {
  double median = 0;
  double lowest = 0;
  double highest = 0;
  std::size_t rounds = 0;
};
// Over the rounds that measured it (gaps left out).
Spread SpreadOf(std::vector<double> values);

// Prints the comparisons and counts those that did not run or missed their limit.
class Verdict {
 public:
  // The median of subject / baseline per round; a target of 0 reports it only.
  void Ratio(const Figures& figures, const std::string& subject, const std::string& baseline, double target);
  // The median of one figure, multiplied by scale for printing in unit; the limit (0: none)
  // is in that unit.
  void Figure(const Figures& figures, const std::string& name, const char* unit, double scale, double limit = 0);
  // A figure that could not be taken at all, with the reason.
  void NotRun(const std::string& name, const std::string& reason);
  int ExitStatus() const { return failed_ == 0 ? 0 : 1; }

 private:
  int failed_ = 0;
};

// Runs the named Google benchmarks in that many alternating rounds. Each figure is the real time per
// iteration in seconds (the manual time where a benchmark sets it), and each user counter is
// a figure of its own named "benchmark.counter".
Figures RunBenchmarks(int& argc, char** argv, const std::vector<std::string>& names, int rounds = benchmarkRounds);

struct Ratio {
  std::string subject;
  std::string baseline;
  double target;  // 0: reported only
};

// Runs the benchmarks of the ratios and prints them; further figures (a curve, say) are
// printed by `more` from the same rounds. Noisy figures may ask for more rounds (short runs
// in many rounds follow a changing load more closely). Returns the exit status.
int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios,
                  const std::vector<std::string>& alsoRun = {},
                  const std::function<void(const Figures&, Verdict&)>& more = nullptr,
                  int rounds = benchmarkRounds);
