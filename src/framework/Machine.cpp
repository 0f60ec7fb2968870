#include "framework/Machine.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "framework/Debug.h"

namespace {
std::atomic<DataRepositoryProvider> dataRepositoryProvider{nullptr};

int EnvironmentIsOne(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, "1") == 0;
}
}  // namespace

int dvmIsFactory() { return EnvironmentIsOne("VARNEXFACTORY"); }

int dvmIsDiagsCD() { return EnvironmentIsOne("VARNEXDIAGSCD"); }

int dvmGetCurrentCPU() { return sched_getcpu(); }

namespace {
// The processors of the process's main thread when the library is loaded. The calling
// thread's own mask cannot serve: after a test body pinned it, it would give the pin back, and
// a host may load the library from a pinned thread of its own.
cpu_set_t LoadTimeMask() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(getpid(), sizeof mask, &mask) != 0 && sched_getaffinity(0, sizeof mask, &mask) != 0)
    CPU_ZERO(&mask);
  return mask;
}
const cpu_set_t processMask = LoadTimeMask();
}  // namespace

cpu_set_t dvmGetCpuAvailMask() { return processMask; }

void dvmSetTaskAffinity(const cpu_set_t& mask) {
  const int error = pthread_setaffinity_np(pthread_self(), sizeof mask, &mask);
  if (error != 0) dbgprintf("dvmSetTaskAffinity: pthread_setaffinity_np failed: %s\n", std::strerror(error));
}

void setDataRepositoryProvider(DataRepositoryProvider provider) { dataRepositoryProvider.store(provider); }

DataRepositoryProvider getDataRepositoryProvider() { return dataRepositoryProvider.load(); }
