#pragma once

// Debug lines go to standard error, unchanged, while debug output is on.
void dbgprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void EnableDebugOutput(bool on);
bool DebugOutputEnabled();
