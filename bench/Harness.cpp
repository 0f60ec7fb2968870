/*
 * Runs benchmarks round by round, keeps one value per name and round, and turns these into
 * medians, ratios and an exit status. RunBenchmarks hands RoundReporter to Google Benchmark for
 * one name at a time; the reporter writes into the shared Figures at the current round, and
 * NextRound moves on once the whole round is through. Verdict then reads the figures back through
 * Of and SpreadOf and counts what did not run or missed its limit.
 */
#include "Harness.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string_view>

void Figures::Add(const std::string& name, double value) {
  std::vector<double>& rounds = values_[name];
  // Rounds that passed without this name are filled with NaN, so the index stays the round number:
  // a name first added in round 2 holds {NaN, NaN, value}. A second Add in one round replaces the
  // first.
  rounds.resize(std::max(rounds.size(), round_ + 1), std::nan(""));
  rounds[round_] = value;
}

std::vector<double> Figures::Of(const std::string& name) const {
  auto found = values_.find(name);
  if (found == values_.end()) return {};
  std::vector<double> rounds = found->second;
  // The last NextRound of RunBenchmarks has already opened a further round, so five measured
  // rounds come back as six entries, the last NaN; readers have to skip gaps.
  rounds.resize(std::max(rounds.size(), round_ + 1), std::nan(""));
  return rounds;
}

Spread SpreadOf(std::vector<double> values) {
  Spread spread;
  // NaN would break the ordering std::sort relies on, so gaps go first. With nothing left the
  // Spread keeps zero rounds, which Figure takes as not run.
  values.erase(std::remove_if(values.begin(), values.end(), [](double value) { return std::isnan(value); }),
               values.end());
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // An even count takes the mean of the middle two: {1, 2, 4, 9} gives (2 + 4) / 2 = 3.
  spread.median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  spread.lowest = values.front();
  spread.highest = values.back();
  spread.rounds = n;
  return spread;
}

namespace {

void PrintLimit(double limit, bool met) {
  if (limit != 0) std::printf("  (target <= %.4g: %s)", limit, met ? "met" : "MISSED");
  std::printf("\n");
}

}  // namespace

void Verdict::Ratio(const Figures& figures, const std::string& subject, const std::string& baseline, double target) {
  const std::vector<double> top = figures.Of(subject), bottom = figures.Of(baseline);
  const std::size_t rounds = std::min(top.size(), bottom.size());
  std::vector<double> ratios;
  // A gap or a zero in the baseline fails the > 0 test, so {2, NaN, 3} over {1, 1, 2} gives the
  // ratios 2 and 1.5.
  for (std::size_t i = 0; i < rounds; ++i)
    if (bottom[i] > 0 && !std::isnan(top[i])) ratios.push_back(top[i] / bottom[i]);
  std::printf("ratio %s / %s", subject.c_str(), baseline.c_str());
  // Too few pairs count as a failure even where the target is 0.
  if (ratios.size() < static_cast<std::size_t>(benchmarkRounds)) {
    std::printf(": NOT RUN (%zu of %d rounds measured both sides)\n", ratios.size(), benchmarkRounds);
    ++failed_;
    return;
  }
  const Spread spread = SpreadOf(ratios);
  const bool met = target == 0 || spread.median <= target;
  std::printf(" = %.2f (spread %.2f..%.2f over %zu rounds)", spread.median, spread.lowest, spread.highest,
              spread.rounds);
  PrintLimit(target, met);
  failed_ += met ? 0 : 1;
}

void Verdict::Figure(const Figures& figures, const std::string& name, const char* unit, double scale, double limit) {
  const Spread spread = SpreadOf(figures.Of(name));
  std::printf("figure %s", name.c_str());
  if (spread.rounds == 0) {
    std::printf(": NOT RUN\n");
    ++failed_;
    return;
  }
  const bool met = limit == 0 || spread.median * scale <= limit;
  std::printf(" = %.4g %s (spread %.4g..%.4g over %zu rounds)", spread.median * scale, unit, spread.lowest * scale,
              spread.highest * scale, spread.rounds);
  PrintLimit(limit, met);
  failed_ += met ? 0 : 1;
}

void Verdict::NotRun(const std::string& name, const std::string& reason) {
  std::printf("figure %s: NOT RUN (%s)\n", name.c_str(), reason.c_str());
  ++failed_;
}

namespace {

// Google Benchmark's own table, in colour only on a terminal, with its context printed once;
// every run is also noted in the figures under the name being run.
class RoundReporter : public benchmark::ConsoleReporter {
 public:
  RoundReporter(Figures& figures, std::size_t widestName)
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), figures_(figures),
        widestName_(widestName) {}

  bool ReportContext(const Context& context) override {
    if (!contextPrinted_) ConsoleReporter::ReportContext(context);
    contextPrinted_ = true;
    // The context of a call covers just the benchmark its filter matched, so the column is widened
    // to the longest name of all for the rows to line up.
    name_field_width_ = std::max(widestName_, context.name_field_width);
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations <= 0) continue;
      const std::string name = run.benchmark_name();
      // The accumulated time covers the whole run: 0.5 s over 1000 iterations is noted as 0.0005.
      figures_.Add(name, run.real_accumulated_time / static_cast<double>(run.iterations));
      for (const auto& [counter, value] : run.counters) figures_.Add(name + "." + counter, value.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  Figures& figures_;
  std::size_t widestName_;
  bool contextPrinted_ = false;
};

// The name as a filter that matches it alone.
std::string ExactFilter(const std::string& name) {
  // Without the anchors IdOverRecords/10 would also run IdOverRecords/100 and IdOverRecords/1000.
  std::string filter = "^";
  for (char c : name) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) filter += '\\';
    filter += c;
  }
  return filter + "$";
}

}  // namespace

Figures RunBenchmarks(int& argc, char** argv, const std::vector<std::string>& names, int rounds) {
  benchmark::Initialize(&argc, argv);
  // --benchmark_filter narrows the run (to profile one side, say); what it leaves out did not run.
  const std::string filter = benchmark::GetBenchmarkFilter();
  const bool everything = filter.empty() || filter == "." || filter == "all";
  Figures figures;
  std::size_t widest = 10;
  for (const std::string& name : names) widest = std::max(widest, name.size());
  RoundReporter reporter(figures, widest);
  std::vector<std::string> order;
  for (const std::string& name : names)
    if (everything || std::regex_search(name, std::regex(filter))) order.push_back(name);
  for (int round = 0; round < std::max(rounds, benchmarkRounds); ++round) {
    // One name per call keeps the sequence in this loop's hands; the filter passed here takes the
    // place of the command line's.
    for (const std::string& name : order) benchmark::RunSpecifiedBenchmarks(&reporter, ExactFilter(name));
    std::reverse(order.begin(), order.end());
    figures.NextRound();
  }
  benchmark::Shutdown();
  return figures;
}

int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios, const std::vector<std::string>& alsoRun,
                  const std::function<void(const Figures&, Verdict&)>& more, int rounds) {
  std::vector<std::string> names;
  // A baseline shared by several ratios is listed once, and so is run once per round.
  auto note = [&names](const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  for (const Ratio& ratio : ratios) {
    note(ratio.subject);
    note(ratio.baseline);
  }
  for (const std::string& name : alsoRun) note(name);
  const Figures figures = RunBenchmarks(argc, argv, names, rounds);
  Verdict verdict;
  for (const Ratio& ratio : ratios) verdict.Ratio(figures, ratio.subject, ratio.baseline, ratio.target);
  if (more) more(figures, verdict);
  return verdict.ExitStatus();
}
