// zandrel run against the built library: a real pointer test window under the X server of the
// test command, clicked through XTest; runs without a display; prompts; Ctrl-C; state files.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <future>
#include <sys/stat.h>

#include "ZandrelProcess.h"
#include "support/ScratchDirectory.h"
#include "xsupport/XClicker.h"

namespace {
bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool WaitForWindow() {
  ScreenPoint left, right;
  return XClicker().WaitForPictures(std::chrono::seconds(30), left, right);
}

// The left button on the left picture, the right one on the right picture, as a user does.
bool ClickBothPictures() {
  XClicker x;
  ScreenPoint left, right;
  if (!x.WaitForPictures(std::chrono::seconds(30), left, right)) return false;
  x.Click(left, 1);
  x.Click(right, 3);
  return true;
}

class RunWithDisplay : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "needs the X server the test command starts";
  }
};

TEST_F(RunWithDisplay, ClickingBothPicturesPasses) {
  ZandrelProcess zandrel(ZANDREL_PROGRAM, {"run", "--answer", "0"});
  std::future<bool> clicked = std::async(std::launch::async, [] { return ClickBothPictures(); });
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(90));
  ASSERT_TRUE(clicked.get()) << "no test window appeared\n" << run.err;
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, " pointerTest: passed\n")) << run.out;
  EXPECT_TRUE(Contains(run.err, "[event] Test Started: Mouse - Mouse Pointer Test\n")) << run.err;
  EXPECT_TRUE(Contains(run.err, "[prompt] Move the cursor to each mouse and click the designated button."));
  EXPECT_TRUE(Contains(run.err, "  [0] OK\n[prompt] answered 0\n")) << run.err;
  EXPECT_TRUE(Contains(run.err, "[event] Test passed: Mouse - Mouse Pointer Test;")) << run.err;
}

TEST_F(RunWithDisplay, CtrlCDuringTheWindowCancelsAfterTheTry) {
  ZandrelProcess zandrel(ZANDREL_PROGRAM, {"run", "--answer", "0", "--retries", "2"});
  ASSERT_TRUE(WaitForWindow());
  zandrel.Signal(SIGINT);
  ASSERT_TRUE(zandrel.WaitForError("the run stops after the current try", std::chrono::seconds(10)));
  // The try goes on until the user finishes it; a cancel then wins over its pass, and no
  // further try is made although two were allowed.
  ASSERT_TRUE(ClickBothPictures());
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(60));
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, " pointerTest: canceled\n")) << run.out;
  EXPECT_FALSE(Contains(run.err, "(try #2)")) << run.err;
}

TEST_F(RunWithDisplay, ASecondCtrlCQuitsWith130) {
  ZandrelProcess zandrel(ZANDREL_PROGRAM, {"run", "--answer", "0"});
  ASSERT_TRUE(WaitForWindow());
  zandrel.Signal(SIGINT);
  ASSERT_TRUE(zandrel.WaitForError("press Ctrl-C again to quit", std::chrono::seconds(10)));
  zandrel.Signal(SIGINT);
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(30));
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_TRUE(Contains(run.err, "zandrel: interrupted\n")) << run.err;
}

TEST(Run, WithoutADisplayFailsAndSaysWhy) {
  ZandrelProcess::Outcome run = RunZandrel({"run", "--answer", "0"}, WithoutDisplay());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, "zandrel: DISPLAY is not set: the test window cannot open, so the test will fail\n"))
      << run.err;
  EXPECT_TRUE(Contains(run.out, " pointerTest: failed\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  Error: mouse button press not detected [mouseDevice:pointerTest]: ")) << run.out;
}

TEST(Run, TheTestsOwnRetriesDefaultIsSent) {
  // The pointer test describes 0 retries; the component's own default would be 1.
  ZandrelProcess::Outcome run = RunZandrel({"run", "--answer", "0"}, WithoutDisplay());
  EXPECT_FALSE(Contains(run.err, "(try #2)")) << run.err;
  ZandrelProcess::Outcome retried = RunZandrel({"run", "--answer", "0", "--retries", "1"}, WithoutDisplay());
  EXPECT_TRUE(Contains(retried.err, "[prompt] Move the cursor to each mouse and click the designated button. "
                                    "Press OK to begin testing. (try #2)\n"))
      << retried.err;
}

TEST(Run, SettingsReachTheComponent) {
  ZandrelProcess::Outcome run =
      RunZandrel({"--xml", "run", "--answer", "0", "--loop", "3", "--record", "7"}, WithoutDisplay());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(Contains(run.out, " loop=\"3\" recordNum=\"7\" ")) << run.out;
  ZandrelProcess::Outcome readable = RunZandrel({"run", "--answer", "0", "--loop", "3"}, WithoutDisplay());
  EXPECT_TRUE(Contains(readable.out, "  loop: 3\n")) << readable.out;
  ZandrelProcess::Outcome outOfRange = RunZandrel({"run", "--retries", "9"}, WithoutDisplay());
  EXPECT_EQ(outOfRange.status, 1);
  EXPECT_TRUE(Contains(outOfRange.out, "Error: Parameter outside acceptable range [frontEnd:frontEnd]")) << outOfRange.out;
  EXPECT_FALSE(Contains(outOfRange.err, "[prompt]")) << "the body never ran";
}

TEST(Run, SuperLedPromptsCarryTheTitle) {
  ZandrelProcess::Outcome run = RunZandrel({"run", "--answer", "0", "--super-led"}, WithoutDisplay());
  EXPECT_TRUE(Contains(run.err, "[prompt] Super LED Test\n")) << run.err;
}

TEST(Run, AnAnswerTypedOnStandardInputIsTaken) {
  ZandrelProcess::Outcome run = RunZandrel({"run"}, WithoutDisplay(), "7\nx\n0\n");
  EXPECT_EQ(run.status, 1) << run.err;
  // Two refused entries ask again; the third answers, and the window's failure ends the run.
  std::string ask = "Press Enter to answer:\n";
  std::string::size_type first = run.err.find(ask);
  ASSERT_NE(first, std::string::npos) << run.err;
  EXPECT_NE(run.err.find(ask, run.err.find(ask, first + 1) + 1), std::string::npos) << run.err;
  EXPECT_TRUE(Contains(run.out, "mouse button press not detected")) << run.out;
}

TEST(Run, EndOfInputAtAPromptCancelsTheRun) {
  ZandrelProcess::Outcome run = RunZandrel({"run", "--retries", "3"}, WithoutDisplay());
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, "zandrel: standard input ended at a prompt: the run is canceled\n")) << run.err;
  EXPECT_FALSE(Contains(run.err, "(try #2)")) << "no try after the cancel\n" << run.err;
  EXPECT_FALSE(Contains(run.out, "mouse button press not detected")) << "the window never opened\n" << run.out;
}

TEST(Run, CtrlCAtAPromptCancelsWithoutOpeningTheWindow) {
  ZandrelProcess zandrel(ZANDREL_PROGRAM, {"run"}, {}, "", true);
  ASSERT_TRUE(zandrel.WaitForError("Press Enter to answer:\n"));
  zandrel.Signal(SIGINT);
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(30));
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, "zandrel: the run was canceled: the prompt stays unanswered\n")) << run.err;
  EXPECT_FALSE(Contains(run.out, "mouse button press not detected")) << run.out;
}

TEST(Run, AnUnknownDeviceIsNamed) {
  ZandrelProcess::Outcome run = RunZandrel({"run", "mouse9"}, WithoutDisplay());
  EXPECT_EQ(run.status, 3);
  EXPECT_TRUE(Contains(run.err, "zandrel: there is no device \"mouse9\" (\"zandrel id\" lists them)\n")) << run.err;
}

TEST(State, ARestoredComponentRunsItsDevicesWithoutIdentifying) {
  ScratchDirectory scratch;
  std::string state = scratch.File("zandrel.state");
  ZandrelProcess::Outcome id = RunZandrel({"--state", state, "id", "--xml"});
  ASSERT_EQ(id.status, 0) << id.err;
  struct stat info;
  ASSERT_EQ(stat(state.c_str(), &info), 0) << "the state was saved on exit";

  ZandrelProcess::Outcome run =
      RunZandrel({"--state", state, "run", "mouse0", "pointerTest", "--answer", "0", "--retries", "0"}, WithoutDisplay());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_FALSE(Contains(run.err, "Device Discovery Started")) << run.err;
  // The run found the restored device and its test: it failed only for want of a display.
  EXPECT_TRUE(Contains(run.out, "mouse0 pointerTest: failed\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "mouse button press not detected")) << run.out;

  ZandrelProcess::Outcome fresh = RunZandrel({"run", "mouse0", "pointerTest", "--answer", "0"}, WithoutDisplay());
  EXPECT_TRUE(Contains(fresh.err, "[event] Device Discovery Started\n")) << "without a state, identify first";
}

TEST(State, AFileThatCannotBeWrittenIsAnErrorBeforeTheRun) {
  ZandrelProcess::Outcome run = RunZandrel({"--state", "/nonexistent/dir/zandrel.state", "id"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(Contains(run.err, "zandrel: cannot save the state: /nonexistent/dir/zandrel.state cannot be written\n"))
      << run.err;
}
}  // namespace
