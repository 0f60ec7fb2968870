#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "util/Eventually.h"
#include "util/Thread.h"
#include "util/ThreadPhoManager.h"
#include "util/ThreadPhoManagerLinux.h"

namespace {

// Thread functions get one of these: they wait until it opens and count their calls.
struct Gate {
  std::atomic<bool> open{false};
  std::atomic<int> entered{0};
  std::atomic<bool> done{false};
};

void* WaitAtGate(void* data) {
  auto* gate = static_cast<Gate*>(data);
  ++gate->entered;
  while (!gate->open) SleepMS(1);
  gate->done = true;
  return nullptr;
}

using Manager = std::unique_ptr<ThreadPhoManager>;

bool Idle(const ThreadPhoManager& manager) {
  return Eventually([&] { return manager.GetState() == 0; });
}

class RecordingThread : public Thread {
 public:
  void run() override {
    runner = GetThreadID();
    value = 42;
  }
  std::atomic<int> value{0};
  pthread_t runner{};
};

TEST(ThreadTest, RunsOnANewThreadAndFinishes) {
  RecordingThread thread;
  ASSERT_TRUE(thread.start());
  ASSERT_TRUE(Eventually([&] { return thread.IsFinished(); }));
  EXPECT_EQ(thread.value, 42);
  EXPECT_FALSE(pthread_equal(thread.runner, GetThreadID()));
  EXPECT_TRUE(Idle(*thread.GetManager()));
}

class ThrowingThread : public Thread {
 public:
  void run() override { throw std::runtime_error("lost"); }
};

TEST(ThreadTest, ExceptionInRunEndsTheThreadQuietlyUnfinished) {
  ThrowingThread thread;
  ASSERT_TRUE(thread.start());
  EXPECT_TRUE(Idle(*thread.GetManager()));
  EXPECT_FALSE(thread.IsFinished());
}

class GatedThread : public Thread {
 public:
  void run() override { WaitAtGate(&gate); }
  Gate gate;
};

// Replacing the manager would pull it from under the thread still using it.
TEST(ThreadTest, StartIsRefusedWhileTheThreadRuns) {
  GatedThread thread;
  ASSERT_TRUE(thread.start());
  ThreadPhoManager* first = thread.GetManager();
  EXPECT_FALSE(thread.start());
  EXPECT_EQ(thread.GetManager(), first);
  thread.gate.open = true;
  ASSERT_TRUE(Idle(*first));
  EXPECT_EQ(thread.gate.entered, 1);
  EXPECT_TRUE(thread.start());
  EXPECT_TRUE(Idle(*thread.GetManager()));
  EXPECT_EQ(thread.gate.entered, 2);
}

TEST(ThreadTest, CancelWithoutAManagerDoesNothing) {
  RecordingThread thread;
  thread.cancel();
  EXPECT_EQ(thread.GetManager(), nullptr);
}

TEST(ThreadPhoManagerTest, NewManagerIsDetachedAndAttributesSetAndClear) {
  Manager manager(ThreadPhoManager::Create(&WaitAtGate));
  EXPECT_EQ(ThreadPhoManager::AllClear, 0);
  EXPECT_EQ(ThreadPhoManager::Detached, 1);
  EXPECT_TRUE(manager->GetAttr(ThreadPhoManager::Detached));
  EXPECT_EQ(manager->GetState(), 0);
  manager->SetAttr(ThreadPhoManager::Detached, false);
  EXPECT_FALSE(manager->GetAttr(ThreadPhoManager::Detached));
  manager->SetAttr(ThreadPhoManager::Detached, true);
  EXPECT_TRUE(manager->GetAttr(ThreadPhoManager::Detached));
}

TEST(ThreadPhoManagerTest, ExecuteIsRefusedWhileTheThreadRuns) {
  Gate gate;
  Manager manager(ThreadPhoManager::Create(&WaitAtGate));
  ASSERT_TRUE(manager->Execute(&gate));
  EXPECT_NE(manager->GetState(), 0);
  EXPECT_FALSE(manager->Execute(&gate));
  gate.open = true;
  ASSERT_TRUE(Idle(*manager));
  EXPECT_EQ(gate.entered, 1);
}

TEST(ThreadPhoManagerTest, JoinableThreadIsWaitedForAndLeavesTheManagerIdle) {
  Gate gate;
  gate.open = true;
  Manager manager(ThreadPhoManager::Create([](void* data) -> void* {
    SleepMS(200);
    return WaitAtGate(data);
  }));
  manager->SetAttr(ThreadPhoManager::Detached, false);
  ASSERT_TRUE(manager->Execute(&gate));
  manager->WaitForCompletion();
  EXPECT_TRUE(gate.done);
  EXPECT_EQ(manager->GetState(), 0);
}

TEST(ThreadPhoManagerTest, WaitReturnsAtOnceForADetachedThread) {
  Gate gate;
  Manager manager(ThreadPhoManager::Create(&WaitAtGate));
  ASSERT_TRUE(manager->Execute(&gate));
  manager->WaitForCompletion();
  EXPECT_FALSE(gate.done);
  EXPECT_NE(manager->GetState(), 0);
  gate.open = true;
  EXPECT_TRUE(Idle(*manager));
}

// With no thread function no thread is created: the manager is idle again and has nothing
// to cancel or join.
TEST(ThreadPhoManagerTest, FailedStartLeavesTheManagerIdleWithNothingToCancelOrJoin) {
  for (bool detached : {true, false}) {
    SCOPED_TRACE(detached);
    Manager manager(ThreadPhoManager::Create(nullptr));
    manager->SetAttr(ThreadPhoManager::Detached, detached);
    EXPECT_FALSE(manager->Execute(nullptr));
    EXPECT_EQ(manager->GetState(), 0);
    EXPECT_FALSE(manager->Cancel());
    manager->WaitForCompletion();
    EXPECT_EQ(manager->GetState(), 0);
  }
}

struct Blocked {
  std::atomic<bool> entered{false};
  std::atomic<bool> unwound{false};
};

void* BlockForever(void* data) {
  auto* blocked = static_cast<Blocked*>(data);
  struct MarkUnwound {
    Blocked* blocked;
    ~MarkUnwound() { blocked->unwound = true; }
  } mark{blocked};
  blocked->entered = true;
  for (;;) pause();
}

// Cancellation unwinds the thread through the wrapper's catch-all: local objects are
// destroyed, the thread ends (the join returns) and the manager is idle.
TEST(ThreadPhoManagerTest, CancelEndsAThreadBlockedInACancellationPoint) {
  Blocked blocked;
  Manager manager(ThreadPhoManager::Create(&BlockForever));
  manager->SetAttr(ThreadPhoManager::Detached, false);
  ASSERT_TRUE(manager->Execute(&blocked));
  ASSERT_TRUE(Eventually([&] { return blocked.entered.load(); }));
  EXPECT_TRUE(manager->Cancel());
  EXPECT_EQ(manager->GetState(), 0);
  manager->WaitForCompletion();
  EXPECT_TRUE(blocked.unwound);
  EXPECT_FALSE(manager->Cancel());
}

struct SlowUnwind {
  std::atomic<bool> entered{false};
  std::atomic<bool> unwound{false};
};

void* BlockAndUnwindSlowly(void* data) {
  auto* slow = static_cast<SlowUnwind*>(data);
  struct Slowly {
    SlowUnwind* slow;
    ~Slowly() {
      SleepMS(200);
      slow->unwound = true;
    }
  } slowly{slow};
  slow->entered = true;
  for (;;) pause();
}

// Cancel makes the manager idle at once while the thread is still unwinding: it takes no
// second thread until then, and deleting it waits for the thread to let go of it.
TEST(ThreadPhoManagerTest, CancelledThreadStillUnwindingKeepsTheManager) {
  SlowUnwind slow;
  Manager manager(ThreadPhoManager::Create(&BlockAndUnwindSlowly));
  ASSERT_TRUE(manager->Execute(&slow));
  ASSERT_TRUE(Eventually([&] { return slow.entered.load(); }));
  ASSERT_TRUE(manager->Cancel());
  EXPECT_EQ(manager->GetState(), 0);
  EXPECT_FALSE(manager->Execute(&slow));
  manager.reset();
  EXPECT_TRUE(slow.unwound);
}

}  // namespace

namespace {

// Where a thread's run() is, seen from outside the Thread object so it can be read after the
// object is gone.
struct Whereabouts {
  std::atomic<int> inside{0};
  std::atomic<int> touchedAfterDestruction{0};
  std::atomic<bool> destroyed{false};
};

// Spins without a cancellation point, so a cancel cannot end it early; leaving run() in any
// way (also by a cancellation's unwinding) is counted.
class SpinningThread : public Thread {
 public:
  explicit SpinningThread(Whereabouts& where) : where(where) {}
  // Joined before its own fields go, as every Thread whose run() uses them does.
  ~SpinningThread() override {
    join();
    where.destroyed = true;
  }
  void run() override {
    struct Inside {
      Whereabouts& where;
      explicit Inside(Whereabouts& w) : where(w) { ++where.inside; }
      ~Inside() { --where.inside; }
    } inside(where);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    while (std::chrono::steady_clock::now() < until) {
    }
    if (where.destroyed) ++where.touchedAfterDestruction;
  }
  Whereabouts& where;
};

// A cancel at once after the start, while the thread has not yet entered its function, must
// not be undone by the thread's own start; the destruction then waits for the thread itself.
TEST(ThreadTest, DestructionAfterACancelWaitsForTheThreadItself) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    SCOPED_TRACE(attempt);
    Whereabouts where;
    auto thread = std::make_unique<SpinningThread>(where);
    ASSERT_TRUE(thread->start());
    thread->cancel();
    SleepMS(2);
    EXPECT_EQ(thread->GetManager()->GetState(), 0);
    thread.reset();
    EXPECT_EQ(where.inside, 0);
    SleepMS(40);
    EXPECT_EQ(where.touchedAfterDestruction, 0);
  }
}

}  // namespace
