/*
 * Bounds the wait for a POSIX mutex by polling it with trylock and sleeping between attempts, and
 * keeps the holder's line beside it.
 */
#include "util/Mutex.h"

#include <stdexcept>

#include "framework/StringUtil.h"

Mutex::~Mutex() { pthread_mutex_destroy(&handle); }

void Mutex::Lock(unsigned int timeoutSeconds, int line, const char* file) {
  const unsigned long attempts = timeoutSeconds * 100UL;
  for (unsigned long attempt = 0; attempt < attempts; ++attempt) {
    if (pthread_mutex_trylock(&handle) == 0) {
      lockLine = line;
      return;
    }
    SleepMS(10);
  }
  if (file != nullptr) throw std::runtime_error(strprintf("Mutex Locking ErrorFile: %s   Line: %d", file, line));
  throw std::runtime_error(strprintf("Mutex Locking Error Line: %d", line));
}

void Mutex::Unlock() {
  // Cleared while the mutex is still held, so it cannot wipe the line the next holder stores.
  lockLine = 0;
  pthread_mutex_unlock(&handle);
}
