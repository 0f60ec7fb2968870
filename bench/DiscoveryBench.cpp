// Discovery over a kernel list of 1 000 records against one find pass over the same bytes.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Ratios.h"
#include "mouse/Mouseid.h"

namespace {

// 1 000 records taken in turn from the real lists of the test fixtures.
std::string BuildList(std::size_t records) {
  std::vector<std::string> pool;
  for (const char* name : {"desktop-mac-emulation.txt", "laptop-receiver-touchpad.txt", "laptop-jog-dial.txt",
                           "thinkpad-split-names.txt", "virtual-machine.txt", "usb-mouse.txt"}) {
    std::ifstream in(std::string(ZANDREL_FIXTURES) + "/" + name);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find("\n\n", start);
      end = end == std::string::npos ? text.size() : end + 2;
      pool.push_back(text.substr(start, end - start));
      start = end;
    }
  }
  std::string list;
  for (std::size_t i = 0; i < records; ++i) list += pool[i % pool.size()];
  return list;
}

struct ListFile {
  std::string text = BuildList(1000);
  std::string path = "/tmp/zandrel-bench-devices-" + std::to_string(getpid());
  ListFile() { std::ofstream(path, std::ios::binary) << text; }
  ~ListFile() { std::remove(path.c_str()); }
};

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
  for (auto _ : state) benchmark::DoNotOptimize(bytes.find("Phys=pci-"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * list().text.size()));
}

BENCHMARK(Discovery);
BENCHMARK(OneFindPass);

}  // namespace

int main(int argc, char** argv) { return RunWithRatios(argc, argv, {{"Discovery", "OneFindPass", 3.0}}); }
