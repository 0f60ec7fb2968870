#pragma once
// Runs the registered benchmarks and then prints, for each pair, the ratio of their mean
// real times per iteration: every figure is measured in the same run, on the same machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    auto found = seconds.find(name);
    return found == seconds.end() ? 0 : found->second;
  }

 private:
  std::map<std::string, double> seconds;
};

struct Ratio {
  std::string subject;
  std::string baseline;
  double target;  // 0: reported only
};

inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  int missed = 0;
  for (const Ratio& ratio : ratios) {
    const double subject = reporter.Time(ratio.subject);
    const double baseline = reporter.Time(ratio.baseline);
    if (subject == 0 || baseline == 0) continue;
    const double value = subject / baseline;
    const bool met = ratio.target == 0 || value <= ratio.target;
    missed += met ? 0 : 1;
    std::printf("ratio %-48s / %-40s = %6.2f", ratio.subject.c_str(), ratio.baseline.c_str(), value);
    if (ratio.target != 0) std::printf("  (target <= %.2f: %s)", ratio.target, met ? "met" : "MISSED");
    std::printf("\n");
  }
  benchmark::Shutdown();
  return missed == 0 ? 0 : 1;
}
