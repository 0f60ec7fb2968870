// The peak resident size of `zandrel id` and of a whole `zandrel run`: the prompt answered,
// the window clicked through with XTest as a user would. Both identify over a real machine's
// list bound over the kernel's. Each peak is read as the process exits. Where the window runs
// in a process of its own, that process's peak and the sum of both are printed as well.
#include <chrono>
#include <string>

#include "Harness.h"
#include "KernelDeviceList.h"
#include "MapWatcher.h"
#include "Process.h"
#include "xsupport/XClicker.h"

namespace {

using std::chrono::milliseconds;

void Identify(Figures& figures) {
  Process zandrel({ZANDREL_PROGRAM, "id"}, Process::dropErrors);
  PeakAtExit peak(zandrel.Pid());
  const double bytes = peak.Wait();
  if (zandrel.Wait() && bytes > 0) figures.Add("zandrel id", bytes);
}

void Run(Figures& figures, MapWatcher& watcher, XClicker& clicker) {
  Process zandrel({ZANDREL_PROGRAM, "--answer", "0", "run"}, Process::dropErrors);
  PeakAtExit hostPeak(zandrel.Pid());
  const auto window = watcher.NextMapped(milliseconds(30000));
  ScreenPoint left, right;
  if (!window || !clicker.WaitForPictures(milliseconds(10000), left, right)) return;
  const pid_t holder = watcher.HolderOf(window->window);
  const bool ownProcess = holder > 0 && holder != zandrel.Pid();
  PeakAtExit windowPeak(ownProcess ? holder : -1);
  clicker.Click(left, 1);
  clicker.Click(right, 3);
  const double windowBytes = ownProcess ? windowPeak.Wait() : 0;
  const double hostBytes = hostPeak.Wait();
  if (!zandrel.Wait() || hostBytes <= 0) return;
  figures.Add("zandrel run", hostBytes);
  if (windowBytes > 0) {
    figures.Add("zandrel run.window process", windowBytes);
    figures.Add("zandrel run.both processes", hostBytes + windowBytes);
  }
}

}  // namespace

int main() {
  KernelDeviceList list;  // first: the process must still have one thread
  Verdict verdict;
  if (!list.Failure().empty()) {
    verdict.NotRun("peak resident sizes", list.Failure());
    return verdict.ExitStatus();
  }
  list.Write(FixtureList("desktop-mac-emulation.txt"));
  MapWatcher watcher;
  XClicker clicker;
  if (!watcher.Connected() || !clicker.Connected()) {
    verdict.NotRun("peak resident sizes", "no X display");
    return verdict.ExitStatus();
  }
  Figures figures;
  for (int round = 0; round < benchmarkRounds; ++round) {
    Identify(figures);
    Run(figures, watcher, clicker);
    figures.NextRound();
  }
  const double mib = 1.0 / (1 << 20);
  verdict.Figure(figures, "zandrel id", "MiB peak resident", mib);
  verdict.Figure(figures, "zandrel run", "MiB peak resident", mib);
  if (!figures.Of("zandrel run.window process").empty()) {
    verdict.Figure(figures, "zandrel run.window process", "MiB peak resident", mib);
    verdict.Figure(figures, "zandrel run.both processes", "MiB peak resident", mib);
  }
  return verdict.ExitStatus();
}
