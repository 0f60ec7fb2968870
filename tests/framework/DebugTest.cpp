/*
 * Checks that dbgprintf writes its formatted text to standard error only while debug output is
 * switched on, with gtest capturing the stream around the calls.
 */
#include "framework/Debug.h"

#include <gtest/gtest.h>

namespace {

class DebugOutput : public ::testing::Test {
 protected:
  // The switch outlives a test, so it goes back to off even after a failed expectation.
  ~DebugOutput() override { EnableDebugOutput(false); }
};

TEST_F(DebugOutput, WritesFormattedTextUnchangedWhileOn) {
  EnableDebugOutput(true);
  EXPECT_TRUE(DebugOutputEnabled());
  ::testing::internal::CaptureStderr();
  dbgprintf("Initialize %s %d%%", "mouse", 5);
  dbgprintf("\n");
  EXPECT_EQ("Initialize mouse 5%\n", ::testing::internal::GetCapturedStderr());
}

TEST_F(DebugOutput, WritesNothingWhileOff) {
  EnableDebugOutput(false);
  EXPECT_FALSE(DebugOutputEnabled());
  ::testing::internal::CaptureStderr();
  dbgprintf("hidden %d\n", 1);
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
}

}  // namespace
