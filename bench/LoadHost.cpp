// One measurement of the load benchmark, in a fresh process: loads the library given with
// dlopen as a front end does and calls its Initialize. Prints the moment Initialize returned
// (steady clock, in nanoseconds), the seconds the load and the call took, the shared objects
// they brought in and the bytes of address space they mapped.
#include <dlfcn.h>
#include <link.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

int LoadedObjects() {
  int count = 0;
  dl_iterate_phdr([](dl_phdr_info*, size_t, void* total) { return ++*static_cast<int*>(total), 0; }, &count);
  return count;
}

double MappedBytes() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    double kib = 0;
    if (std::sscanf(line.c_str(), "VmSize: %lf kB", &kib) == 1) return kib * 1024;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const int objectsBefore = LoadedObjects();
  const double bytesBefore = MappedBytes();
  const auto start = std::chrono::steady_clock::now();
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  auto initialize = library ? reinterpret_cast<void (*)(const char*)>(dlsym(library, "Initialize")) : nullptr;
  if (initialize == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  initialize("<init component=\"libzandrel.so\"/>");
  const auto ready = std::chrono::steady_clock::now();
  const std::chrono::duration<double> took = ready - start;
  std::printf("%lld %.9f %d %.0f\n", static_cast<long long>(std::chrono::nanoseconds(ready.time_since_epoch()).count()),
              took.count(), LoadedObjects() - objectsBefore, MappedBytes() - bytesBefore);
  return 0;
}
