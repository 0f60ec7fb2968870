// The peak resident size of `zandrel id` and of a whole `zandrel run`: the prompt answered,
// the window clicked through with XTest as a user would. Both identify over a real machine's
// list bound over the kernel's. Where the window runs in a process of its own, that process's
// peak and the sum of both are printed as well.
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
  if (zandrel.Wait()) figures.Add("zandrel id", zandrel.PeakResidentBytes());
}

void Run(Figures& figures, MapWatcher& watcher, XClicker& clicker) {
  Process zandrel({ZANDREL_PROGRAM, "--answer", "0", "run"}, Process::dropErrors);
  const auto window = watcher.NextMapped(milliseconds(30000));
  ScreenPoint left, right;
  if (!window || !clicker.WaitForPictures(milliseconds(10000), left, right)) return;
  const pid_t holder = watcher.HolderOf(window->window);
  // Every picture shown once before the peaks are read; the last release ends the window.
  clicker.Click(left, 1);
  clicker.Press(right, 3);
  const double hostPeak = PeakResidentBytesSoFar(zandrel.Pid());
  const double windowPeak = holder > 0 && holder != zandrel.Pid() ? PeakResidentBytesSoFar(holder) : 0;
  clicker.Release(right, 3);
  watcher.WaitGone(window->window, milliseconds(10000));
  if (!zandrel.Wait()) return;
  figures.Add("zandrel run", zandrel.PeakResidentBytes());
  if (windowPeak > 0 && hostPeak > 0) {
    figures.Add("zandrel run.window process", windowPeak);
    figures.Add("zandrel run.both processes", hostPeak + windowPeak);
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
