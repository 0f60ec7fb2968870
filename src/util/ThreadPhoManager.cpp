#include "util/ThreadPhoManager.h"

#include <cxxabi.h>

#include <new>

#include "framework/StringUtil.h"

#include "util/ThreadPhoManagerLinux.h"

const int ThreadPhoManager::AllClear = 0;
const int ThreadPhoManager::Detached = 1;

ThreadPhoManager::ThreadPhoManager(ThreadFunction function) : threadFunction(function), attributes(Detached) {}

ThreadPhoManager* ThreadPhoManager::Create(ThreadFunction function) {
  return new (std::nothrow) ThreadPhoManagerLinux(function);
}

bool ThreadPhoManager::Execute(void* data) {
  std::lock_guard<std::mutex> hold(lifecycle);
  // A cancelled thread may still be unwinding: one thread at a time.
  if (state.load() != 0 || threadAlive.load()) return false;
  state = 1;
  threadAlive = true;
  if (StartThread(data)) return true;
  // A thread that could not be created leaves nothing to cancel or join.
  threadAlive = false;
  state = 0;
  return false;
}

bool ThreadPhoManager::Cancel() {
  std::lock_guard<std::mutex> hold(lifecycle);
  if (state.load() == 0 || !CancelThread()) return false;
  state = 0;
  return true;
}

// The platform joins only a thread it created joinable and has not joined, so a wait after a
// failed start does nothing, and one after a cancel or a natural end still reaps the thread.
void ThreadPhoManager::WaitForCompletion() {
  if (GetAttr(Detached)) return;
  WaitForThreadCompletion();
  state = 0;
}

void ThreadPhoManager::WaitUntilThreadGone() const {
  while (threadAlive.load() && state.load() == 0) SleepMS(1);
}

void ThreadPhoManager::SetAttr(int attribute, bool on) {
  if (on)
    attributes |= attribute;
  else
    attributes &= ~attribute;
}

void* ThreadPhoManager::PhoWrapper(void* object) {
  auto* manager = static_cast<ThreadPhoManager*>(object);
  // Runs however the thread ends: return, exception, cancellation or the exit event's
  // unwinding. Clearing threadAlive is the thread's last touch of its manager.
  struct Idle {
    ThreadPhoManager& manager;
    ~Idle() {
      {
        std::lock_guard<std::mutex> hold(manager.lifecycle);
        manager.state = 0;
      }
      manager.threadAlive = false;
    }
  } idle{*manager};
  if (manager->threadFunction == nullptr) return nullptr;
  {
    // A cancel that came before the thread got here stands: the function is not run.
    std::lock_guard<std::mutex> hold(manager->lifecycle);
    int started = 1;
    if (!manager->state.compare_exchange_strong(started, 2)) return nullptr;
  }
  void* result = manager->RunThreadFunction();
  manager->ThreadExitEvent(result);
  return result;
}

// The forced unwind of a cancellation has no exception object, which the null-reference
// check of the undefined-behaviour sanitizer would report as it is caught.
__attribute__((no_sanitize("null"))) void* ThreadPhoManager::RunThreadFunction() {
  try {
    return threadFunction(userData);
  } catch (abi::__forced_unwind&) {
    throw;  // cancellation unwinds the thread; swallowing it would abort the process
  } catch (...) {
    return nullptr;
  }
}
