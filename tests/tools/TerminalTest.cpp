// The line zandrel keeps current on a terminal while the pointer test window is open: what to
// press, what has been done, the seconds left; and nothing of it where standard error is a pipe.
#include <gtest/gtest.h>

#include "TestWindow.h"
#include "ZandrelProcess.h"
#include "xsupport/XClicker.h"

namespace {
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string erase = "\r\033[K";

ZandrelProcess::Outcome FakeWindowRun(bool onTerminal, ZandrelProcess::Environment environment = {}) {
  environment["ZANDREL_FAKE_RUN"] = "window";
  return ZandrelProcess(ZANDREL_PROGRAM, {"--library", ZANDREL_FAKE_COMPONENT, "run"}, environment, "", false, onTerminal)
      .Finish();
}

TEST(WindowLine, OnATerminalOneLineSaysWhatIsWantedAndCountsDown) {
  ZandrelProcess::Outcome run = FakeWindowRun(true);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "fake0 check: passed\n");
  EXPECT_TRUE(Contains(run.err, "[window] Press and release the left and the right mouse button - 120 s left")) << run.err;
  // Each second the same line is rewritten in place, not added.
  EXPECT_TRUE(Contains(run.err, erase + "[window] Press and release the left and the right mouse button - 119 s left"))
      << run.err;
  EXPECT_TRUE(Contains(run.err, erase + "[window] Left button done; press and release the right mouse button - 11"))
      << run.err;
  EXPECT_FALSE(Contains(run.err, "[progress] fake0 check: running 10%")) << run.err;
  // Once the window has closed the line is gone, and what follows starts at the line's place.
  std::string::size_type last = run.err.rfind("[window]");
  ASSERT_NE(last, std::string::npos);
  EXPECT_NE(run.err.find(erase, last), std::string::npos) << run.err;
  EXPECT_FALSE(Contains(run.err.substr(run.err.find(erase, last)), " s left")) << run.err;
}

TEST(WindowLine, CountsDownInTheUsersLanguage) {
  // The captions are the component's, translated there; the seconds are zandrel's own.
  ZandrelProcess::Outcome run = FakeWindowRun(true, {{"LANGUAGE", "de"}, {"LC_ALL", "C.UTF-8"}});
  EXPECT_TRUE(Contains(run.err, "[window] Press and release the left and the right mouse button - noch 120 s")) << run.err;
}

TEST_F(RunWithDisplay, TheLineFollowsTheRealWindow) {
  ZandrelProcess zandrel(ZANDREL_PROGRAM, {"run", "--answer", "0"}, {}, "", false, true);
  XClicker x;
  ScreenPoint left, right;
  ASSERT_TRUE(x.WaitForPictures(std::chrono::seconds(30), left, right));
  ASSERT_TRUE(zandrel.WaitForError("[window] Press and release the left and the right mouse button - 1"));
  x.Click(left, 1);
  ASSERT_TRUE(zandrel.WaitForError(erase + "[window] Left button done; press and release the right mouse button - 1"));
  x.Click(right, 3);
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(30));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "mouse0 ('PixArt USB Optical Mouse') pointerTest: passed\n")) << run.out;
  std::string::size_type last = run.err.rfind("[window]");
  ASSERT_NE(last, std::string::npos);
  EXPECT_NE(run.err.find(erase, last), std::string::npos) << "the line is gone once the window closed\n" << run.err;
}

TEST(WindowLine, NothingOfItWhereStandardErrorIsNoTerminal) {
  ZandrelProcess::Outcome run = FakeWindowRun(false);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(Contains(run.err, "[window]")) << run.err;
  EXPECT_FALSE(Contains(run.err, "\033")) << run.err;
  EXPECT_TRUE(Contains(run.err, "[progress] fake0 check: running 10% - Press and release the left and the right mouse "
                                "button\n"))
      << run.err;
}
}  // namespace
