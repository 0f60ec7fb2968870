#include "util/ThreadPhoManager.h"

#include <cxxabi.h>

#include <new>

#include "util/ThreadPhoManagerLinux.h"

const int ThreadPhoManager::AllClear = 0;
const int ThreadPhoManager::Detached = 1;

ThreadPhoManager::ThreadPhoManager(ThreadFunction function) : threadFunction(function), attributes(Detached) {}

ThreadPhoManager* ThreadPhoManager::Create(ThreadFunction function) {
  return new (std::nothrow) ThreadPhoManagerLinux(function);
}

bool ThreadPhoManager::Execute(void* data) {
  std::lock_guard<std::mutex> hold(lifecycle);
  if (state.load() != 0) return false;
  state = 1;
  // A thread that could not be created leaves nothing to cancel or join.
  if (StartThread(data)) return true;
  state = 0;
  return false;
}

bool ThreadPhoManager::Cancel() {
  std::lock_guard<std::mutex> hold(lifecycle);
  if (state.load() == 0 || !CancelThread()) return false;
  state = 0;
  return true;
}

void ThreadPhoManager::WaitForCompletion() {
  if (state.load() == 0 || GetAttr(Detached)) return;
  WaitForThreadCompletion();
  state = 0;
}

void ThreadPhoManager::SetAttr(int attribute, bool on) {
  if (on)
    attributes |= attribute;
  else
    attributes &= ~attribute;
}

void* ThreadPhoManager::PhoWrapper(void* object) {
  auto* manager = static_cast<ThreadPhoManager*>(object);
  if (manager->threadFunction == nullptr) return nullptr;
  // Idle is the thread's last touch of its manager, also when cancellation or the exit event
  // unwinds the thread, so an owner that sees the state idle may delete the manager.
  struct Idle {
    ThreadPhoManager& manager;
    ~Idle() {
      std::lock_guard<std::mutex> hold(manager.lifecycle);
      manager.state = 0;
    }
  } idle{*manager};
  manager->state = 2;
  void* result = manager->RunThreadFunction();
  manager->ThreadExitEvent(result);
  return result;
}

void* ThreadPhoManager::RunThreadFunction() {
  try {
    return threadFunction(userData);
  } catch (abi::__forced_unwind&) {
    throw;  // cancellation unwinds the thread; swallowing it would abort the process
  } catch (...) {
    return nullptr;
  }
}
