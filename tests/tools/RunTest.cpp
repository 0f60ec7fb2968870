// zandrel run against the built library: a real pointer test window under the X server of the
// test command, clicked or closed through XTest; prompts; Ctrl-C; state files; and the runs
// refused before anything runs (wrong arguments, no display).
#include <gtest/gtest.h>

#include <csignal>
#include <climits>
#include <fstream>
#include <future>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "SilentDisplay.h"
#include "TestWindow.h"
#include "ZandrelProcess.h"
#include "support/ScratchDirectory.h"
#include "xsupport/XClicker.h"

namespace {
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The start that the prompts of all tries share; the full text goes on with "Press OK to begin
// testing." and, from the second try, its number.
const char* const startPrompt = "[prompt] Move the cursor to each mouse and click the designated button.";

// Closes the window when the run opens it.
std::future<bool> CloseTheWindowLater() {
  // The run ends only after its window is closed, and Finish waits for the run, so the closing
  // needs a thread of its own. A deferred launch would start at get(), after Finish, and the
  // window would stay open meanwhile.
  return std::async(std::launch::async, [] { return CloseTheWindow(); });
}

TEST_F(RunWithDisplay, ClickingBothPicturesPasses) {
  ZandrelProcess zandrel(ZANDREL_PROGRAM, {"run", "--answer", "0"});
  std::future<bool> clicked = std::async(std::launch::async, [] { return ClickBothPictures(); });
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(90));
  ASSERT_TRUE(clicked.get()) << "no test window appeared\n" << run.err;
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, " pointerTest: passed\n")) << run.out;
  EXPECT_TRUE(Contains(run.err, "[event] Test Started: Mouse - Mouse Pointer Test\n")) << run.err;
  EXPECT_TRUE(Contains(run.err, startPrompt));
  EXPECT_TRUE(Contains(run.err, "  [0] OK\n[prompt] answered 0\n")) << run.err;
  EXPECT_TRUE(Contains(run.err, "[event] Test passed: Mouse - Mouse Pointer Test\n")) << run.err;
}

// Closing the window ends the try without a button press, which is the quickest way to a failed
// test. The loop and record numbers must come back in the printed result.
TEST_F(RunWithDisplay, AClosedWindowFailsWithTheSettingsOfTheRun) {
  ZandrelProcess zandrel(ZANDREL_PROGRAM, {"run", "--answer", "0", "--loop", "3", "--record", "7"});
  std::future<bool> closed = CloseTheWindowLater();
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(90));
  ASSERT_TRUE(closed.get()) << run.err;
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, " pointerTest: failed\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  loop: 3\n  recordNum: 7\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  Error: mouse button press not detected [mouseDevice:pointerTest]")) << run.out;
}

TEST_F(RunWithDisplay, TheTestsOwnRetriesDefaultIsSent) {
  // The pointer test describes 0 retries; the component's own default would be 1.
  ZandrelProcess once(ZANDREL_PROGRAM, {"run", "--answer", "0"});
  std::future<bool> closedOnce = CloseTheWindowLater();
  ZandrelProcess::Outcome run = once.Finish(std::chrono::seconds(90));
  ASSERT_TRUE(closedOnce.get()) << run.err;
  // The closed window has failed the first try, so a retry would show here if any had been
  // granted.
  EXPECT_FALSE(Contains(run.err, "(try #2)")) << run.err;

  // With one retry there are two tries and two windows to close. The closing runs on the test's
  // own thread here, since the second prompt has to be awaited between the two.
  ZandrelProcess twice(ZANDREL_PROGRAM, {"run", "--answer", "0", "--retries", "1"});
  // Returns after the window is gone, so the second call cannot take the first try's window for
  // the new one.
  ASSERT_TRUE(CloseTheWindow());
  EXPECT_TRUE(twice.WaitForError("[prompt] Move the cursor to each mouse and click the designated button. "
                                 "Press OK to begin testing. (try #2)\n  [0] OK\n[prompt] answered 0\n"));
  ASSERT_TRUE(CloseTheWindow());
  // The second failure uses up the retry, and the run reports the failed test with 1.
  EXPECT_EQ(twice.Finish(std::chrono::seconds(60)).status, 1);
}

// As --help, the manual and README say: with the component's debug output on, the pointer
// test asks nothing before its window (here the prompt would have met the end of input).
TEST_F(RunWithDisplay, DebugSkipsThePrompt) {
  ZandrelProcess zandrel(ZANDREL_PROGRAM, {"--debug", "run"});
  std::future<bool> closed = CloseTheWindowLater();
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(90));
  ASSERT_TRUE(closed.get()) << "no window opened\n" << run.err;
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_FALSE(Contains(run.err, "[prompt]")) << run.err;
}

TEST_F(RunWithDisplay, SuperLedPromptsCarryTheTitle) {
  ZandrelProcess zandrel(ZANDREL_PROGRAM, {"run", "--answer", "0", "--super-led"});
  std::future<bool> closed = CloseTheWindowLater();
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(90));
  ASSERT_TRUE(closed.get()) << run.err;
  EXPECT_TRUE(Contains(run.err, "[prompt] Super LED Test\n")) << run.err;
}

TEST_F(RunWithDisplay, AnAnswerTypedOnStandardInputIsTaken) {
  ZandrelProcess zandrel(ZANDREL_PROGRAM, {"run"}, {}, "7\nx\n0\n");
  std::future<bool> closed = CloseTheWindowLater();
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(90));
  ASSERT_TRUE(closed.get()) << "the third entry answered and opened the window\n" << run.err;
  EXPECT_EQ(run.status, 1) << run.err;
  // The one option says how to choose it; each refused entry is told why, with the options.
  EXPECT_TRUE(Contains(run.err, "[prompt] Move the cursor to each mouse and click the designated button. Press OK to "
                                "begin testing.\n  [0] OK — press Enter\n"
                                "zandrel: \"7\" is not an option; the options are: 0 (OK)\n  [0] OK — press Enter\n"
                                "zandrel: \"x\" is not an option; the options are: 0 (OK)\n  [0] OK — press Enter\n"))
      << run.err;
  EXPECT_FALSE(Contains(run.err, "Press Enter to answer:")) << run.err;
}

TEST_F(RunWithDisplay, CtrlCDuringTheWindowClosesItAndCancels) {
  ZandrelProcess zandrel(ZANDREL_PROGRAM, {"run", "--answer", "0", "--retries", "2"});
  // The signal has to meet an open window; sent earlier it would cancel at another stage.
  ASSERT_TRUE(WaitForWindow());
  zandrel.Signal(SIGINT);
  // The cancel closes the window at once, and no further try is made although two were allowed.
  EXPECT_TRUE(XClicker().WaitForNoWindow(std::chrono::seconds(2)));
  // A short limit on purpose: after the cancel nothing is left to wait for, so a run that went on
  // to its next try would exceed it.
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(10));
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, " pointerTest: canceled\n")) << run.out;
  EXPECT_FALSE(Contains(run.err, "(try #2)")) << run.err;
}

TEST_F(RunWithDisplay, ASecondCtrlCQuitsWith130AndSaysWhatItLeftUndone) {
  ScratchDirectory scratch;
  std::string state = scratch.File("zandrel.state");
  for (bool withState : {false, true}) {
    std::vector<std::string> arguments = {"run", "--answer", "0"};
    if (withState) arguments.insert(arguments.begin(), {"--state", state});
    ZandrelProcess zandrel(ZANDREL_PROGRAM, arguments, {}, "", false, true);
    ASSERT_TRUE(WaitForWindow());
    // The run is still on when the second comes, however quickly the cancel would end it.
    ASSERT_TRUE(zandrel.InterruptTwice());
    ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(30));
    EXPECT_EQ(run.status, 130) << run.err;
    const std::string quit = withState ? "zandrel: interrupted: the state was not saved to " + state + "\n"
                                       : "zandrel: interrupted\n";
    const std::string::size_type told = run.err.find("zandrel: canceling the run (press Ctrl-C again to quit)");
    EXPECT_NE(told, std::string::npos) << run.err;
    EXPECT_NE(run.err.find(quit, told == std::string::npos ? 0 : told), std::string::npos) << run.err;
    struct stat info;
    EXPECT_NE(stat(state.c_str(), &info), 0) << "quitting at once saved nothing";
    ASSERT_TRUE(WaitForNoWindow()) << "the window went with the program";
  }
}

// How the user leaves a prompt unanswered.
enum class Leave { ctrlC, endOfInput };

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// base beside that of RunWithDisplay.
class PromptLeft : public RunWithDisplay, public testing::WithParamInterface<Leave> {};

TEST_P(PromptLeft, CancelsTheRunHonestly) {
  // A factory run from the diagnostics CD, in a directory of its own, would write the failure
  // marker there after a failed run.
  ScratchDirectory scratch;
  ZandrelProcess zandrel("/bin/sh", {"-c", "cd \"$0\" && exec \"$@\"", scratch.Path(), ZANDREL_PROGRAM, "run", "--retries", "3"},
                         {{"VARNEXFACTORY", "1"}, {"VARNEXDIAGSCD", "1"}}, "", GetParam() == Leave::ctrlC);
  if (GetParam() == Leave::ctrlC) {
    ASSERT_TRUE(zandrel.WaitForError("  [0] OK — press Enter\n"));
    zandrel.Signal(SIGINT);
  }
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(30));
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  // One line tells of the cancel.
  std::size_t told = 0;
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);)
    told += line.rfind("zandrel: ", 0) == 0 && Contains(line, "cancel");
  EXPECT_EQ(told, 1u) << run.err;
  EXPECT_TRUE(Contains(run.err, GetParam() == Leave::ctrlC ? "zandrel: the run was canceled at the prompt\n"
                                                           : "zandrel: standard input ended at a prompt: the run is canceled\n"))
      << run.err;
  EXPECT_TRUE(Contains(run.out, "mouse0 ('PixArt USB Optical Mouse') pointerTest: canceled\n")) << run.out;
  EXPECT_FALSE(Contains(run.out + run.err, "Invalid XML")) << run.out << run.err;
  EXPECT_FALSE(Contains(run.out, "Error:")) << run.out;
  EXPECT_FALSE(Contains(run.err, "(try #2)")) << "no try after the cancel\n" << run.err;
  EXPECT_FALSE(Contains(run.err, "[window]") || Contains(run.out, "mouse button press not detected"))
      << "the window never opened\n" << run.out;
  struct stat info;
  EXPECT_NE(stat((scratch.Path() + "/libzandrel.so.failure.version").c_str(), &info), 0) << "a cancel is no failure";
}

INSTANTIATE_TEST_SUITE_P(Run, PromptLeft, testing::Values(Leave::ctrlC, Leave::endOfInput));

// A command line that must be turned down. The message is given without the "zandrel: " in front
// and the newline behind, which the test adds; the newline pins the end of the message.
struct RefusedRun {
  std::vector<std::string> arguments;
  ZandrelProcess::Environment environment;
  std::string message;
};

class Refused : public testing::TestWithParam<RefusedRun> {};

TEST_P(Refused, BeforeAnyPromptWithStatus3) {
  ZandrelProcess::Outcome run = RunZandrel(GetParam().arguments, GetParam().environment);
  EXPECT_EQ(run.status, 3) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, "zandrel: " + GetParam().message + "\n")) << run.err;
  // The absence of prompt and start event shows that the refusal came first, before the user was
  // asked for anything.
  EXPECT_FALSE(Contains(run.err, "[prompt]")) << run.err;
  EXPECT_FALSE(Contains(run.err, "Test Started")) << run.err;
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Run, Refused,
    testing::Values(
        // Arguments are checked against what the identification found, display or not.
        RefusedRun{{"run", "mouse9"}, {}, "there is no device \"mouse9\"; the devices are: mouse0"},
        RefusedRun{{"run", "mouse0", "colourTest"}, WithoutDisplay(),
                   "the device \"mouse0\" has no test \"colourTest\"; its tests are: pointerTest, buttonTest"},
        RefusedRun{{"run", "--retries", "9"}, {}, "--retries 9 is outside the range of the test \"pointerTest\": 0..5"},
        RefusedRun{{"run", "mouse0", "pointerTest", "--retries=-1"}, {},
                   "--retries -1 is outside the range of the test \"pointerTest\": 0..5"},
        // The pointer test's prompt offers "OK" alone.
        RefusedRun{{"run", "--answer", "1"}, {},
                   "--answer 1 is not an option of the prompt of the test \"pointerTest\", which offers 0 (OK)"},
        // A display that is missing or does not answer is named, not reported as a broken mouse.
        RefusedRun{{"run", "--answer", "0"}, WithoutDisplay(), "DISPLAY is not set: the test window needs an X display"},
        RefusedRun{{"run", "--answer", "0"},
                   {{"DISPLAY", ":9999"}},
                   "the X display \":9999\" does not answer: the test window cannot open there (is the X server "
                   "running, and may this user open windows on it?)"}));

TEST(Display, AServerThatDoesNotAnswerIsNamedWithinTheTimeLimit) {
  SilentDisplay silent;
  ASSERT_FALSE(silent.Name().empty()) << "no free display number";
  ZandrelProcess::Outcome run = RunZandrel({"run", "--answer", "0"}, {{"DISPLAY", silent.Name()}});
  EXPECT_EQ(run.status, 3) << run.out << run.err;  // not hung: -1 would be a kill at the deadline
  EXPECT_TRUE(Contains(run.err, "zandrel: display " + silent.Name() +
                                    " does not answer within 5 seconds: the test window cannot open there\n"))
      << run.err;
  EXPECT_FALSE(Contains(run.err, "[prompt]")) << run.err;
}

TEST_F(RunWithDisplay, ARestoredRunOfADeviceTheStateDoesNotHoldIsAUsageError) {
  ScratchDirectory scratch;
  std::string state = scratch.File("zandrel.state");
  ASSERT_EQ(RunZandrel({"--state", state, "id"}).status, 0);
  ZandrelProcess::Outcome run = RunZandrel({"--state", state, "run", "mouse5", "pointerTest", "--answer", "0"});
  EXPECT_EQ(run.status, 3) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, "zandrel: the component restored from " + state + " holds no device \"mouse5\"; " +
                                    "\"zandrel --state " + state + " id\" identifies the devices anew\n"))
      << run.err;
  EXPECT_FALSE(Contains(run.out, "failed")) << "no test ran\n" << run.out;
  ZandrelProcess::Outcome noTest = RunZandrel({"--state", state, "run", "mouse0", "colourTest"});
  EXPECT_EQ(noTest.status, 3) << noTest.out << noTest.err;
  EXPECT_TRUE(Contains(noTest.err, "zandrel: the device \"mouse0\" of the component restored from " + state +
                                       " has no test \"colourTest\"\n"))
      << noTest.err;
}

TEST_F(RunWithDisplay, ARestoredComponentRunsItsDevicesWithoutIdentifying) {
  ScratchDirectory scratch;
  std::string state = scratch.File("zandrel.state");
  // This process identifies the devices and leaves its state behind for the one below.
  ZandrelProcess::Outcome id = RunZandrel({"--state", state, "id", "--xml"});
  ASSERT_EQ(id.status, 0) << id.err;
  struct stat info;
  ASSERT_EQ(stat(state.c_str(), &info), 0) << "the state was saved on exit";

  ZandrelProcess zandrel(ZANDREL_PROGRAM, {"--state", state, "run", "mouse0", "pointerTest", "--answer", "0", "--retries", "0"});
  std::future<bool> closed = CloseTheWindowLater();
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(90));
  ASSERT_TRUE(closed.get()) << "the restored device's test opened its window\n" << run.err;
  // A closed window fails the test, so 1 is the proof that the restored device really ran.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_FALSE(Contains(run.err, "Device Discovery Started")) << run.err;
  EXPECT_TRUE(Contains(run.out, "mouse0 pointerTest: failed\n")) << run.out;

  // The counterpart without a state: the discovery event does appear then, which gives its absence
  // above a meaning. Without a display the run itself is refused, but only after the
  // identification, so the status is not looked at.
  ZandrelProcess::Outcome fresh = RunZandrel({"run", "mouse0", "pointerTest", "--answer", "0"}, WithoutDisplay());
  EXPECT_TRUE(Contains(fresh.err, "[event] Device Discovery Started\n")) << "without a state, identify first";
}

TEST(State, AFileThatCouldNotBeReadIsSaidToBeReplaced) {
  ScratchDirectory scratch;
  std::string state = scratch.File("zandrel.state");
  std::ofstream(state) << "not a saved component";
  ZandrelProcess::Outcome replaced = RunZandrel({"--state", state, "id"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_TRUE(Contains(replaced.err, "zandrel: the state could not be read (" + state +
                                         ": Damaged persistence file: unknown object marker at byte 0): a fresh "
                                         "component takes its place\n"))
      << replaced.err;
  // The fresh component was saved there, and restores without a word.
  ZandrelProcess::Outcome restored = RunZandrel({"--state", state, "version"});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_FALSE(Contains(restored.err, "could not be read")) << restored.err;

  // A fresh component holds no devices: a run identifies them first, as without a state.
  std::ofstream(state) << "not a saved component";
  ZandrelProcess::Outcome run = RunZandrel({"--state", state, "run", "mouse0", "pointerTest"}, WithoutDisplay());
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_TRUE(Contains(run.err, "[event] Device Discovery Started\n")) << run.err;
  EXPECT_TRUE(Contains(run.err, "zandrel: DISPLAY is not set")) << run.err;
}

TEST(State, AFileThatCannotBeWrittenIsAnErrorBeforeTheRun) {
  ZandrelProcess::Outcome run = RunZandrel({"--state", "/nonexistent/dir/zandrel.state", "id"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(Contains(run.err, "zandrel: cannot save the state: /nonexistent/dir/zandrel.state cannot be written "
                                "(/nonexistent/dir: No such file or directory)\n"))
      << run.err;
}

// The library's failed-save entry is the answer, not the file's time stamp: a save written in
// place that fails part-way puts the old bytes back, so the file changed all the same.
TEST(State, ASaveTheLibraryReportsFailedIsExitStatus3WithItsReason) {
  ScratchDirectory scratch;
  // A name that leaves no room for a temporary beside it, so the file is written in place.
  const std::string inPlace = scratch.Write(std::string(NAME_MAX, 's'), std::string(40, 'o'));
  // Another user's link in a sticky world-writable directory, which the save does not follow.
  const std::string shared = scratch.File("shared"), planted = shared + "/zandrel.state";
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(symlink(scratch.Write("secret", "secret").c_str(), planted.c_str()), 0);
    ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);
  }
  // A file size limit cuts the save short as a full disk would (the signal ignored, as the
  // shell's trap leaves it for the program it starts).
  const std::string cutShort = "trap '' XFSZ; exec prlimit --fsize=64 \"$@\"";
  const ZandrelProcess::Environment german = {{"LANGUAGE", "de"}, {"LC_ALL", "C.UTF-8"}, {"LANG", std::nullopt}};
  const struct {
    const char* what;
    std::string state;
    std::string shell;  // runs zandrel, given as "$@"
    ZandrelProcess::Environment environment;
    std::string message;  // what standard error holds
  } cases[] = {
      {"write in place cut short", inPlace, cutShort, {},
       "zandrel: cannot save the state: write " + inPlace + ": File too large\n"},
      // The entry's title is the library's translation (the system's reason may be too).
      {"in German", inPlace, cutShort, german, "zandrel: der Zustand kann nicht gespeichert werden: write " + inPlace + ": "},
      {"link planted by another user", planted, "exec \"$@\"", {},
       "zandrel: cannot save the state: follow " + planted + ": another user's link in a sticky world-writable directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.state == planted && !root) continue;
    ZandrelProcess zandrel("/bin/sh", {"-c", c.shell, "sh", ZANDREL_PROGRAM, "--state", c.state, "id"}, c.environment);
    ZandrelProcess::Outcome run = zandrel.Finish();
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
  }
  if (root) {
    std::string secret;
    std::getline(std::ifstream(scratch.File("secret")), secret);
    EXPECT_EQ(secret, "secret") << "the planted link's target is untouched";
  }
}
}  // namespace
