// Discovery over a kernel list of 1 000 records against one find pass over the same bytes.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "Harness.h"
#include "KernelDeviceList.h"
#include "mouse/Mouseid.h"

namespace {

struct ListFile {
  std::string text = FixtureRecords(1000);
  std::string path = "/tmp/zandrel-bench-devices-" + std::to_string(getpid());
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // scan opens it.
  ListFile() { std::ofstream(path, std::ios::binary) << text; }
  ~ListFile() { std::remove(path.c_str()); }
};

// Built on the first call and kept until exit, when its destructor removes the file.
const ListFile& list() {
  static ListFile file;
  return file;
}

void Discovery(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ScanInputDeviceList(list().path.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * list().text.size()));
}

void OneFindPass(benchmark::State& state) {
  const std::string_view bytes = list().text;
  // The pass covers the whole text only while no record holds this string, as find stops at a
  // match.
  for (auto _ : state) benchmark::DoNotOptimize(bytes.find("Phys=pci-"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * list().text.size()));
}

BENCHMARK(Discovery);
BENCHMARK(OneFindPass);

}  // namespace

// The names must match the benchmarks registered above; 4 ms against 1 ms gives 4.0, past the
// limit.
int main(int argc, char** argv) { return RunWithRatios(argc, argv, {{"Discovery", "OneFindPass", 3.0}}); }
