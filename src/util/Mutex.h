#pragma once
#include <pthread.h>

#include <atomic>

// A non-recursive mutex whose Lock gives up after a time limit and raises an error naming
// the place of the call.
class Mutex {
 public:
  Mutex() = default;
  // A new, separate, unlocked mutex that takes over the other's lock line.
  Mutex(const Mutex& other) : lockLine(other.lockLine.load()) {}
  Mutex& operator=(const Mutex&) = delete;
  ~Mutex();

  // Tries 100 times a second for `timeoutSeconds`; raises std::runtime_error when every
  // attempt failed. A limit of 0 makes no attempt.
  void Lock(unsigned int timeoutSeconds, int line, const char* file);
  void Unlock();
  // The line given to the last successful Lock; 0 when unlocked.
  int GetLockLine() const { return lockLine.load(); }

 private:
  pthread_mutex_t handle = PTHREAD_MUTEX_INITIALIZER;
  std::atomic<int> lockLine{0};
};
