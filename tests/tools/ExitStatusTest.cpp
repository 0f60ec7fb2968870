// Each row of README's exit-status table, driven through the built zandrel: the real library
// wherever it can give the case, the stand-in component where only a broken one can.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <future>

#include "SilentDisplay.h"
#include "TestWindow.h"
#include "ZandrelProcess.h"
#include "support/ScratchDirectory.h"

namespace {
using Outcome = ZandrelProcess::Outcome;

struct StatusRow {
  // Becomes the test's name through the lambda at the end of the table, so it must be unique and
  // hold only letters, digits and underscores.
  const char* name;
  int status;
  bool needsWindow;
  // Called in the test body and not while the table is built, so no process starts for a row that
  // is skipped or filtered out.
  std::function<Outcome()> run;
};

Outcome Fake(const std::vector<std::string>& arguments, const ZandrelProcess::Environment& environment) {
  std::vector<std::string> withLibrary = {"--library", ZANDREL_FAKE_COMPONENT};
  withLibrary.insert(withLibrary.end(), arguments.begin(), arguments.end());
  return RunZandrel(withLibrary, environment);
}

// A run whose window the user handles as given.
Outcome RunWithWindow(std::function<bool()> user) {
  ZandrelProcess zandrel(ZANDREL_PROGRAM, {"run", "--answer", "0"});
  // launch::async forces a thread of its own. A deferred call would start only at get(), after
  // Finish, when the window it should handle is gone.
  std::future<bool> handled = std::async(std::launch::async, user);
  Outcome run = zandrel.Finish(std::chrono::seconds(90));
  // No row expects -2, so a user action that did not succeed fails the row even where zandrel's
  // own status would have matched. TestFailed, for example, must not pass because the run failed
  // with 1 for some other reason.
  if (!handled.get()) run.status = -2;
  return run;
}

Outcome Interrupted(const std::vector<std::string>& arguments, const ZandrelProcess::Environment& environment,
                    const std::string& waitFor) {
  ZandrelProcess zandrel(ZANDREL_PROGRAM, arguments, environment, "", true);
  // The signal may go out only once the awaited text is there; sent earlier, it could strike
  // during start-up and test a different case. If the text never comes, the outcome is collected
  // without a signal.
  if (!zandrel.WaitForError(waitFor)) return zandrel.Finish(std::chrono::seconds(1));
  zandrel.Signal(SIGINT);
  return zandrel.Finish(std::chrono::seconds(30));
}

// A run of a device the restored component does not hold.
Outcome RestoredRunOfAMissingDevice() {
  // Must outlive both runs: the first writes the state file in it and the second starts from that
  // file.
  ScratchDirectory scratch;
  const std::string state = scratch.File("zandrel.state");
  Outcome id = RunZandrel({"--state", state, "id"});
  if (id.status != 0) return id;
  return RunZandrel({"--state", state, "run", "mouse5", "pointerTest", "--answer", "0"});
}

// A pointer test of a library whose window helper is nowhere: a copy alone in a directory.
Outcome RunWithoutWindowHelper() {
  ScratchDirectory scratch;
  const std::string library = scratch.File("libzandrel.so");
  // copy_file throws if it fails, so zandrel is not started on a missing library, which would end
  // with the same status 3 for another reason.
  std::filesystem::copy_file(ZANDREL_LIBRARY_PATH, library);
  return RunZandrel({"--library", library, "run", "--answer", "0"});
}

class ExitStatus : public testing::TestWithParam<StatusRow> {};

TEST_P(ExitStatus, IsTheOneReadmeGives) {
  if (GetParam().needsWindow && !HaveDisplay()) GTEST_SKIP() << "needs the X server the test command starts";
  Outcome run = GetParam().run();
  EXPECT_EQ(run.status, GetParam().status) << run.out << run.err;
}

// Has static storage, so the table's lambda can use it without a capture. Its single option is
// what appears as "[0] OK" in the prompt that the interrupt row waits for.
const std::string promptEvent = "<diagPrompt>wait<option caption=\"OK\"/></diagPrompt>";

// Several causes share a status: 2 stands for a canceled and for a blocked test, 3 for whatever
// kept the command or test from being carried out. 130 is the shell convention for an interrupt,
// 128 plus signal number 2.
INSTANTIATE_TEST_SUITE_P(
    Readme, ExitStatus,
    testing::Values(
        StatusRow{"TestPassed", 0, true, [] { return RunWithWindow(ClickBothPictures); }},
        StatusRow{"CommandAnswered", 0, false, [] { return RunZandrel({"version"}); }},
        StatusRow{"TestFailed", 1, true, [] { return RunWithWindow(CloseTheWindow); }},
        StatusRow{"ErrorElementReply", 1, false, [] { return RunZandrel({"send", "<nonsense/>"}); }},
        StatusRow{"ErrorElementInsideTheReply", 1, false,
                  [] { return RunZandrel({"send", "<runDiagnosis device=\"nowhere\"/>"}); }},
        StatusRow{"ComponentRaised", 1, false, [] { return RunZandrel({"send", "<runTest"}); }},
        StatusRow{"Canceled", 2, true, [] { return RunZandrel({"run"}); }},  // input ends at the prompt
        StatusRow{"Blocked", 2, false,
                  [] {
                    // The raw reply is graded by its currentState: "blocked" gives 2 where
                    // "failed" would give 1.
                    return Fake({"send", "<runTest/>"},
                                {{"ZANDREL_FAKE_REPLY", "<testResult currentState=\"blocked\"/>"}});
                  }},
        StatusRow{"UsageError", 3, false, [] { return RunZandrel({"frobnicate"}); }},
        StatusRow{"UnknownDevice", 3, false, [] { return RunZandrel({"run", "mouse9"}); }},
        StatusRow{"NoDeviceFound", 3, false, [] { return RunOnList("keyboard-only.txt", {"run", "--answer", "0"}); }},
        StatusRow{"RestoredDeviceNotHeld", 3, true, RestoredRunOfAMissingDevice},
        StatusRow{"AnswerNotOffered", 3, false, [] { return RunZandrel({"run", "--answer", "1"}); }},
        StatusRow{"WindowHelperMissing", 3, true, RunWithoutWindowHelper},
        StatusRow{"MouseTestNotSetUp", 3, false,
                  [] {
                    // A failed result normally gives 1; the error key inside it turns this one
                    // into 3, because the test never got as far as judging the mouse.
                    return Fake({"send", "<runTest/>"},
                                {{"ZANDREL_FAKE_REPLY",
                                  "<testResult currentState=\"failed\"><error key=\"Mouse test not set up\">window "
                                  "helper not found</error></testResult>"}});
                  }},
        StatusRow{"NoDisplay", 3, false, [] { return RunZandrel({"run"}, WithoutDisplay()); }},
        StatusRow{"DisplayDoesNotAnswer", 3, false,
                  [] {
                    // Declared before the run so that the display stays in place until zandrel has
                    // given up on it.
                    SilentDisplay silent;
                    return RunZandrel({"run", "--answer", "0"}, {{"DISPLAY", silent.Name()}});
                  }},
        StatusRow{"LibraryNotLoaded", 3, false,
                  [] { return RunZandrel({"--library", "/nonexistent/libzandrel.so", "version"}); }},
        StatusRow{"LibraryNotStarted", 3, false, [] { return Fake({"version"}, {{"ZANDREL_FAKE_INIT", "THROW"}}); }},
        StatusRow{"ReplyNotXml", 3, false, [] { return Fake({"version"}, {{"ZANDREL_FAKE_REPLY", "not XML"}}); }},
        StatusRow{"OutputNotWritten", 3, false, [] { return RunWithoutReader({"catalog"}); }},
        StatusRow{"StateNotWritable", 3, false,
                  [] { return RunZandrel({"--state", "/nonexistent/dir/state", "id"}); }},
        StatusRow{"CtrlCOutsideARun", 130, false,
                  [] {
                    // send is not a test run, so there is nothing to cancel and the interrupt ends
                    // the program with 130. The prompt holds it at a known point until the signal
                    // arrives.
                    return Interrupted({"--library", ZANDREL_FAKE_COMPONENT, "send", "<x/>"},
                                       {{"ZANDREL_FAKE_EVENT", promptEvent}}, "  [0] OK — press Enter\n");
                  }},
        StatusRow{"SecondCtrlC", 130, false,
                  [] {
                    ZandrelProcess zandrel(ZANDREL_PROGRAM, {"--library", ZANDREL_FAKE_COMPONENT, "run"},
                                           {{"ZANDREL_FAKE_RUN", "window"}}, "", false, true);
                    // Waiting for the window line makes sure that a run is under way. A single
                    // interrupt there cancels the run, which has status 2, so 130 shows that the
                    // second one was acted on.
                    if (zandrel.WaitForError("[window] Press and release")) zandrel.InterruptTwice();
                    return zandrel.Finish(std::chrono::seconds(30));
                  }}),
    [](const testing::TestParamInfo<StatusRow>& row) { return std::string(row.param.name); });
}  // namespace
