#pragma once
#include <functional>

#include "util/TickTimer.h"
#include "framework/StringUtil.h"

// Whether the condition becomes true within the time limit.
inline bool Eventually(const std::function<bool()>& condition, double seconds = 10) {
  for (TickTimer timer; timer.GetElapsedSeconds() < seconds; SleepMS(1))
    if (condition()) return true;
  return condition();
}
