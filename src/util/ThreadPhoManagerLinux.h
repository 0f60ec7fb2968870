#pragma once
#include <pthread.h>

#include "util/ThreadPhoManager.h"

// The POSIX threads manager.
class ThreadPhoManagerLinux : public ThreadPhoManager {
 public:
  explicit ThreadPhoManagerLinux(ThreadFunction function) : ThreadPhoManager(function) {}
  ~ThreadPhoManagerLinux() override;

 protected:
  bool StartThread(void* data) override;
  bool CancelThread() override;
  void WaitForThreadCompletion() override;
  // Ends the thread with the result as its exit value.
  void ThreadExitEvent(void* result) override;

 private:
  // Lets the system reclaim a joinable thread nobody will join.
  void ReleaseUnjoined();

  pthread_t threadHandle{};
  bool unjoined = false;  // a joinable thread was created and not yet joined or released
};

// The calling thread's POSIX thread identifier.
pthread_t GetThreadID();
