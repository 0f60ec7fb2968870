/*
 * Prints debug lines to standard error while a process-wide switch is on.
 */
#include "framework/Debug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<bool> debugOutput{false};
}

void dbgprintf(const char* format, ...) {
  // Relaxed order is enough because the flag guards no other data.
  if (!debugOutput.load(std::memory_order_relaxed)) return;
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
}

void EnableDebugOutput(bool on) { debugOutput.store(on, std::memory_order_relaxed); }

bool DebugOutputEnabled() { return debugOutput.load(std::memory_order_relaxed); }
