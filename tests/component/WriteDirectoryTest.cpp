// The write directory offered to components: from VARNEXWRITEDIR, fixed on first use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "component/TestComponent.h"
#include "support/ScopedEnvironment.h"
#include "support/ScratchDirectory.h"

namespace {

// The chosen directory is kept in a static member that outlives each test, so it is emptied before
// and after every one. Otherwise the first test to ask would fix the answer for the others.
class WriteDirectory : public ::testing::Test {
 protected:
  void SetUp() override { TestComponent::diagsWriteDirectory = ""; }
  void TearDown() override { TestComponent::diagsWriteDirectory = ""; }

  ScratchDirectory scratch;
  ScopedEnvironment variable{"VARNEXWRITEDIR", nullptr};
};

TEST_F(WriteDirectory, ComesFromTheEnvironmentWithOneTrailingSlashRemoved) {
  const std::string dir = scratch.Path();
  // This regular file backs the row that expects a path to be accepted although it is not a
  // directory.
  std::ofstream(scratch.File("plain")) << "x";
  struct Case {
    bool set;
    std::string value;
    std::string expected;
  };
  // Only one slash is removed, so a value ending in two keeps one. An empty value, a missing path
  // and a lone slash all give the current directory.
  const Case cases[] = {
      {false, "", "."},
      {true, "", "."},
      {true, dir, dir},
      {true, dir + "/", dir},
      {true, dir + "//", dir + "/"},
      {true, dir + "/missing", "."},
      {true, dir + "/missing/", "."},
      {true, dir + "/plain", dir + "/plain"},  // anything that opens for reading counts
      {true, "/", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set ? "\"" + c.value + "\"" : "unset");
    // Emptying the stored value makes the next call read the variable again; without it each row
    // would get the first row's answer.
    TestComponent::diagsWriteDirectory = "";
    variable.Set(c.set ? c.value.c_str() : nullptr);
    EXPECT_EQ(TestComponent::GetDiagsWriteDirectory(), c.expected);
  }
}

TEST_F(WriteDirectory, LaterChangesOfTheEnvironmentHaveNoEffect) {
  variable.Set(scratch.Path().c_str());
  ASSERT_EQ(TestComponent::GetDiagsWriteDirectory(), scratch.Path());
  // Neither a different value nor an unset variable may replace the directory found by the first
  // call.
  variable.Set("/");
  EXPECT_EQ(TestComponent::GetDiagsWriteDirectory(), scratch.Path());
  variable.Set(nullptr);
  EXPECT_EQ(TestComponent::GetDiagsWriteDirectory(), scratch.Path());
}

TEST_F(WriteDirectory, FirstCallsFromSeveralThreadsAgree) {
  variable.Set(scratch.Path().c_str());
  // The vector has its full size before any thread starts, so the references captured below stay
  // valid and each thread writes to an element of its own.
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (std::string& result : seen) threads.emplace_back([&result] { result = TestComponent::GetDiagsWriteDirectory(); });
  // All threads must be joined before seen is read, or the comparison would race with their
  // writes.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(seen, std::vector<std::string>(8, scratch.Path()));
}

}  // namespace
