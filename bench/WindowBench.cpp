// What a user waits for at the pointer test window, each side in fresh processes:
// - from the run-test command (its prompt answered at once) to the window mapped, for the
//   first and the second run of a host process, against a bare GTK 2 program with the same
//   three pictures, timed from its process start to its window mapped;
// - the CPU time the process that holds the open window uses over ten seconds without input.
// Every window is watched for on the X server and clicked through with XTest, as a user would.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "Harness.h"
#include "MapWatcher.h"
#include "Process.h"
#include "xsupport/XClicker.h"

namespace {

using Clock = MapWatcher::Clock;
using std::chrono::milliseconds;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

struct Bench {
  MapWatcher watcher;
  XClicker clicker;
  Figures figures;
  std::string design;  // where the window ran, as last seen

  // Passes the pointer test the way a user does: left button on the left picture, right on
  // the right one.
  bool ClickThrough(unsigned long window) {
    ScreenPoint left, right;
    if (!clicker.WaitForPictures(milliseconds(10000), left, right)) return false;
    clicker.Click(left, 1);
    clicker.Click(right, 3);
    return watcher.WaitGone(window, milliseconds(10000));
  }

  void NoteDesign(unsigned long window, pid_t host) {
    const pid_t holder = watcher.HolderOf(window);
    design = holder == host ? "in-process design (the window runs in the host process)"
             : holder > 0   ? "helper-process design (the window runs in a program the library starts)"
                            : "unknown design (the window names no process)";
  }

  void Bare() {
    const Clock::time_point start = Clock::now();
    Process bare({BENCH_BARE_WINDOW});
    const auto mapped = watcher.NextMapped(milliseconds(10000));
    if (!mapped) return;
    figures.Add("BareGtkWindow", Seconds(mapped->at - start));
    kill(bare.Pid(), SIGTERM);
    bare.Wait();
    watcher.WaitGone(mapped->window, milliseconds(10000));
  }

  void Host() {
    Process host({BENCH_WINDOW_HOST, "2"});
    Clock::time_point mapped[2];
    for (Clock::time_point& at : mapped) {
      const auto window = watcher.NextMapped(milliseconds(30000));
      if (!window) return;
      at = window->at;
      NoteDesign(window->window, host.Pid());
      if (!ClickThrough(window->window)) return;
    }
    if (!host.Wait()) return;
    std::istringstream lines(host.Output());
    double waited[2];
    for (int run = 0; run < 2; ++run) {
      std::string word, state;
      long long sent = 0;
      if (!(lines >> word >> sent >> state) || state != "passed") return;
      waited[run] = Seconds(mapped[run] - Clock::time_point(std::chrono::nanoseconds(sent)));
    }
    figures.Add("RunToWindow/first", waited[0]);
    figures.Add("RunToWindow/second", waited[1]);
  }

  // CPU used over ten seconds of the open window, as a share of one processor.
  void Idle(const char* name, const std::vector<std::string>& program, bool clickThrough) {
    Process process(program);
    const auto window = watcher.NextMapped(milliseconds(30000));
    if (!window) return;
    const pid_t holder = watcher.HolderOf(window->window);
    ScreenPoint left, right;
    clicker.WaitForPictures(milliseconds(10000), left, right);  // drawn and settled
    const double before = CpuSeconds(holder);
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double after = CpuSeconds(holder);
    const double wall = Seconds(Clock::now() - start);
    if (holder > 0 && before >= 0 && after >= 0) figures.Add(name, (after - before) / wall);
    if (clickThrough) {
      ClickThrough(window->window);
    } else {
      kill(process.Pid(), SIGTERM);
      watcher.WaitGone(window->window, milliseconds(10000));
    }
    process.Wait();
  }
};

}  // namespace

int main() {
  Bench bench;
  Verdict verdict;
  if (!bench.watcher.Connected() || !bench.clicker.Connected()) {
    verdict.NotRun("window benchmarks", "no X display");
    return verdict.ExitStatus();
  }
  for (int round = 0; round < benchmarkRounds; ++round) {
    if (round % 2 == 0) {
      bench.Bare();
      bench.Host();
    } else {
      bench.Host();
      bench.Bare();
    }
  }
  bench.Idle("IdleWindowCpu", {BENCH_WINDOW_HOST, "1"}, true);
  bench.Idle("IdleBareGtkCpu", {BENCH_BARE_WINDOW}, false);

  std::printf("window figures measured on the %s\n", bench.design.c_str());
  verdict.Figure(bench.figures, "BareGtkWindow", "ms", 1e3);
  verdict.Figure(bench.figures, "RunToWindow/first", "ms", 1e3);
  verdict.Figure(bench.figures, "RunToWindow/second", "ms", 1e3);
  verdict.Ratio(bench.figures, "RunToWindow/first", "BareGtkWindow", 1.2);
  verdict.Ratio(bench.figures, "RunToWindow/second", "BareGtkWindow", 1.2);
  verdict.Figure(bench.figures, "IdleWindowCpu", "% of one processor", 100, 1.0);
  verdict.Figure(bench.figures, "IdleBareGtkCpu", "% of one processor", 100);
  return verdict.ExitStatus();
}
