// The commands a front end sends over a real machine's list, through the exported functions of
// the library loaded with dlopen, each against what every front end pays before its first
// command: loading the library and its Initialize in a fresh process. Beside them, XmlObject's
// parse and write of the very replies they return, and the identification over kernel lists of
// 1 to 1 000 records, as a curve with the cost per record. The lists are the fixtures', bound
// over the kernel's path (the build machine's own is empty).
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "Harness.h"
#include "KernelDeviceList.h"
#include "Process.h"
#include "framework/XmlObject.h"

namespace {

KernelDeviceList* deviceList = nullptr;

struct Library {
  void* handle = dlopen(ZANDREL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  template <class F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  void (*initialize)(const char*) = Get<void (*)(const char*)>("Initialize");
  char* (*setCallback)(char* (*)(const char*)) = Get<char* (*)(char* (*)(const char*))>("SetCallback");
  void (*freeCallbackReply)() = Get<void (*)()>("FreeLastSetCallbackResult");
  char* (*execute)(const char*) = Get<char* (*)(const char*)>("ExecuteXMLCommand");
  void (*freeReply)() = Get<void (*)()>("FreeLastExecuteXMLCommandResult");

  Library() {
    if (handle == nullptr) std::abort();
    initialize("<init component=\"libzandrel.so\"/>");
    setCallback([](const char*) -> char* { return nullptr; });
    freeCallbackReply();
  }
  std::string Execute(const char* command) const {
    std::string reply = execute(command);
    freeReply();
    return reply;
  }
};

const Library& library() {
  static Library loaded;
  return loaded;
}

// A real machine's list: a laptop's, with a touchpad, a pointing stick, a keyboard, a camera
// and buttons.
const char* const machineList = "thinkpad-split-names.txt";

void Command(benchmark::State& state, const char* command) {
  deviceList->Write(FixtureList(machineList));
  if (library().Execute("<id discovery=\"devices\"/>").find("PS/2 Pointing Stick") == std::string::npos)
    state.SkipWithError("the library did not read the fixture list");
  for (auto _ : state) benchmark::DoNotOptimize(library().Execute(command));
}

// From the start of a fresh process until its Initialize returned (bench_load's baseline-free
// side), one process per iteration.
void LoadAndInitialize(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Process host({BENCH_LOAD_HOST, ZANDREL_LIBRARY_PATH});
    long long ready = 0;
    std::istringstream fields(host.Wait() ? host.Output() : "");
    if (!(fields >> ready)) {
      state.SkipWithError("the load host did not load the library");
      return;
    }
    const std::chrono::steady_clock::time_point readyAt{std::chrono::nanoseconds(ready)};
    state.SetIterationTime(std::chrono::duration<double>(readyAt - start).count());
  }
}

void ReplyRoundTrip(benchmark::State& state, const char* command) {
  deviceList->Write(FixtureList(machineList));
  const std::string reply = library().Execute(command);
  for (auto _ : state) {
    XmlObject element(reply);
    benchmark::DoNotOptimize(element.GetXmlString());
  }
}

void IdOverRecords(benchmark::State& state) {
  deviceList->Write(FixtureRecords(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(library().Execute("<id/>"));
}

BENCHMARK_CAPTURE(Command, catalog, "<catalog/>");
BENCHMARK_CAPTURE(ReplyRoundTrip, catalog, "<catalog/>");
BENCHMARK_CAPTURE(Command, id, "<id/>");
BENCHMARK_CAPTURE(ReplyRoundTrip, id, "<id/>");
BENCHMARK_CAPTURE(Command, idByDevices, "<id discovery=\"devices\"/>");
BENCHMARK_CAPTURE(Command, inputDevices, "<inputDevices/>");
BENCHMARK(LoadAndInitialize)->UseManualTime();
BENCHMARK(IdOverRecords)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

const int curve[] = {1, 10, 100, 1000};

std::string CurvePoint(int records) { return "IdOverRecords/" + std::to_string(records); }

const char* const load = "LoadAndInitialize/manual_time";

// What a front end pays before its first command; then each point's time per command and per
// record, and what each record beyond the last point added.
void PrintCurve(const Figures& figures, Verdict& verdict) {
  verdict.Figure(figures, load, "ms", 1e3);
  for (int records : curve) verdict.Figure(figures, CurvePoint(records), "us", 1e6);
  std::printf("<id/> curve    records  per command  per record  per added record\n");
  double previousTime = 0;
  int previousRecords = 0;
  for (int records : curve) {
    const double time = SpreadOf(figures.Of(CurvePoint(records))).median;
    std::printf("%23d %9.2f us %8.3f us", records, time * 1e6, time * 1e6 / records);
    if (previousRecords != 0)
      std::printf(" %11.3f us", (time - previousTime) * 1e6 / (records - previousRecords));
    std::printf("\n");
    previousTime = time;
    previousRecords = records;
  }
}

}  // namespace

int main(int argc, char** argv) {
  KernelDeviceList list;
  if (!list.Failure().empty()) {
    std::printf("figure <id/> over fixture lists: NOT RUN (%s)\n", list.Failure().c_str());
    return 1;
  }
  deviceList = &list;
  std::vector<std::string> points;
  for (int records : curve) points.push_back(CurvePoint(records));
  // A command is small beside what every front end already pays.
  return RunWithRatios(argc, argv,
                       {{"Command/id", load, 0.1},
                        {"Command/idByDevices", load, 0.1},
                        {"Command/inputDevices", load, 0.1},
                        {"Command/catalog", load, 0.1},
                        {"Command/catalog", "ReplyRoundTrip/catalog", 0},
                        {"Command/id", "ReplyRoundTrip/id", 0}},
                       points, PrintCurve);
}
