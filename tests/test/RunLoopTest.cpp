/*
 * Drives whole runs of a ScriptedTest and checks the result text, the events, the counters and the
 * device's busy flag. A case scripts the body, starts the run with a command element and reads the
 * answer back as XML. Overlapping runs and cancels from outside use HeldRun, which parks a run
 * inside its body on a second thread until the case releases it. Most expectations follow from the
 * order in a run: claim the device, read the parameters, set up, try the body up to its limit,
 * clean up, report.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <functional>
#include <future>
#include <map>
#include <stdexcept>
#include <thread>

#include "framework/Machine.h"
#include "framework/NorvError.h"
#include "framework/StringUtil.h"
#include "framework/xmldef.h"
#include "support/Doubles.h"
#include "test/ScriptedTest.h"

namespace {

// A device whose class name shows up in cross-references.
class ClassedDevice : public FakeDevice {
 public:
  explicit ClassedDevice(const std::string& name) : FakeDevice(name, false) { className = "FakeClass"; }
};

std::string ErrorAttribute(const XmlObject& result, const char* attribute) {
  const XmlObject* error = result.FindFirstMatch(xmldef::error, "");
  return error == nullptr ? "<none>" : error->GetAttributeValue(attribute, "");
}

std::string ErrorContent(const XmlObject& result) {
  const XmlObject* error = result.FindFirstMatch(xmldef::error, "");
  return error == nullptr ? "<none>" : error->GetContent();
}

std::string OutputText(const XmlObject& result) {
  const XmlObject* output = result.FindFirstMatch(xmldef::output, "");
  return output == nullptr ? "<none>" : output->GetContent();
}

class RunLoop : public ::testing::Test {
 protected:
  // The command is a local copy, so whatever the run writes into it is lost on return. Cases that
  // look at the command afterwards, or expect Run to throw, call the test's own Run.
  XmlObject Run(ScriptedTest& which, const std::string& commandText) {
    XmlObject command(commandText);
    return XmlObject(which.Run(command));
  }
  XmlObject Run(const std::string& commandText) { return Run(test, commandText); }

  LoadedFakeComponent component;
  ClassedDevice device{"dev"};
  ScriptedTest test{"probe", &device};
};

// Runs a test on a thread of its own. Its body does `before`, then waits until Release(),
// then does `after` and returns `passes`; the constructor returns once the body waits.
class HeldRun {
 public:
  using Step = std::function<void(ScriptedTest&)>;
  // The run must reach its body, or the constructor never returns. The body may also be entered
  // just once, because setting a promise a second time throws, so a failing body needs a retry
  // limit of 0 or a cancel before the release.
  HeldRun(ScriptedTest& test, const std::string& commandText, bool passes, Step before = {}, Step after = {}) {
    // The steps are captured by value because the body runs after the constructor's parameters are
    // gone. It also holds this, so the object must stay in place while the run lasts.
    test.body = [this, passes, before, after](ScriptedTest& running, const XmlObject&) {
      if (before) before(running);
      entered.set_value();
      released.wait();
      if (after) after(running);
      return passes;
    };
    // Started after the body is installed, so the new thread finds it there. The command text is
    // copied for the same reason as the steps.
    runner = std::thread([this, &test, commandText] {
      XmlObject command(commandText);
      text = test.Run(command);
    });
    entered.get_future().wait();
  }
  // Covers a case that leaves early through a failed assert: destroying a thread that is still
  // joinable would end the process.
  ~HeldRun() { Release(); }
  // Lets the body return and waits for the run's result.
  const std::string& Release() {
    // Makes a second call harmless, as when the destructor follows an explicit release: the
    // promise is not set again and the stored text is returned. The text is read after the join,
    // when the other thread no longer writes it.
    if (runner.joinable()) {
      release.set_value();
      runner.join();
    }
    return text;
  }

 private:
  std::promise<void> entered;
  std::promise<void> release;
  // Taken from the promise above it, which therefore has to be declared first.
  std::shared_future<void> released = release.get_future().share();
  std::thread runner;
  std::string text;
};

// A command without the attribute, or with text that has no leading number, gets one retry, hence
// 2 runs. "3abc" counts as 3 and gives 4 runs. 5 is accepted and gives 6 runs, while 6 and above
// are refused before setup, so the body, setup and cleanup counters all stay at 0.
struct RetryCase {
  const char* retries;  // null: the command has no retries attribute
  int runs;
  bool rangeError;
};

class RetrySetting : public RunLoop, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetrySetting, RunsAFailingBodyOncePlusTheRetries) {
  const RetryCase& c = GetParam();
  test.body = [](ScriptedTest&, const XmlObject&) { return false; };
  std::string command = "<runTest";
  if (c.retries != nullptr) command += std::string(" retries=\"") + c.retries + "\"";
  XmlObject result = Run(command + "/>");

  EXPECT_EQ(test.runs, c.runs);
  EXPECT_EQ(result.GetAttributeValue(xmldef::currentState, ""), xmldef::failed);
  if (c.rangeError) {
    EXPECT_EQ(ErrorAttribute(result, xmldef::key), "Parameter outside acceptable range");
    EXPECT_EQ(ErrorAttribute(result, xmldef::errorCode), "frontEnd:frontEnd");
    EXPECT_EQ(test.setups, 0);
    EXPECT_EQ(test.cleanups, 0);
  } else {
    EXPECT_EQ(ErrorAttribute(result, xmldef::key), "Missing Error Description");
    // Setup and cleanup enclose the whole series of tries and are not repeated for each one: with
    // 5 retries the body runs 6 times and each of these once.
    EXPECT_EQ(test.setups, 1);
    EXPECT_EQ(test.cleanups, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RetrySetting,
                         ::testing::Values(RetryCase{nullptr, 2, false}, RetryCase{"0", 1, false},
                                           RetryCase{"5", 6, false}, RetryCase{"6", 0, true}, RetryCase{"12", 0, true},
                                           RetryCase{"x", 2, false}, RetryCase{"", 2, false},
                                           RetryCase{"3abc", 4, false},
                                           // Too large for an int: refused, not undefined.
                                           RetryCase{"99999999999", 0, true}));

// The flag overrides the command: 5 retries would otherwise mean 6 runs of this failing body.
TEST_F(RunLoop, RomTestRunsOnceWhateverTheCommandAsks) {
  test.romTest = true;
  test.body = [](ScriptedTest&, const XmlObject&) { return false; };
  Run("<runTest retries=\"5\"/>");
  EXPECT_EQ(test.runs, 1);
}

TEST_F(RunLoop, PassOnTheSecondTryWritesTheTryIntoTheCommand) {
  std::vector<std::string> seen;
  test.body = [&seen](ScriptedTest& t, const XmlObject& command) {
    seen.push_back(command.GetAttributeValue(xmldef::currentTry, ""));
    return t.runs == 2;
  };
  // Kept by the case and passed straight to the test, because the run writes the number of the
  // current try into it before the body is called.
  XmlObject command("<runTest/>");
  XmlObject result(test.Run(command));

  EXPECT_EQ(result.GetAttributeValue(xmldef::currentState, ""), xmldef::passed);
  EXPECT_EQ(result.GetAttributeValue(xmldef::percentComplete, ""), "100");
  EXPECT_EQ(result.FindFirstMatch(xmldef::error, ""), nullptr);
  // The body sees the tries counted from 1. The first one fails without leaving an error in the
  // final result or sending an event.
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(test.GetCurrentTry(), 2);
  EXPECT_EQ(command.GetAttributeValue(xmldef::currentTry, ""), "2");
  // One event for the start, one for the pass.
  std::vector<XmlObject> events = RecordingCallback::Elements(xmldef::diagUpdate);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].GetAttributeValue(xmldef::currentState, ""), xmldef::running);
  EXPECT_EQ(events[0].GetAttributeValue(xmldef::percentComplete, ""), "0");
  EXPECT_EQ(events[1].GetAttributeValue(xmldef::currentState, ""), xmldef::passed);
  EXPECT_EQ(events[1].GetAttributeValue(xmldef::percentComplete, ""), "100");
}

TEST_F(RunLoop, ReadsLoopAndRecordFromTheCommand) {
  // The trailing letter checks that a number is read up to the first character that does not
  // belong to it, so "12x" gives 12.
  XmlObject result = Run("<runTest loop=\"7\" recordNum=\"12x\"/>");
  EXPECT_EQ(test.GetLoop(), 7);
  EXPECT_EQ(test.GetRecordNum(), 12);
  EXPECT_EQ(result.GetAttributeValue(xmldef::loop, ""), "7");
  EXPECT_EQ(result.GetAttributeValue(xmldef::recordNum, ""), "12");
}

// A missing device is not turned into a failed result: the error leaves Run and reaches the
// caller.
TEST_F(RunLoop, TestWithoutDeviceRaisesDeviceNotFound) {
  ScriptedTest orphan("orphan", nullptr);
  XmlObject command("<runTest/>");
  try {
    orphan.Run(command);
    FAIL() << "no error";
  } catch (const NorvError& error) {
    EXPECT_EQ(error.GetCaption(), "Device not found");
  }
  EXPECT_EQ(orphan.runs, 0);
}

class FrameworkErrorKind : public RunLoop, public ::testing::WithParamInterface<bool> {};

// A framework error uses up a try like a failed body does, so the default of one retry gives 2
// runs. The message carries the run number to show which error is kept: "Broken 2" replaces
// "Broken 1", and a single error element remains. Cleanup is skipped when the last try raised.
TEST_P(FrameworkErrorKind, LastTrysErrorIsCrossReferencedWithDeviceClassAndTest) {
  const bool frontend = GetParam();
  // The return type must be written out: a body that does nothing but throw would be deduced as
  // void and would not fit the bool hook.
  test.body = [frontend](ScriptedTest& t, const XmlObject&) -> bool {
    const std::string message = strprintf("Broken %d", t.runs);
    if (frontend) throw FrontendError(message, "detail");
    throw NorvError(message, "detail", "");
  };
  XmlObject result = Run("<runTest/>");

  EXPECT_EQ(test.runs, 2);
  EXPECT_EQ(test.cleanups, 0);
  EXPECT_EQ(ErrorAttribute(result, xmldef::key), "Broken 2");
  EXPECT_EQ(ErrorAttribute(result, xmldef::errorCode), "FakeClass:probe");
  // The processor is whichever one the try ended on, so the expected text takes it from the run
  // state.
  EXPECT_EQ(ErrorContent(result), strprintf("Device, detail, Ran on CPU %d", test.GetRunState().cpu));
  EXPECT_EQ(result.FindObjects(xmldef::error).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(NorvAndFrontend, FrameworkErrorKind, ::testing::Bool());

struct ForeignErrorCase {
  const char* name;
  std::function<void()> raise;
  const char* detail;
};

class ForeignError : public RunLoop, public ::testing::WithParamInterface<ForeignErrorCase> {};

// Anything thrown that is not a framework error ends the run at the first try, although 3 retries
// are allowed, and cleanup is skipped. The text is kept for standard exceptions, C strings and
// std::string. The thrown int has none, which leaves an empty part between two separators:
// "Device, dev, probe, , Ran on CPU 0".
TEST_P(ForeignError, IsNotRetriedAndBecomesTheInternalError) {
  test.body = [](ScriptedTest&, const XmlObject&) -> bool {
    GetParam().raise();
    return true;
  };
  XmlObject result = Run("<runTest retries=\"3\"/>");

  EXPECT_EQ(test.runs, 1);
  EXPECT_EQ(test.cleanups, 0);
  EXPECT_EQ(result.GetAttributeValue(xmldef::currentState, ""), xmldef::failed);
  EXPECT_EQ(ErrorAttribute(result, xmldef::key), "Quillon internal error");
  EXPECT_EQ(ErrorAttribute(result, xmldef::errorCode), "frontEnd:frontEnd");
  // The device description, then the detail; no processor bookkeeping, so the run's initial 0.
  EXPECT_EQ(ErrorContent(result), std::string("Device, dev, probe, ") + GetParam().detail + ", Ran on CPU 0");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ForeignError,
    ::testing::Values(ForeignErrorCase{"standard", [] { throw std::runtime_error("disk on fire"); }, "disk on fire"},
                      ForeignErrorCase{"cString", [] { throw "c text"; }, "c text"},
                      ForeignErrorCase{"stdString", [] { throw std::string("s text"); }, "s text"},
                      ForeignErrorCase{"unrelated", [] { throw 42; }, ""}),
    [](const ::testing::TestParamInfo<ForeignErrorCase>& info) { return info.param.name; });

// With a retry left, the failed first try moves the count on to 2 and empties the output before
// the cancel is noticed, though the body is not called again. Without a retry, or after a passing
// body, the count stays at 1 and the output survives. A cancel wins even over a body that returned
// true.
struct CancelCase {
  const char* name;
  const char* retries;
  bool bodyPasses;
  int currentTry;
  const char* output;
};

class CancelDuringFirstTry : public RunLoop, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelDuringFirstTry, EndsCanceledAfterCleanup) {
  const CancelCase& c = GetParam();
  test.body = [&c](ScriptedTest& t, const XmlObject&) {
    t.Cancel();
    t.SetProgress(1, 4);
    t.output << "first try";
    return c.bodyPasses;
  };
  XmlObject result = Run(std::string("<runTest retries=\"") + c.retries + "\"/>");

  EXPECT_EQ(result.GetAttributeValue(xmldef::currentState, ""), xmldef::canceled);
  EXPECT_EQ(test.runs, 1);
  EXPECT_EQ(test.cleanups, 1);
  EXPECT_EQ(test.GetCurrentTry(), c.currentTry);
  EXPECT_EQ(OutputText(result), c.output);
  // The cancel keeps the percentage reached and sends no event of its own.
  EXPECT_EQ(result.GetAttributeValue(xmldef::percentComplete, ""), "25");
  // The start of the run sent one event and SetProgress the other.
  EXPECT_EQ(RecordingCallback::Elements(xmldef::diagUpdate).size(), 2u);
  EXPECT_EQ(result.FindFirstMatch(xmldef::error, ""), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, CancelDuringFirstTry,
                         ::testing::Values(CancelCase{"failedWithRetryLeft", "1", false, 2, ""},
                                           CancelCase{"failedWithoutRetry", "0", false, 1, "first try"},
                                           CancelCase{"passed", "1", true, 1, "first try"}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

TEST_F(RunLoop, CancelFromAnotherThreadTakesEffectWhenTheBodyReturns) {
  // The body fails with 2 retries left, so nothing but the cancel keeps it from being entered
  // again.
  HeldRun run(test, "<runTest retries=\"2\"/>", false);
  test.Cancel();
  const std::string text = run.Release();

  EXPECT_EQ(XmlObject(text).GetAttributeValue(xmldef::currentState, ""), xmldef::canceled);
  EXPECT_EQ(test.runs, 1);
  EXPECT_EQ(test.GetCurrentTry(), 2);
}

// The start of a run clears an earlier cancel, so a cancel counts only once the run has begun.
TEST_F(RunLoop, CancelBeforeTheRunIsForgotten) {
  test.Cancel();
  XmlObject result = Run("<runTest/>");
  EXPECT_EQ(result.GetAttributeValue(xmldef::currentState, ""), xmldef::passed);
  EXPECT_EQ(test.runs, 1);
  EXPECT_FALSE(test.IsCanceled());
}

class BusyMark : public RunLoop, public ::testing::WithParamInterface<const char*> {};

TEST_P(BusyMark, CoversTheRunAndIsClearedAfterIt) {
  // The parameter says how the body ends, and the map below turns that word into the expected
  // state. With no retries, the failing ending takes a single try as well.
  const std::string end = GetParam();
  test.locks = true;
  bool busyDuringBody = false;
  test.body = [&](ScriptedTest& t, const XmlObject&) {
    busyDuringBody = device.IsBusy();
    if (end == "cancel") t.Cancel();
    return end == "pass";
  };
  XmlObject result = Run("<runTest retries=\"0\"/>");
  const std::map<std::string, std::string> state{
      {"pass", xmldef::passed}, {"fail", xmldef::failed}, {"cancel", xmldef::canceled}};
  EXPECT_EQ(result.GetAttributeValue(xmldef::currentState, ""), state.at(end));
  EXPECT_TRUE(busyDuringBody);
  EXPECT_FALSE(device.IsBusy());
}

INSTANTIATE_TEST_SUITE_P(Ends, BusyMark, ::testing::Values("pass", "fail", "cancel"));

TEST_F(RunLoop, FailedStartEventLeavesRunAndClearsTheBusyMark) {
  test.locks = true;
  // Without a callback the event for the start raises, which happens after the device was marked
  // busy and before the body.
  component->SetCallback(nullptr);
  XmlObject command("<runTest/>");
  try {
    test.Run(command);
    FAIL() << "no error";
  } catch (const NorvError& error) {
    EXPECT_EQ(error.GetCaption(), "Event callback not registered!");
  }
  EXPECT_EQ(test.runs, 0);
  EXPECT_FALSE(device.IsBusy());
  // The object is not left marked as mid-run either.
  RecordingCallback::Install(*component);
  // Had the first attempt left its mark on the object, this run would be answered as blocked and
  // the counter would stay at 0.
  Run("<runTest/>");
  EXPECT_EQ(test.runs, 1);
}

TEST_F(RunLoop, FailedResultEventLeavesRunAndClearsTheBusyMark) {
  test.locks = true;
  test.body = [this](ScriptedTest&, const XmlObject&) {
    // Removed inside the body, after the start event has gone out, so that it is the result's
    // event that raises.
    component->SetCallback(nullptr);
    return false;
  };
  XmlObject command("<runTest retries=\"0\"/>");
  EXPECT_THROW(test.Run(command), NorvError);
  EXPECT_FALSE(device.IsBusy());
}

// The refusal comes before the command is read, so the answer carries the second test's own loop
// of 0 and not the 9 it was asked for. Output collected earlier is dropped.
TEST_F(RunLoop, SecondTestOnABusyDeviceIsBlocked) {
  test.locks = true;
  HeldRun run(test, "<runTest/>", true);

  ScriptedTest other("other", &device);
  other.output << "left over";
  XmlObject blocked = Run(other, "<runTest loop=\"9\"/>");
  const std::string firstText = run.Release();

  EXPECT_EQ(other.runs, 0);
  EXPECT_EQ(other.GetStatus(), xmldef::blocked);
  EXPECT_EQ(blocked.GetAttributeValue(xmldef::currentState, ""), xmldef::blocked);
  EXPECT_EQ(blocked.GetAttributeValue(xmldef::percentComplete, ""), "0");
  EXPECT_EQ(blocked.GetAttributeValue(xmldef::loop, ""), "0");
  EXPECT_EQ(OutputText(blocked), "");
  EXPECT_EQ(XmlObject(firstText).GetAttributeValue(xmldef::currentState, ""), xmldef::passed);
  EXPECT_FALSE(device.IsBusy());
}

// A second run of the same object while it runs answers blocked and leaves the running
// run's fields as they were: it must not reset the super LED flag, state or output.
TEST_F(RunLoop, OverlappingRunOfTheSameObjectLeavesTheRunningRunAlone) {
  test.locks = true;
  bool superLedAfterRelease = false;
  // The first step gives the run a caption and some output for the overlapping call to disturb.
  // The second reads the flag inside the body, after that call has ended.
  HeldRun run(
      test, "<runTest loop=\"3\" recordNum=\"4\" superLedTest=\"1\"/>", true,
      [](ScriptedTest& t) {
        t.SetOperationCaption("measuring");
        t.output << "first run";
      },
      [&](ScriptedTest& t) { superLedAfterRelease = t.superLedTest; });

  std::string secondText;
  std::thread intruder([&] {
    // Each value differs from the held run's, so any that got through would show in the checks
    // below.
    XmlObject command("<runTest loop=\"9\" recordNum=\"8\" superLedTest=\"0\" retries=\"x\"/>");
    secondText = test.Run(command);
  });
  // Joined while the first run is still held, which proves that the second call is answered at
  // once and does not wait for the first.
  intruder.join();
  EXPECT_EQ(test.GetStatus(), xmldef::running);
  EXPECT_EQ(test.GetPercentComplete(), 0);
  EXPECT_EQ(test.GetLoop(), 3);
  const std::string firstText = run.Release();

  XmlObject second(secondText);
  EXPECT_EQ(second.GetAttributeValue(xmldef::device, ""), "dev");
  EXPECT_EQ(second.GetAttributeValue(xmldef::test, ""), "probe");
  EXPECT_EQ(second.GetAttributeValue(xmldef::currentState, ""), xmldef::blocked);
  EXPECT_EQ(second.GetAttributeValue(xmldef::percentComplete, ""), "0");
  // The blocked answer reports the loop and record of the run in progress, 3 and 4, and not the 9
  // and 8 from its own command.
  EXPECT_EQ(second.GetAttributeValue(xmldef::loop, ""), "3");
  EXPECT_EQ(second.GetAttributeValue(xmldef::recordNum, ""), "4");
  // The default "?" tells an absent attribute from an empty one. It must be present and empty
  // although the running test's caption is "measuring".
  EXPECT_EQ(second.GetAttributeValue(xmldef::OperationCaption, "?"), "");
  EXPECT_TRUE(second.HasAttribute(xmldef::testTime));
  EXPECT_EQ(OutputText(second), "");
  EXPECT_EQ(second.FindFirstMatch(xmldef::error, ""), nullptr);

  XmlObject first(firstText);
  EXPECT_TRUE(superLedAfterRelease);
  EXPECT_EQ(test.runs, 1);
  EXPECT_EQ(first.GetAttributeValue(xmldef::currentState, ""), xmldef::passed);
  EXPECT_EQ(first.GetAttributeValue(xmldef::OperationCaption, ""), "measuring");
  EXPECT_EQ(OutputText(first), "first run");
  EXPECT_FALSE(device.IsBusy());

  int blockedEvents = 0;
  for (const XmlObject& event : RecordingCallback::Elements(xmldef::diagUpdate))
    if (event.GetAttributeValue(xmldef::currentState, "") == xmldef::blocked) {
      ++blockedEvents;
      EXPECT_EQ(event.GetAttributeValue(xmldef::percentComplete, ""), "0");
      EXPECT_EQ(event.GetAttributeValue(xmldef::loop, ""), "3");
    }
  EXPECT_EQ(blockedEvents, 1);
}

// Which error was raised decides the code here: a NorvError from setup is cross-referenced with
// device class and test, while a FrontendError keeps its own code. When the body raises, both
// kinds get the class and test.
struct SetupErrorCase {
  bool frontend;
  const char* errorCode;
};

class SetupError : public RunLoop, public ::testing::WithParamInterface<SetupErrorCase> {};

TEST_P(SetupError, FailsWithoutBodyOrCleanup) {
  const bool frontend = GetParam().frontend;
  test.setup = [frontend] {
    if (frontend) throw FrontendError("No setup", "");
    throw NorvError("No setup", "", "");
  };
  XmlObject result = Run("<runTest/>");
  EXPECT_EQ(test.runs, 0);
  EXPECT_EQ(test.cleanups, 0);
  EXPECT_EQ(ErrorAttribute(result, xmldef::key), "No setup");
  EXPECT_EQ(ErrorAttribute(result, xmldef::errorCode), GetParam().errorCode);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SetupError,
                         ::testing::Values(SetupErrorCase{false, "FakeClass:probe"},
                                           SetupErrorCase{true, "frontEnd:frontEnd"}));

struct SuperLedCase {
  const char* attribute;  // null: absent
  bool set;
};

class SuperLedSetting : public RunLoop, public ::testing::WithParamInterface<SuperLedCase> {};

TEST_P(SuperLedSetting, AnythingButZeroSetsTheFlag) {
  // Starts from the opposite value, so a run that left the flag alone would fail the check. An
  // absent attribute clears it, while an empty one sets it.
  test.superLedTest = !GetParam().set;
  std::string command = "<runTest";
  if (GetParam().attribute != nullptr) command += std::string(" superLedTest=\"") + GetParam().attribute + "\"";
  Run(command + "/>");
  EXPECT_EQ(test.superLedTest, GetParam().set);
}

INSTANTIATE_TEST_SUITE_P(Table, SuperLedSetting,
                         ::testing::Values(SuperLedCase{"1", true}, SuperLedCase{"", true}, SuperLedCase{"0", false},
                                           SuperLedCase{nullptr, false}));

// Each try records the processor it ended on, also when it raised a framework error.
class ProcessorBookkeeping : public RunLoop, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { available = dvmGetCpuAvailMask(); }
  // Restores the thread's processors even if the case stopped early, so that later cases are not
  // left pinned.
  void TearDown() override { dvmSetTaskAffinity(available); }
  cpu_set_t available;
};

TEST_P(ProcessorBookkeeping, RecordsTheProcessorTheTryEndedOn) {
  const bool raises = GetParam();
  // The loop ends with the highest available processor. Where more than one is available this
  // cannot be 0, the value a run starts with, so a missing update would be noticed.
  int pinned = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &available)) pinned = cpu;
  ASSERT_GE(pinned, 0);
  test.body = [pinned, raises](ScriptedTest&, const XmlObject&) -> bool {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(pinned, &one);
    // The thread is pinned before the try ends either way, so the processor it ends on is known.
    dvmSetTaskAffinity(one);
    if (raises) throw NorvError("Pinned", "", "");
    return false;
  };
  XmlObject result = Run("<runTest retries=\"0\"/>");

  EXPECT_EQ(test.GetRunState().cpu, pinned);
  if (raises) {
    EXPECT_EQ(ErrorContent(result), strprintf("Device, Ran on CPU %d", pinned));
  }
  // After the try the thread may run on every available processor again.
  cpu_set_t after;
  ASSERT_EQ(0, pthread_getaffinity_np(pthread_self(), sizeof after, &after));
  EXPECT_TRUE(CPU_EQUAL(&after, &available));
}

INSTANTIATE_TEST_SUITE_P(ReturnsAndRaises, ProcessorBookkeeping, ::testing::Bool());

// Calling the body this way bypasses the run loop: the 3 retries are ignored, setup is not called,
// no state is set and no event goes out.
TEST_F(RunLoop, DirectDoRunParsesParametersAndRunsTheBodyOnceBare) {
  test.body = [](ScriptedTest&, const XmlObject&) { return false; };
  XmlObject command("<runTest retries=\"3\"/>");
  EXPECT_FALSE(test.DirectDoRun(command));
  EXPECT_EQ(test.runs, 1);
  EXPECT_EQ(test.setups, 0);
  EXPECT_EQ(test.GetStatus(), "");
  EXPECT_TRUE(RecordingCallback::Texts().empty());
}

}  // namespace
