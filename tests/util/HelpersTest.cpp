/*
 * Tests the small system helpers: the tick timer, library names, dynamic loading and file locking.
 * The lock tests share a fixture with a 100-byte temporary file and ask a forked child which bytes
 * are locked, since a process never conflicts with its own locks. The position of the descriptor
 * matters throughout them, because it decides where the locked region begins.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "framework/Debug.h"
#include "framework/StringUtil.h"
#include "util/DynamicLib.h"
#include "util/FileLock.h"
#include "util/TickTimer.h"

namespace {

TEST(TickTimerTest, CountsNanosecondsFromTheLastStart) {
  EXPECT_EQ(TickTimer::ms_ticksPerSecond, 1000000000u);
  TickTimer timer;
  SleepMS(50);
  EXPECT_GE(timer.GetElapsedSeconds(), 0.05);
  EXPECT_LT(timer.GetElapsedSeconds(), 5.0);
  timer.Start();
  // The limit is 10 ms, so a Start that kept the old starting time would fail here after the 50 ms
  // sleep.
  EXPECT_LT(timer.GetElapsedTicks(), TickTimer::ms_ticksPerSecond / 100);
  TickTimer copy = timer;
  EXPECT_LE(timer.GetElapsedTicks(), copy.GetElapsedTicks() + TickTimer::ms_ticksPerSecond);
}

TEST(GetLibNameTest, ShortNameOfALibraryFile) {
  // The directory goes first, so the dot in "/usr/lib.so/zandrel" does not count. The prefix "lib"
  // is taken off once, which leaves "lib" of "liblib.so", and the whole tail ".so.1.2" goes.
  const std::pair<const char*, const char*> cases[] = {
      {"zandrel", "zandrel"},
      {"libzandrel.so", "zandrel"},
      {"/usr/lib/libzandrel.so.1.2", "zandrel"},
      {"liblib.so", "lib"},
      {"libzandrel", "zandrel"},
      {"/opt/zandrel.so", "zandrel"},
      {"/usr/lib.so/zandrel", "zandrel"},
      {"/usr/lib/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetLibName(c.first), c.second) << c.first;
}

TEST(DynamicLibTest, OpensFindsAndCloses) {
  void* library = OpenDynamicLib("libm.so.6");
  ASSERT_NE(library, DLIB_NONE);
  auto* cosine = reinterpret_cast<double (*)(double)>(GetFnAddress(library, "cos"));
  ASSERT_NE(cosine, nullptr);
  // Calling it shows that the address really is the cosine, not merely something non-null.
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(GetFnAddress(library, "no_such_function"), nullptr);
  CloseDynamicLib(library);
}

// The null handle is no library: it must not become a search of the whole process.
TEST(DynamicLibTest, NoLibraryHasNoSymbols) {
  for (const char* name : {"printf", "main", "malloc", "cos"}) EXPECT_EQ(GetFnAddress(DLIB_NONE, name), nullptr) << name;
}

TEST(DynamicLibTest, FailedOpenWritesTheLoadersErrorAndReturnsNone) {
  const bool wasOn = DebugOutputEnabled();
  EnableDebugOutput(true);
  testing::internal::CaptureStderr();
  void* library = OpenDynamicLib("/nonexistent/libmissing.so");
  const std::string output = testing::internal::GetCapturedStderr();
  // Restored before the checks, so that a failing one cannot leave debug output switched for later
  // tests.
  EnableDebugOutput(wasOn);
  EXPECT_EQ(library, DLIB_NONE);
  EXPECT_NE(output.find("/nonexistent/libmissing.so"), std::string::npos) << output;
  CloseDynamicLib(DLIB_NONE);
}

// lockf locks belong to a process, so another process tests them, through a descriptor of
// its own (an inherited one would share the position).
int LockTestInChild(const std::string& path, off_t from, off_t length) {
  // Gives 0 when the region is free, 1 when the test reports it locked and -1 when the child did
  // not exit normally.
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_RDWR);
    // lockf measures its region from the current position, so this seek chooses the first byte
    // tested.
    lseek(fd, from, SEEK_SET);
    // _exit skips the exit handlers and stdio buffers copied from the test process, which would
    // otherwise run or be written twice.
    _exit(lockf(fd, F_TEST, length) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/filelock.XXXXXX";
    fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    // mkstemp fills in the pattern in place, so the path is valid only from here on.
    path = pattern;
    ASSERT_EQ(write(fd, std::string(100, 'x').data(), 100), 100);
  }
  void TearDown() override {
    close(fd);
    unlink(path.c_str());
  }
  int fd = -1;
  std::string path;
};

TEST_F(FileLockTest, FromTheStartLocksTheWholeFileAndKeepsThePosition) {
  // SetUp's write left the position at 100.
  lseek(fd, 0, SEEK_SET);
  ASSERT_EQ(lockfile(fd), 0);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
  EXPECT_EQ(LockTestInChild(path, 0, 1), 1);
  EXPECT_EQ(LockTestInChild(path, 99, 1), 1);
  // Byte 99 is the last of the file, so a free byte 100 shows that the lock ends with the file.
  EXPECT_EQ(LockTestInChild(path, 100, 1), 0);
  ASSERT_EQ(unlockfile(fd), 0);
  EXPECT_EQ(LockTestInChild(path, 0, 100), 0);
}

// The region is as long as the file but begins at the position: 100 bytes from 100 on, so 199 is
// locked, 200 is free and the file's own bytes stay free.
TEST_F(FileLockTest, AtTheEndLocksARegionStartingAtTheEnd) {
  ASSERT_EQ(lseek(fd, 0, SEEK_END), 100);
  ASSERT_EQ(lockfile(fd), 0);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 100);
  EXPECT_EQ(LockTestInChild(path, 0, 100), 0);
  EXPECT_EQ(LockTestInChild(path, 100, 1), 1);
  EXPECT_EQ(LockTestInChild(path, 199, 1), 1);
  EXPECT_EQ(LockTestInChild(path, 200, 1), 0);
  EXPECT_EQ(unlockfile(fd), 0);
}

// A pipe has no position to seek to, and -1 is no descriptor at all; both must be reported as -1.
TEST(FileLockFailureTest, DescriptorThatCannotSeekOrLockFails) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  EXPECT_EQ(lockfile(pipeEnds[0]), -1);
  EXPECT_EQ(unlockfile(pipeEnds[0]), -1);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  EXPECT_EQ(lockfile(-1), -1);
}

}  // namespace
