#pragma once
#include <atomic>
#include <mutex>

// Starts, cancels and joins one thread at a time, independent of the platform's threads.
class ThreadPhoManager {
 public:
  using ThreadFunction = void* (*)(void*);

  static const int AllClear;  // no attribute
  static const int Detached;  // the thread is created detached and never joined

  explicit ThreadPhoManager(ThreadFunction function);
  virtual ~ThreadPhoManager() = default;
  ThreadPhoManager(const ThreadPhoManager&) = delete;
  ThreadPhoManager& operator=(const ThreadPhoManager&) = delete;

  // A manager of this platform, owned by the caller; null when none could be made.
  static ThreadPhoManager* Create(ThreadFunction function);

  // Starts the thread function on `data`; false while a thread runs or when none could start.
  bool Execute(void* data);
  bool Cancel();
  // Joins the thread started joinable, also once it has ended or was cancelled; returns at
  // once while Detached is set.
  void WaitForCompletion();
  // 0 idle, 1 started, 2 running the thread function.
  int GetState() const { return state.load(); }
  bool GetAttr(int attribute) const { return (attributes & attribute) != 0; }
  // Takes effect for threads started afterwards.
  void SetAttr(int attribute, bool on);

  // The start routine of every thread; `manager` is the manager that started it.
  static void* PhoWrapper(void* manager);

 protected:
  virtual bool StartThread(void* data) = 0;
  virtual bool CancelThread() = 0;
  virtual void WaitForThreadCompletion() = 0;
  // Runs last on the thread, with the thread function's result.
  virtual void ThreadExitEvent(void*) {}
  // Waits for a thread that has left its function or was cancelled to end, so the manager
  // outlives its last touch; a thread still running its function is not waited for. Every
  // platform's destructor calls it first.
  void WaitUntilThreadGone() const;

  ThreadFunction threadFunction;
  std::atomic<int> state{0};
  void* userData = nullptr;
  int attributes;

 private:
  void* RunThreadFunction();

  // Held while a thread is created, cancelled or leaves the thread function, so a cancel
  // never reaches a thread that has ended or whose handle is not yet stored.
  std::mutex lifecycle;
  // From the start until the thread no longer touches the manager.
  std::atomic<bool> threadAlive{false};
};
