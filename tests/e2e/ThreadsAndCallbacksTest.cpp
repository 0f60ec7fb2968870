// A front end that calls in from a second thread, or from inside the callback, at the moment
// that hurts most: every call gets a clear answer and nothing it still uses is freed.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stack>
#include <string>
#include <thread>

#include "e2e/FrontEnd.h"

namespace {

// A second front-end thread that runs one task at a time, when asked, and stays the same thread.
class Worker {
 public:
  Worker() : thread([this] { Serve(); }) {}
  ~Worker() {
    Do(nullptr);
    thread.join();
  }
  // Runs the task on the worker and waits for it; null ends the worker.
  void Do(std::function<void()> work) {
    std::unique_lock<std::mutex> lock(mutex);
    task = std::move(work);
    pending = true;
    changed.notify_all();
    changed.wait(lock, [this] { return !pending; });
  }

 private:
  void Serve() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [this] { return pending; });
      std::function<void()> work = std::move(task);
      if (work) work();
      pending = false;
      changed.notify_all();
      if (!work) return;
    }
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> task;
  bool pending = false;
  std::thread thread;
};

class ThreadsAndCallbacks : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    replies = static_cast<std::stack<char*>*>(fe.Symbol("executeXMLCommandResultStack"));
    ASSERT_NE(replies, nullptr);
    fe.Initialize(Init());
    fe.RegisterCallback();
  }

  std::stack<char*>* replies = nullptr;
  pugi::xml_document doc;
};

// The run thread still reads its reply when the cancel thread releases its own: each
// FreeLast releases the calling thread's newest buffer, the global newest when it has none.
TEST_F(ThreadsAndCallbacks, EachThreadReleasesItsOwnNewestReply) {
  const char* const version = "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>";
  Worker second;
  char* first = fe.executeXMLCommand("<getDiagVersion/>");
  char* secondsOwn = nullptr;
  second.Do([&] { secondsOwn = fe.executeXMLCommand("<getDiagVersion/>"); });
  ASSERT_EQ(replies->size(), 2u);

  fe.freeLastExecuteXMLCommandResult();  // `first`, not the newer buffer of the second thread
  ASSERT_EQ(replies->size(), 1u);
  EXPECT_EQ(replies->top(), secondsOwn);
  EXPECT_STREQ(secondsOwn, version);

  char* third = fe.executeXMLCommand("<getDiagVersion/>");
  second.Do([&] { fe.freeLastExecuteXMLCommandResult(); });  // its own, the older one
  ASSERT_EQ(replies->size(), 1u);
  EXPECT_EQ(replies->top(), third);
  EXPECT_STREQ(third, version);
  (void)first;

  second.Do([&] { fe.freeLastExecuteXMLCommandResult(); });  // none of its own left: the newest
  EXPECT_TRUE(replies->empty());
}

}  // namespace
