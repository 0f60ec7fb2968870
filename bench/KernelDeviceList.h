#pragma once
// The kernel's input-device list as the benchmarks give it to the library: in a mount
// namespace of this process's own, a scratch file is bound over /proc/bus/input/devices, so
// the library reads lists of the benchmark's choosing through the very path it always reads.
// Processes started afterwards inherit that view.
#include <cstddef>
#include <string>

class KernelDeviceList {
 public:
  // Must run while the process has a single thread (a mount namespace is per process).
  KernelDeviceList();
  ~KernelDeviceList();
  KernelDeviceList(const KernelDeviceList&) = delete;
  KernelDeviceList& operator=(const KernelDeviceList&) = delete;

  // Empty when the list is in place, else why not.
  const std::string& Failure() const { return failure_; }
  // What the library reads from now on.
  void Write(const std::string& text);

 private:
  int descriptor_ = -1;
  std::string failure_;
};

// A list of `records` records taken in turn from the real lists among the test fixtures.
std::string FixtureRecords(std::size_t records);
// The text of one fixture list.
std::string FixtureList(const char* name);
