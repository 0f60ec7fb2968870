// Save plus restore of a component with 1 000 and with 10 000 mouse devices, each with its
// pointer test; reports the file size against the bytes of the strings and fields it holds.
// The figure is the code's own work, the processor time of the thread that saves and restores:
// the file sync that ends a save waits for the disk, so it is timed apart and printed on its
// own, and a machine busy with other work delays the thread without making the code slower.
// The same work in real time (less the sync) is printed beside it.
#include <dlfcn.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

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

void SaveAndRestore(benchmark::State& state) {
  BenchComponent component;
  component->SetComponentName("libzandrel.so");
  for (int i = 0; i < state.range(0); ++i) component->GetDevices().insert(new BenchMouse(i));
  const std::string path = "/tmp/zandrel-bench-state-" + std::to_string(getpid());
  Clock::duration allSyncs{}, allWork{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const double startThread = ThreadSeconds();
    syncTime = Clock::duration::zero();
    syncThreadSeconds = 0;
    {
      optstream out(path.c_str());
      out << static_cast<const Persistent*>(&*component);
      if (!out.close()) state.SkipWithError("the save failed");
    }
    iptstream in(path.c_str());
    std::unique_ptr<Persistent> restored(in.ReadRoot());
    benchmark::DoNotOptimize(restored.get());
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

}  // namespace

int main(int argc, char** argv) {
  // Every iteration frees what it restored. By default the allocator hands a large free heap
  // back to the system and faults it in again on the next restore, but keeps a small one: the
  // 1 000-device side would run on memory already in place, the 10 000-device side on fresh
  // pages. Both keep their memory, as a front end that restores once keeps its heap.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  const std::string large = "SaveAndRestore/10000/min_time:0.100/manual_time",
                    small = "SaveAndRestore/1000/min_time:0.100/manual_time";
  return RunWithRatios(argc, argv, {{large, small, 11.0}}, {}, [&](const Figures& figures, Verdict& verdict) {
    verdict.Ratio(figures, large + ".real_ms", small + ".real_ms", 0);
    for (const std::string& name : {small, large}) {
      verdict.Figure(figures, name, "ms of processor time", 1e3);
      verdict.Figure(figures, name + ".real_ms", "ms of real time less the sync", 1);
      verdict.Figure(figures, name + ".sync_ms", "ms of sync", 1);
    }
  }, 5 * benchmarkRounds);
}
