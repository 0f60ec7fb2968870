#pragma once
#include <atomic>

class ThreadPhoManager;

// Base of an object that runs its own run() on a new thread. Its thread is joinable, and
// destroying the object waits for the thread to end.
class Thread {
 public:
  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  virtual void run() = 0;
  virtual ~Thread();

  // Starts run() on a new thread; false when no thread could be started.
  bool start();
  void cancel();
  // Waits until the thread has ended (at once when none was started). Every derived class
  // calls it first in its destructor: until then the thread may still call its run() and use
  // its fields.
  void join();
  // Runs on the new thread: run(), then finished.
  void go();
  bool IsFinished() const { return finished.load(); }
  ThreadPhoManager* GetManager() const { return manager; }

 protected:
  std::atomic<bool> finished{false};
  ThreadPhoManager* manager = nullptr;
};

// The thread function of every Thread's manager: calls go() on the Thread it is given.
void* spawner(void* object);
