/*
 * Tests the timed mutex and its scoped lock: who can take it, when an attempt gives up, and which
 * source line it remembers. LockError turns the raised error into text, and FreeForOthers probes
 * from a second thread, so a test sees the mutex as a competitor would. The recorded line doubles
 * as evidence, being 0 after an unlock and unchanged by a failed attempt.
 */
#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "framework/StringUtil.h"
#include "util/Mutex.h"
#include "util/MutexLock.h"
#include "util/TickTimer.h"

namespace {

// The message of the error a Lock raises, "" when it takes the mutex.
std::string LockError(Mutex& mutex, unsigned int seconds, int line, const char* file) {
  try {
    mutex.Lock(seconds, line, file);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

// Whether another thread can take the mutex at once.
bool FreeForOthers(Mutex& mutex) {
  // A plain bool is enough, as join orders the thread's write before the read. A held mutex costs
  // the probe its full one-second limit.
  bool taken = false;
  std::thread([&] {
    taken = LockError(mutex, 1, 99, "other.cpp").empty();
    // Unlocked by the thread that locked it, leaving the mutex free again.
    if (taken) mutex.Unlock();
  }).join();
  return taken;
}

TEST(MutexTest, LockRecordsTheLineAndUnlockClearsIt) {
  Mutex mutex;
  EXPECT_EQ(LockError(mutex, 1, 12, "f.cpp"), "");
  EXPECT_EQ(mutex.GetLockLine(), 12);
  EXPECT_FALSE(FreeForOthers(mutex));
  mutex.Unlock();
  EXPECT_EQ(mutex.GetLockLine(), 0);
  EXPECT_TRUE(FreeForOthers(mutex));
}

// Another thread holds the mutex for the object's life.
class HeldElsewhere {
 public:
  // Returns only once the mutex is really held, so a test can rely on the conflict from its next
  // line on. The mutex must be free at this point.
  explicit HeldElsewhere(Mutex& mutex)
      : holder([this, &mutex] {
          mutex.Lock(1, 1, nullptr);
          held = true;
          while (!release) SleepMS(1);
          mutex.Unlock();
        }) {
    while (!held) SleepMS(1);
  }
  ~HeldElsewhere() {
    release = true;
    holder.join();
  }

 private:
  // The flags must stay declared before the thread: members are initialized in this order, and the
  // thread uses both flags as soon as it starts.
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  std::thread holder;
};

TEST(MutexTest, LockHeldElsewhereGivesUpAfterTheLimitNamingThePlace) {
  Mutex mutex;
  // Declared after the mutex and so destroyed before it: the holder has unlocked and ended by the
  // time the mutex goes.
  HeldElsewhere held(mutex);
  TickTimer timer;
  EXPECT_EQ(LockError(mutex, 1, 12, "f.cpp"), "Mutex Locking ErrorFile: f.cpp   Line: 12");
  EXPECT_GE(timer.GetElapsedSeconds(), 1.0);
  EXPECT_LT(timer.GetElapsedSeconds(), 3.0);
}

TEST(MutexTest, ZeroLimitFailsAtOnceEvenWhenFree) {
  Mutex mutex;
  TickTimer timer;
  // With a null file name the "File:" part drops out of the message. The 5 ms limit below shows
  // that there was no waiting.
  EXPECT_EQ(LockError(mutex, 0, 7, nullptr), "Mutex Locking Error Line: 7");
  EXPECT_LT(timer.GetElapsedSeconds(), 0.005);
  EXPECT_TRUE(FreeForOthers(mutex));
}

TEST(MutexTest, IsNotRecursive) {
  Mutex mutex;
  mutex.Lock(1, 1, nullptr);
  EXPECT_EQ(LockError(mutex, 1, 2, "f.cpp"), "Mutex Locking ErrorFile: f.cpp   Line: 2");
  // The failed second attempt must not overwrite the holder's line.
  EXPECT_EQ(mutex.GetLockLine(), 1);
  mutex.Unlock();
}

TEST(MutexTest, CopyIsASeparateUnlockedMutexWithTheLockLine) {
  Mutex mutex;
  mutex.Lock(1, 5, nullptr);
  Mutex copy(mutex);
  EXPECT_EQ(copy.GetLockLine(), 5);
  // Succeeds although the original is held: the copy takes over the line number 5 but not the
  // locked state.
  EXPECT_EQ(LockError(copy, 1, 6, nullptr), "");
  EXPECT_FALSE(FreeForOthers(mutex));
  copy.Unlock();
  mutex.Unlock();
}

TEST(MutexLockTest, HoldsForItsScope) {
  Mutex mutex;
  {
    MutexLock lock(mutex, 1, 30);
    EXPECT_EQ(mutex.GetLockLine(), 30);
    EXPECT_FALSE(FreeForOthers(mutex));
  }
  EXPECT_TRUE(FreeForOthers(mutex));
}

// After Unlock the mutex is taken again under another line: the destructor must leave it so.
TEST(MutexLockTest, UnlockThenDestructorReleasesOnce) {
  Mutex mutex;
  {
    MutexLock lock(mutex, 1, 30);
    lock.Unlock();
    EXPECT_EQ(mutex.GetLockLine(), 0);
    mutex.Lock(1, 40, nullptr);
    lock.Unlock();
  }
  EXPECT_EQ(mutex.GetLockLine(), 40);
  EXPECT_FALSE(FreeForOthers(mutex));
  mutex.Unlock();
}

TEST(MutexLockTest, FailedLockRaisesAndReleasesNothing) {
  Mutex mutex;
  mutex.Lock(1, 50, nullptr);
  std::thread([&] {
    EXPECT_THROW(MutexLock(mutex, 0, 60), std::runtime_error);
  }).join();
  EXPECT_EQ(mutex.GetLockLine(), 50);
  EXPECT_FALSE(FreeForOthers(mutex));
  mutex.Unlock();
}

}  // namespace
