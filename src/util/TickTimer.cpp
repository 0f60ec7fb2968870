/*
 * Folds the monotonic clock's seconds and nanoseconds into one count: 2 s and 5 ns give
 * 2000000005.
 */
#include "util/TickTimer.h"

#include <time.h>

const std::uint64_t TickTimer::ms_ticksPerSecond = 1000000000;

std::uint64_t TickTimer::GetCurrentTimeInTicks() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * ms_ticksPerSecond + static_cast<std::uint64_t>(now.tv_nsec);
}
