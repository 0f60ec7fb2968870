#pragma once

class Mutex;

// Holds a Mutex for its scope, or until Unlock.
class MutexLock {
 public:
  // Raises the mutex's error when it cannot be taken within the limit; nothing is then held.
  MutexLock(Mutex& mutex, unsigned int timeoutSeconds, int line);
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  ~MutexLock();

  // Releases the mutex; later calls and the destructor release nothing more.
  void Unlock();

 private:
  Mutex* mutex;
  bool locked = false;
};
