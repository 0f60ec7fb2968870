// Save plus restore of a component with 1 000 and with 10 000 mouse devices, each with its
// pointer test; reports the file size against the bytes of the strings and fields it holds.
// The target is on the instructions the save and restore execute, counted by callgrind in a run
// of this program of its own for each side: a count the machine's load and cache size do not
// move. The processor time of the thread that saves and restores is printed beside it, without
// a target (a working set that leaves the cache takes longer per byte, which is no fault of the
// code), and so are the same work in real time and the file sync that ends a save, which waits
// for the disk and is timed apart.
#include <dlfcn.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchComponent.h"
#include "Harness.h"
#include "mouse/MouseDevice.h"
#include "mouse/PointerTest.h"
#include "persist/Streams.h"

namespace {

using Clock = std::chrono::steady_clock;

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// What the syncs since the last reset took, in real and in processor time.
Clock::duration syncTime{};
double syncThreadSeconds = 0;

}  // namespace

// Takes the C library's place for this program: the save's sync is timed, then done as ever.
extern "C" int fsync(int descriptor) {
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  const Clock::time_point start = Clock::now();
  const double startThread = ThreadSeconds();
  const int result = real(descriptor);
  syncThreadSeconds += ThreadSeconds() - startThread;
  syncTime += Clock::now() - start;
  return result;
}

namespace {

// Named directly: the unique-naming search would make building 10 000 devices quadratic.
class BenchMouse : public MouseDevice {
 public:
  explicit BenchMouse(int n) {
    name = "mouse" + std::to_string(n);
    caption = "Mouse";
    description = "USB Mouse";
    deviceFile = "/dev/mouse";
    fullName = "USB Mouse";
    AddTest(new PointerTest(this));
  }
};

// What the file must hold at the least: the bytes of every string and the size of every
// number and flag, without class names, lengths, counts or markers.
std::size_t PayloadBytes(const MouseTestComponent& component) {
  const std::size_t mouseFields = std::string("/dev/mouse").size() + std::string("USB Mouse").size() + 4;
  const std::size_t testNumbersAndFlags = 7 * 4 + 13;
  const std::size_t testDescription = std::string("Verifies that the mouse ball and buttons function properly").size();
  std::size_t bytes = component.GetComponentName().size();
  for (auto it = component.BeginDevices(); it != component.EndDevices(); ++it) {
    const Device* device = *it;
    bytes += device->GetName().size() + 1 + device->GetCaption().size() + device->GetDescription().size() + mouseFields;
    for (const Test* test : device->GetTests())
      bytes += test->GetName().size() + test->GetCaption().size() + testDescription + testNumbersAndFlags;
  }
  return bytes;
}

// A component of that many mouse devices, with the library's name.
void Populate(MouseTestComponent& component, int devices) {
  component.SetComponentName("libzandrel.so");
  for (int i = 0; i < devices; ++i) component.GetDevices().insert(new BenchMouse(i));
}

std::string StatePath() { return "/tmp/zandrel-bench-state-" + std::to_string(getpid()); }

// The work measured: the component saved to the file and a copy of it restored from there.
bool SaveAndRestoreOnce(const MouseTestComponent& component, const std::string& path) {
  bool saved;
  {
    optstream out(path.c_str());
    out << static_cast<const Persistent*>(&component);
    saved = out.close();
  }
  iptstream in(path.c_str());
  std::unique_ptr<Persistent> restored(in.ReadRoot());
  benchmark::DoNotOptimize(restored.get());
  return saved;
}

void SaveAndRestore(benchmark::State& state) {
  BenchComponent component;
  Populate(*component, static_cast<int>(state.range(0)));
  const std::string path = StatePath();
  Clock::duration allSyncs{}, allWork{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const double startThread = ThreadSeconds();
    syncTime = Clock::duration::zero();
    syncThreadSeconds = 0;
    if (!SaveAndRestoreOnce(*component, path)) state.SkipWithError("the save failed");
    state.SetIterationTime(ThreadSeconds() - startThread - syncThreadSeconds);
    allWork += Clock::now() - start - syncTime;
    allSyncs += syncTime;
  }
  const auto perIteration = [&state](Clock::duration total) {
    return benchmark::Counter(std::chrono::duration<double, std::milli>(total).count() /
                              static_cast<double>(state.iterations()));
  };
  state.counters["sync_ms"] = perIteration(allSyncs);
  state.counters["real_ms"] = perIteration(allWork);
  struct stat info {};
  stat(path.c_str(), &info);
  state.counters["file_bytes"] = static_cast<double>(info.st_size);
  state.counters["payload_bytes"] = static_cast<double>(PayloadBytes(*component));
  state.counters["file_per_payload"] = static_cast<double>(info.st_size) / static_cast<double>(PayloadBytes(*component));
  std::remove(path.c_str());
}

BENCHMARK(SaveAndRestore)->Arg(1000)->Arg(10000)->UseManualTime()->MinTime(0.1)->Unit(benchmark::kMillisecond);

// The option that makes this program the counted run of one side, under callgrind.
constexpr char countedRunOption[] = "--counted-save-and-restore";

}  // namespace

// The one function whose instructions callgrind counts (by this name: no inlining, C linkage).
extern "C" __attribute__((noinline)) bool zandrel_bench_counted_save_and_restore(const MouseTestComponent& component,
                                                                                  const std::string& path) {
  return SaveAndRestoreOnce(component, path);
}

namespace {

// The counted run: builds the component, saves and restores it once uncounted (the first use
// of each code path, the allocator's first growth), then once counted.
int CountedRun(int devices) {
  BenchComponent component;
  Populate(*component, devices);
  const std::string path = StatePath();
  const bool saved = SaveAndRestoreOnce(*component, path) && zandrel_bench_counted_save_and_restore(*component, path);
  std::remove(path.c_str());
  return saved ? 0 : 1;
}

// The instructions callgrind counted in a run of this program that saves and restores that many
// devices; NaN when they could not be counted.
double CountInstructions(int devices) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  char out[] = "/tmp/zandrel-bench-callgrind-XXXXXX";
  const int descriptor = mkstemp(out);
  if (length <= 0 || descriptor < 0) return std::nan("");
  close(descriptor);
  self[length] = '\0';
  std::vector<std::string> arguments = {"valgrind", "--quiet", "--tool=callgrind", "--collect-atstart=no",
                                        "--toggle-collect=zandrel_bench_counted_save_and_restore",
                                        std::string("--callgrind-out-file=") + out, self, countedRunOption,
                                        std::to_string(devices)};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int status = -1;
  if (posix_spawnp(&pid, "valgrind", nullptr, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  // The counts' total: "summary: <instructions>".
  double instructions = std::nan("");
  std::ifstream counts(out);
  for (std::string line; std::getline(counts, line);)
    if (line.rfind("summary: ", 0) == 0) instructions = std::stod(line.substr(9));
  std::remove(out);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? instructions : std::nan("");
}

// The instruction counts of both sides in alternating rounds.
Figures CountedRounds(const std::vector<int>& sides) {
  Figures figures;
  std::vector<int> order = sides;
  for (int round = 0; round < benchmarkRounds; ++round) {
    for (int devices : order) {
      const double instructions = CountInstructions(devices);
      if (!std::isnan(instructions)) figures.Add("instructions/" + std::to_string(devices), instructions);
    }
    std::reverse(order.begin(), order.end());
    figures.NextRound();
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  // Every iteration frees what it restored. By default the allocator hands a large free heap
  // back to the system and faults it in again on the next restore, but keeps a small one: the
  // 1 000-device side would run on memory already in place, the 10 000-device side on fresh
  // pages. Both keep their memory, as a front end that restores once keeps its heap.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  if (argc == 3 && std::string(argv[1]) == countedRunOption) return CountedRun(std::atoi(argv[2]));
  const std::string large = "SaveAndRestore/10000/min_time:0.100/manual_time",
                    small = "SaveAndRestore/1000/min_time:0.100/manual_time";
  return RunWithRatios(argc, argv, {{large, small, 0}}, {}, [&](const Figures& figures, Verdict& verdict) {
    verdict.Ratio(figures, large + ".real_ms", small + ".real_ms", 0);
    for (const std::string& name : {small, large}) {
      verdict.Figure(figures, name, "ms of processor time", 1e3);
      verdict.Figure(figures, name + ".real_ms", "ms of real time less the sync", 1);
      verdict.Figure(figures, name + ".sync_ms", "ms of sync", 1);
    }
    const Figures counted = CountedRounds({1000, 10000});
    verdict.Ratio(counted, "instructions/10000", "instructions/1000", 10.5);
    for (const char* name : {"instructions/1000", "instructions/10000"})
      verdict.Figure(counted, name, "instructions", 1);
  }, 5 * benchmarkRounds);
}
