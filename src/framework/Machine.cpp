#include "framework/Machine.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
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

cpu_set_t dvmGetCpuAvailMask() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) {
    dbgprintf("dvmGetCpuAvailMask: sched_getaffinity failed: %s\n", std::strerror(errno));
    CPU_ZERO(&mask);
  }
  return mask;
}

void dvmSetTaskAffinity(const cpu_set_t& mask) {
  const int error = pthread_setaffinity_np(pthread_self(), sizeof mask, &mask);
  if (error != 0) dbgprintf("dvmSetTaskAffinity: pthread_setaffinity_np failed: %s\n", std::strerror(error));
}

void setDataRepositoryProvider(DataRepositoryProvider provider) { dataRepositoryProvider.store(provider); }

DataRepositoryProvider getDataRepositoryProvider() { return dataRepositoryProvider.load(); }
