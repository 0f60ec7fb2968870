// What a user waits for at the pointer test window, each side in fresh processes:
// - from the run-test command (its prompt answered at once) to the window mapped, for the
//   first and the second run of a host process, against a bare GTK 2 program with the same
//   three pictures, timed from its process start to its window mapped. The target holds
//   against the bare program that also shows the window's two texts, the same work; the one
//   with the pictures alone is printed beside it;
// - the same with the window watching its device's event nodes (a device of the identification
//   by devices, whose nodes are FIFOs in a mount namespace of this process: it needs root), and
//   from a press, its record written to the device's node, to the pressed picture on the screen,
//   watched against the same unwatched: the difference is what the library adds between reading
//   the record and its verdict reaching the helper;
// - the CPU time the process that holds the open window uses over ten seconds without input.
// Every window is watched for on the X server and clicked through with XTest, as a user would.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "Harness.h"
#include "MapWatcher.h"
#include "Process.h"
#include "support/StandInMachine.h"
#include "xsupport/XClicker.h"

namespace {

using Clock = MapWatcher::Clock;
using std::chrono::milliseconds;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// The navy of a pressed button's picture.
constexpr unsigned long navy = 0x000080;

struct Bench {
  explicit Bench(StandInMachine* machine) : machine(machine), screen(XOpenDisplay(nullptr)) {}
  ~Bench() {
    if (screen) XCloseDisplay(screen);
  }
  StandInMachine* machine;  // the watched device's node, when there is one
  Display* screen;
  MapWatcher watcher;
  XClicker clicker;
  Figures figures;
  std::string design;  // where the window ran, as last seen

  // Passes the pointer test the way a user does: left button on the left picture, right on
  // the right one; watched, each click's record goes to the device's node first. The first
  // press is timed to its pressed picture, as `pressName`.
  bool ClickThrough(unsigned long window, bool watched, const std::string& pressName) {
    ScreenPoint left, right;
    if (!clicker.WaitForPictures(milliseconds(10000), left, right)) return false;
    if (watched) machine->Press("event7", BTN_LEFT);
    const Clock::time_point pressed = Clock::now();
    clicker.Press(left, 1);
    if (ShowsPressed(left, milliseconds(2000)) && !pressName.empty())
      figures.Add(pressName, Seconds(Clock::now() - pressed));
    if (watched) machine->Release("event7", BTN_LEFT);
    clicker.Release(left, 1);
    if (watched) {
      machine->Press("event7", BTN_RIGHT);
      machine->Release("event7", BTN_RIGHT);
    }
    clicker.Click(right, 3);
    return watcher.WaitGone(window, milliseconds(10000));
  }

  // Waits until the picture around the point shows a pressed button.
  bool ShowsPressed(ScreenPoint at, milliseconds timeout) {
    const Clock::time_point end = Clock::now() + timeout;
    while (Clock::now() < end) {
      XImage* image = XGetImage(screen, DefaultRootWindow(screen), at.x - 45, at.y - 42, 91, 85, AllPlanes, ZPixmap);
      int count = 0;
      if (image) {
        for (int y = 0; y < 85; ++y)
          for (int x = 0; x < 91; ++x) count += (XGetPixel(image, x, y) & 0xFFFFFF) == navy;
        XDestroyImage(image);
      }
      if (count > 100) return true;
    }
    return false;
  }

  void NoteDesign(unsigned long window, pid_t host) {
    const pid_t holder = watcher.HolderOf(window);
    design = holder == host ? "in-process design (the window runs in the host process)"
             : holder > 0   ? "helper-process design (the window runs in a program the library starts)"
                            : "unknown design (the window names no process)";
  }

  void Bare(const std::string& name, const std::vector<std::string>& program) {
    const Clock::time_point start = Clock::now();
    Process bare(program);
    const auto mapped = watcher.NextMapped(milliseconds(10000));
    if (!mapped) return;
    figures.Add(name, Seconds(mapped->at - start));
    kill(bare.Pid(), SIGTERM);
    bare.Wait();
    watcher.WaitGone(mapped->window, milliseconds(10000));
  }

  void Host(bool watched) {
    Process host(watched ? std::vector<std::string>{BENCH_WINDOW_HOST, "2", "devices"}
                         : std::vector<std::string>{BENCH_WINDOW_HOST, "2"});
    const std::string name = watched ? "WatchedRunToWindow" : "RunToWindow";
    bool first = true;
    Clock::time_point mapped[2];
    for (Clock::time_point& at : mapped) {
      const auto window = watcher.NextMapped(milliseconds(30000));
      if (!window) return;
      at = window->at;
      NoteDesign(window->window, host.Pid());
      if (!ClickThrough(window->window, watched,
                        first ? (watched ? "PressToPicture/watched" : "PressToPicture/unwatched") : ""))
        return;
      first = false;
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
    figures.Add(name + "/first", waited[0]);
    figures.Add(name + "/second", waited[1]);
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
      ClickThrough(window->window, false, "");
    } else {
      kill(process.Pid(), SIGTERM);
      watcher.WaitGone(window->window, milliseconds(10000));
    }
    process.Wait();
  }
};

}  // namespace

int main() {
  // Before any thread: the namespace is the whole process's only while it has one.
  StandInMachine machine;
  const std::string standIn =
      geteuid() != 0 ? "needs root to mount the device's node"
                     : machine.Enter(ZANDREL_FIXTURES "/laptop-receiver-touchpad.txt", {"event7", "event9"});
  Bench bench(standIn.empty() ? &machine : nullptr);
  Verdict verdict;
  if (!bench.watcher.Connected() || !bench.clicker.Connected()) {
    verdict.NotRun("window benchmarks", "no X display");
    return verdict.ExitStatus();
  }
  const std::string pictures = "BareGtkWindow/pictures", texts = "BareGtkWindow/pictures+texts";
  std::vector<std::function<void()>> sides = {
      [&] { bench.Bare(pictures, {BENCH_BARE_WINDOW}); },
      [&] { bench.Bare(texts, {BENCH_BARE_WINDOW, "Click Left Button", "Click Right Button"}); },
      [&] { bench.Host(false); }};
  if (bench.machine) sides.push_back([&] { bench.Host(true); });
  // A window takes tens of milliseconds, and a busy machine moves that by as much: more rounds.
  for (int round = 0; round < 2 * benchmarkRounds + 1; ++round) {
    for (std::size_t side = 0; side < sides.size(); ++side) sides[round % 2 == 0 ? side : sides.size() - 1 - side]();
    bench.figures.NextRound();
  }
  bench.Idle("IdleWindowCpu", {BENCH_WINDOW_HOST, "1"}, true);
  bench.Idle("IdleBareGtkCpu", {BENCH_BARE_WINDOW, "Click Left Button", "Click Right Button"}, false);

  std::printf("window figures measured on the %s\n", bench.design.c_str());
  for (const std::string& name : {pictures, texts, std::string("RunToWindow/first"), std::string("RunToWindow/second")})
    verdict.Figure(bench.figures, name, "ms", 1e3);
  for (const char* run : {"RunToWindow/first", "RunToWindow/second"}) {
    verdict.Ratio(bench.figures, run, pictures, 0);
    verdict.Ratio(bench.figures, run, texts, 1.2);
  }
  if (!bench.machine) {
    verdict.NotRun("WatchedRunToWindow", standIn);
    verdict.NotRun("PressToPicture", standIn);
  } else {
    for (const char* run : {"WatchedRunToWindow/first", "WatchedRunToWindow/second"}) {
      verdict.Figure(bench.figures, run, "ms", 1e3);
      verdict.Ratio(bench.figures, run, texts, 1.2);
    }
    // Per round, watched less unwatched: what the watch adds from the record to the picture.
    const std::vector<double> watched = bench.figures.Of("PressToPicture/watched");
    const std::vector<double> unwatched = bench.figures.Of("PressToPicture/unwatched");
    Figures difference;
    for (std::size_t round = 0; round < watched.size() && round < unwatched.size(); ++round) {
      if (!std::isnan(watched[round]) && !std::isnan(unwatched[round]))
        difference.Add("PressToPicture/added", watched[round] - unwatched[round]);
      difference.NextRound();
    }
    verdict.Figure(bench.figures, "PressToPicture/unwatched", "ms", 1e3);
    verdict.Figure(bench.figures, "PressToPicture/watched", "ms", 1e3);
    verdict.Figure(difference, "PressToPicture/added", "ms", 1e3, 5);
  }
  verdict.Figure(bench.figures, "IdleWindowCpu", "% of one processor", 100, 1.0);
  verdict.Figure(bench.figures, "IdleBareGtkCpu", "% of one processor", 100);
  return verdict.ExitStatus();
}
