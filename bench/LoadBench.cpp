// Loading the component library and its Initialize against loading a library of one
// function and calling it, each in a fresh process, the two alternated: what a front end
// waits for from its start until the component is ready. Its ratio holds the target; the
// load and the call alone, timed inside the process, are printed beside it with the shared
// objects and address space they bring in.
#include <chrono>
#include <sstream>
#include <string>

#include "Harness.h"
#include "Process.h"

namespace {

// Noisy at a millisecond and less: more rounds than the least.
constexpr int loadRounds = 4 * benchmarkRounds;

void Measure(Figures& figures, const std::string& name, const char* library) {
  const auto start = std::chrono::steady_clock::now();
  Process host({BENCH_LOAD_HOST, library});
  if (!host.Wait()) return;
  std::istringstream fields(host.Output());
  long long ready = 0;
  double seconds = 0, objects = 0, bytes = 0;
  if (!(fields >> ready >> seconds >> objects >> bytes)) return;
  const std::chrono::steady_clock::time_point readyAt{std::chrono::nanoseconds(ready)};
  figures.Add(name, std::chrono::duration<double>(readyAt - start).count());
  figures.Add(name + ".in-process", seconds);
  figures.Add(name + ".objects", objects);
  figures.Add(name + ".mapped", bytes);
}

}  // namespace

int main() {
  Figures figures;
  const std::string component = "LoadAndInitialize/libzandrel", baseline = "LoadAndInitialize/one-function";
  for (int round = 0; round < loadRounds; ++round) {
    if (round % 2 == 0) Measure(figures, component, ZANDREL_LIBRARY_PATH);
    Measure(figures, baseline, BENCH_ONE_FUNCTION);
    if (round % 2 == 1) Measure(figures, component, ZANDREL_LIBRARY_PATH);
    figures.NextRound();
  }
  Verdict verdict;
  for (const std::string& name : {component, baseline}) {
    verdict.Figure(figures, name, "ms", 1e3);
    verdict.Figure(figures, name + ".in-process", "ms", 1e3);
    verdict.Figure(figures, name + ".objects", "shared objects", 1);
    verdict.Figure(figures, name + ".mapped", "MiB mapped", 1.0 / (1 << 20));
  }
  verdict.Ratio(figures, component + ".in-process", baseline + ".in-process", 0);
  verdict.Ratio(figures, component, baseline, 2.0);
  return verdict.ExitStatus();
}
