#include "util/ThreadPhoManagerLinux.h"

namespace {

// A thread-attribute object, destroyed with its scope.
struct ThreadAttributes {
  pthread_attr_t value;
  bool made = pthread_attr_init(&value) == 0;
  ~ThreadAttributes() {
    if (made) pthread_attr_destroy(&value);
  }
};

}  // namespace

ThreadPhoManagerLinux::~ThreadPhoManagerLinux() {
  WaitUntilThreadGone();
  ReleaseUnjoined();
}

bool ThreadPhoManagerLinux::StartThread(void* data) {
  ReleaseUnjoined();
  ThreadAttributes attributeObject;
  bool ready = true;
  if (attributes != 0) {
    ready = attributeObject.made;
    if (ready && GetAttr(Detached))
      ready = pthread_attr_setdetachstate(&attributeObject.value, PTHREAD_CREATE_DETACHED) == 0;
  }
  userData = data;
  if (!ready || threadFunction == nullptr) return false;
  if (pthread_create(&threadHandle, attributes != 0 ? &attributeObject.value : nullptr, &PhoWrapper, this) != 0)
    return false;
  unjoined = !GetAttr(Detached);
  return true;
}

bool ThreadPhoManagerLinux::CancelThread() { return pthread_cancel(threadHandle) == 0; }

// Joins only a thread that was created joinable, whatever the attributes say now.
void ThreadPhoManagerLinux::WaitForThreadCompletion() {
  if (!unjoined) return;
  // A thread cannot join itself; it is let go instead.
  if (pthread_equal(threadHandle, pthread_self()) != 0) {
    ReleaseUnjoined();
    return;
  }
  pthread_join(threadHandle, nullptr);
  unjoined = false;
}

void ThreadPhoManagerLinux::ThreadExitEvent(void* result) { pthread_exit(result); }

void ThreadPhoManagerLinux::ReleaseUnjoined() {
  if (!unjoined) return;
  pthread_detach(threadHandle);
  unjoined = false;
}

pthread_t GetThreadID() { return pthread_self(); }
