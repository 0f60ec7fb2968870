#include "util/Thread.h"

#include "util/ThreadPhoManager.h"

Thread::~Thread() { delete manager; }

bool Thread::start() {
  // The running thread still uses its manager, so it is not replaced under it.
  if (manager != nullptr && manager->GetState() != 0) return false;
  delete manager;
  manager = ThreadPhoManager::Create(spawner);
  return manager != nullptr && manager->Execute(this);
}

void Thread::cancel() {
  if (manager != nullptr) manager->Cancel();
}

void Thread::go() {
  run();
  finished = true;
}

void* spawner(void* object) {
  static_cast<Thread*>(object)->go();
  return nullptr;
}
