#include "util/Thread.h"

#include "util/ThreadPhoManager.h"

Thread::~Thread() {
  join();
  delete manager;
}

bool Thread::start() {
  // The running thread still uses its manager, so it is not replaced under it.
  if (manager != nullptr && manager->GetState() != 0) return false;
  join();
  delete manager;
  manager = ThreadPhoManager::Create(spawner);
  if (manager == nullptr) return false;
  // Joined on destruction: a state value cannot tell whether the thread still runs.
  manager->SetAttr(ThreadPhoManager::Detached, false);
  return manager->Execute(this);
}

void Thread::cancel() {
  if (manager != nullptr) manager->Cancel();
}

void Thread::join() {
  if (manager != nullptr) manager->WaitForCompletion();
}

void Thread::go() {
  run();
  finished = true;
}

void* spawner(void* object) {
  static_cast<Thread*>(object)->go();
  return nullptr;
}
