#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "e2e/FrontEnd.h"
#include "support/ScratchDirectory.h"
#include "xsupport/XClicker.h"

namespace {

using namespace std::chrono_literals;

const char* const runPointerTest =
    "<runTest device=\"mouse0\" test=\"pointerTest\" component=\"libzandrel.so\" retries=\"0\"/>";

class PointerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fe.Loaded()) << fe.LoadError();
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
    fe.Initialize("<init component=\"libzandrel.so\"/>");
    fe.RegisterCallback();
    fe.Execute("<id/>");
    fe.ClearReceived();
    fe.AnswerPrompts([](const std::string&) { return std::string("<answer value=\"0\"/>"); });
  }
  void TearDown() override { fe.Uninitialize(nullptr); }

  // Runs the command on a second thread, as the front end's run call would block.
  std::future<std::string> Start(const std::string& command) {
    return std::async(std::launch::async, [this, command] { return fe.Execute(command); });
  }
  // When the pictures do not show, the window is closed so that the run ends at once.
  bool Pictures(ScreenPoint& left, ScreenPoint& right) {
    if (clicker.WaitForPictures(10s, left, right)) return true;
    clicker.CloseTopLevel();
    return false;
  }
  void PassWindow() {
    ScreenPoint left, right;
    ASSERT_TRUE(Pictures(left, right));
    clicker.Click(left, 1);
    clicker.Click(right, 3);
  }
  static std::string State(const std::string& reply) {
    return Root(reply).Attribute("currentState");
  }
  std::vector<std::string> LogCaptions() {
    std::vector<std::string> captions;
    for (const XmlNode& entry : fe.ReceivedElements("diagEvent"))
      captions.push_back(std::string(entry.Attribute("caption")) + ": " + entry.Attribute("description"));
    return captions;
  }

  // Both mice's runs started together, a few times, in a mount namespace where the list is
  // the kernel's; 0 when each time one passed and the other was blocked.
  int BothMiceAtOnce(const std::string& list) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(list.c_str(), "/proc/bus/input/devices", nullptr, MS_BIND, nullptr) != 0)
      return 2;
    fe.Execute("<id/>");
    // Several tries, each from a fresh start of both runs.
    int fails = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
      std::atomic<int> started{0};
      const auto start = [&](const char* device) {
        return std::async(std::launch::async, [&, device] {
          ++started;
          while (started.load() < 2) std::this_thread::yield();
          return fe.Execute(std::string("<runTest device=\"") + device +
                            "\" test=\"pointerTest\" component=\"libzandrel.so\" retries=\"0\"/>");
        });
      };
      std::future<std::string> usb = start("mouse0");
      std::future<std::string> ps2 = start("mouse1");
      ScreenPoint left, right;
      if (Pictures(left, right)) {
        clicker.Click(left, 1);
        clicker.Click(right, 3);
      }
      if (usb.wait_for(20s) != std::future_status::ready || ps2.wait_for(20s) != std::future_status::ready)
        return 3;
      const std::string replies[] = {usb.get(), ps2.get()};
      std::vector<std::string> states = {State(replies[0]), State(replies[1])};
      std::sort(states.begin(), states.end());
      if (states != std::vector<std::string>{"blocked", "passed"}) {
        std::fprintf(stderr, "try %d:\n%s\n%s\n", attempt + 1, replies[0].c_str(), replies[1].c_str());
        ++fails;
      }
      clicker.WaitForNoWindow(5s);
    }
    return fails == 0 ? 0 : 1;
  }

  FrontEnd& fe = FrontEnd::Get();
  XClicker clicker;
};

// Unloading the component while its window is open saves and unloads it at once; the run goes
// on in its own component, passes by its clicks and gives a whole reply. What was saved comes
// back with the device free to run again.
TEST_F(PointerRun, UnloadWhileTheWindowIsOpenLetsTheRunPassInItsOwnComponent) {
  ScratchDirectory scratch;
  const std::string state = scratch.File("state.bin");
  std::future<std::string> run = Start(runPointerTest);
  ScreenPoint left, right;
  ASSERT_TRUE(Pictures(left, right));
  fe.Uninitialize(("<uninit persistentFilename=\"" + state + "\"/>").c_str());
  EXPECT_FALSE(fe.IsInitialized());
  clicker.Click(left, 1);
  clicker.Click(right, 3);
  ASSERT_EQ(run.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(State(run.get()), "passed");

  clicker.WaitForNoWindow(5s);
  fe.Initialize("<init persistentFilename=\"" + state + "\" component=\"libzandrel.so\"/>");
  fe.RegisterCallback();
  std::future<std::string> again = Start(runPointerTest);
  PassWindow();
  ASSERT_EQ(again.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(State(again.get()), "passed");
}

TEST_F(PointerRun, ClickingBothButtonsPassesAndIsLogged) {
  std::future<std::string> run = Start(runPointerTest);
  PassWindow();
  ASSERT_EQ(run.wait_for(20s), std::future_status::ready);
  const std::string reply = run.get();
  EXPECT_EQ(State(reply), "passed") << reply;

  auto prompts = fe.ReceivedElements("diagPrompt");
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].Child("option").Attribute("caption"), "OK");
  auto captions = LogCaptions();
  ASSERT_GE(captions.size(), 3u);
  EXPECT_EQ(captions.front(), "Test Started: Mouse - Mouse Pointer Test");
  EXPECT_EQ(captions.back().rfind("Test passed: Mouse - Mouse Pointer Test;", 0), 0u) << captions.back();
}

TEST_F(PointerRun, AMissingDeviceOrTestAnswersAFailedResult) {
  struct Case {
    const char* command;
    const char* key;
  } cases[] = {
      {"<runTest device=\"mouse9\" test=\"pointerTest\" component=\"c.so\"/>", "Device not found"},
      {"<runTest device=\"mouse0\" test=\"noTest\" component=\"c.so\"/>", "Test not found"},
  };
  for (const Case& c : cases) {
    XmlNode reply = Root(fe.Execute(c.command));
    EXPECT_EQ(reply.Name(), "testResult");
    EXPECT_EQ(reply.Attribute("currentState"), "failed");
    EXPECT_EQ(reply.Attribute("component"), "c.so");
    EXPECT_EQ(reply.Child("error").Attribute("key"), c.key);
    EXPECT_EQ(reply.Child("error").Attribute("errorCode"), "frontEnd:frontEnd");
  }
}

TEST_F(PointerRun, ASecondRunOnTheBusyDeviceIsBlocked) {
  std::future<std::string> first = Start(runPointerTest);
  ScreenPoint left, right;
  ASSERT_TRUE(Pictures(left, right));
  EXPECT_EQ(State(fe.Execute(runPointerTest)), "blocked");
  clicker.Click(left, 1);
  clicker.Click(right, 3);
  ASSERT_EQ(first.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(State(first.get()), "passed");
}

// The cancel closes the window itself, and the retry does not start.
TEST_F(PointerRun, CancelFromASecondThreadClosesTheWindowAndEndsTheRun) {
  std::future<std::string> run =
      Start("<runTest device=\"mouse0\" test=\"pointerTest\" component=\"libzandrel.so\" retries=\"1\"/>");
  ScreenPoint left, right;
  ASSERT_TRUE(Pictures(left, right));
  EXPECT_EQ(Root(fe.Execute("<cancelTest device=\"mouse0\" test=\"pointerTest\"/>")).Attribute("type"),
               "cancelTest");
  EXPECT_TRUE(clicker.WaitForNoWindow(1s));
  ASSERT_EQ(run.wait_for(5s), std::future_status::ready);
  const std::string reply = run.get();
  EXPECT_EQ(State(reply), "canceled") << reply;
  EXPECT_FALSE(clicker.WaitForPictures(500ms, left, right)) << "a retry opened the window again";
}

TEST_F(PointerRun, WithDebugOutputNoPromptIsSent) {
  // Debug output cannot be switched off again, so this runs in a process of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        fe.Initialize("<init debugEnabled=\"1\" component=\"libzandrel.so\"/>");
        fe.RegisterCallback();
        fe.Execute("<id/>");
        fe.ClearReceived();
        std::future<std::string> run = Start(runPointerTest);
        PassWindow();
        const bool passed = run.wait_for(20s) == std::future_status::ready && State(run.get()) == "passed";
        std::exit(passed && fe.ReceivedElements("diagPrompt").empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "PointerTest::DoRun");
}

// While the window is open the progress bar moves, and its caption says what is still wanted.
TEST_F(PointerRun, ProgressEventsFollowTheButtons) {
  std::future<std::string> run = Start(runPointerTest);
  ScreenPoint left, right;
  ASSERT_TRUE(Pictures(left, right));
  clicker.Click(right, 3);
  clicker.Click(right, 3);  // a button done twice is news once
  const auto waitForPercent = [&](const char* percent) {
    for (int i = 0; i < 200; ++i) {
      for (const XmlNode& update : fe.ReceivedElements("diagUpdate"))
        if (std::string(update.Attribute("percentComplete")) == percent) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  EXPECT_TRUE(waitForPercent("50"));
  clicker.Click(left, 1);
  ASSERT_EQ(run.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(State(run.get()), "passed");

  std::vector<std::string> updates;
  for (const XmlNode& update : fe.ReceivedElements("diagUpdate"))
    updates.push_back(std::string(update.Attribute("percentComplete")) + " " +
                      update.Attribute("currentState") + " " + update.Attribute("OperationCaption"));
  const std::vector<std::string> expected = {
      "0 running ",
      "10 running Press and release the left and the right mouse button",
      "50 running Right button done; press and release the left mouse button",
      "90 running Both buttons done",
      "100 passed ",
  };
  EXPECT_EQ(updates, expected);
}

// Two mice whose runs start at the same moment: the one window opens for one of them and the
// other run is answered blocked, never failed because the window was taken meanwhile. The
// kernel's list (a USB and a PS/2 mouse) is bound over its path in a mount namespace of the
// test's own process.
TEST_F(PointerRun, TwoMiceStartedAtOnceOpenOneWindowAndTheOtherIsBlocked) {
  ScratchDirectory scratch;
  const std::string list = scratch.File("devices");
  {
    std::ofstream out(list);
    out << std::ifstream(ZANDREL_FIXTURES "/usb-mouse.txt").rdbuf() << "\n"
        << std::ifstream(ZANDREL_FIXTURES "/ps2-i8042-mouse.txt").rdbuf();
  }
  const std::string probe = "unshare --mount --propagation private mount --bind '" + list +
                            "' /proc/bus/input/devices >/dev/null 2>&1";
  if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "no mount namespace of its own here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(BothMiceAtOnce(list)), ::testing::ExitedWithCode(0), "");
}

// A cancel that arrives while the start prompt waits keeps the window from opening.
TEST_F(PointerRun, ACancelDuringThePromptOpensNoWindow) {
  fe.AnswerPrompts([this](const std::string&) {
    std::thread([this] { fe.Execute("<cancelTest device=\"mouse0\" test=\"pointerTest\"/>"); }).join();
    return std::string("<answer value=\"0\"/>");
  });
  std::future<std::string> run = Start(runPointerTest);
  ASSERT_EQ(run.wait_for(5s), std::future_status::ready);
  const std::string reply = run.get();
  EXPECT_EQ(State(reply), "canceled") << reply;
  ScreenPoint left, right;
  EXPECT_FALSE(clicker.WaitForPictures(500ms, left, right)) << "the window opened";
}

}  // namespace
