/*
 * Pairs a timed Lock with one Unlock through the locked flag, set only once Lock has returned.
 */
#include "util/MutexLock.h"

#include "util/Mutex.h"

MutexLock::MutexLock(Mutex& m, unsigned int timeoutSeconds, int line) : mutex(&m) {
  mutex->Lock(timeoutSeconds, line, nullptr);
  locked = true;
}

MutexLock::~MutexLock() { Unlock(); }

void MutexLock::Unlock() {
  if (mutex == nullptr || !locked) return;
  locked = false;
  mutex->Unlock();
}
