/*
 * Measures elapsed time as a fresh clock reading minus the stored start; reading it neither stops
 * nor resets the count, and Start begins again from now.
 */
#pragma once
#include <cstdint>

// A stopwatch counted in ticks of the monotonic clock (nanoseconds).
class TickTimer {
 public:
  TickTimer() : startTicks(GetCurrentTimeInTicks()) {}
  void Start() { startTicks = GetCurrentTimeInTicks(); }
  std::uint64_t GetElapsedTicks() const { return GetCurrentTimeInTicks() - startTicks; }
  double GetElapsedSeconds() const {
    return static_cast<double>(GetElapsedTicks()) / static_cast<double>(ms_ticksPerSecond);
  }

  static std::uint64_t GetCurrentTimeInTicks();
  static const std::uint64_t ms_ticksPerSecond;

 private:
  std::uint64_t startTicks;
};
