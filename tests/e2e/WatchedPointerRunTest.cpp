// The pointer test of a device of the identification by devices, watched: every click the
// window sees counts only when the kernel's event node of the device under test gave its
// button record. Under the test command's X server, with real XTest clicks; the laptop's event
// nodes are FIFOs in a mount namespace of the test's own process, and the test writes into
// the FIFO of the device it plays just before each click.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "e2e/StandInRun.h"
#include "xsupport/XClicker.h"

namespace {

using namespace std::chrono_literals;

const char* const runPointerTest =
    "<runTest device=\"mouse0\" test=\"pointerTest\" component=\"libzandrel.so\" retries=\"0\"/>";
const char* const mouse = "event7";
const char* const touchpad = "event9";

class WatchedPointerRun : public StandInRun {
 protected:
  void SetUp() override {
    StandInRun::SetUp();
    if (!IsSkipped() && std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  }
  std::future<std::string> Run() { return StandInRun::Run(runPointerTest); }
  bool Pictures() {
    if (clicker.WaitForPictures(std::chrono::seconds(10), left, right)) return true;
    clicker.CloseTopLevel();
    return Problem("no pictures");
  }
  // A click the device under test (or another) makes: its records, then the X server's click.
  void DeviceClick(const char* node, unsigned short code, ScreenPoint at, int button) {
    machine.Press(node, code);
    machine.Release(node, code);
    clicker.Click(at, button);
  }
  std::string Reply(std::future<std::string>& run) {
    // A window that stays would hold the run: it goes first.
    if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) clicker.CloseTopLevel();
    return StandInRun::Reply(run, std::chrono::seconds(5));
  }
  int Verdict() {
    clicker.WaitForNoWindow(std::chrono::seconds(5));
    return StandInRun::Verdict();
  }

  XClicker clicker;
  ScreenPoint left, right;
};

// The display server decides which button, the kernel which device: a clickpad's right click
// is BTN_LEFT at the kernel.
TEST_F(WatchedPointerRun, PassesOnClicksTheDeviceUnderTestMade) {
  EXPECT_EXIT(
      {
        if (!Start()) std::exit(1);
        std::future<std::string> run = Run();
        if (!Pictures()) std::exit(1);
        // A double click: GTK's extra press of it, which no device made, is not reported.
        DeviceClick(mouse, BTN_LEFT, left, 1);
        DeviceClick(mouse, BTN_LEFT, left, 1);
        Await("Left button done");
        DeviceClick(mouse, BTN_LEFT, right, 3);
        const std::string reply = Reply(run);
        Expect(Attribute(reply, "currentState") == "passed", "not passed: " + reply);
        Expect(!Received("That click came from"), "a click rejected");
        Expect(reply.find("<output/>") != std::string::npos, "an output: " + reply);
        std::exit(Verdict());
      },
      ::testing::ExitedWithCode(0), "");
}

// A click with no record, one of the touchpad's buttons and a tap count for nothing; each
// says why as it happens, and the failure counts them.
TEST_F(WatchedPointerRun, ClicksOfNoDeviceOrOfAnotherDeviceAreRejectedSayingWhy) {
  EXPECT_EXIT(
      {
        if (!Start()) std::exit(1);
        std::future<std::string> run = Run();
        if (!Pictures()) std::exit(1);
        clicker.Click(left, 1);
        Await("OperationCaption=\"That click came from no input device of this machine\"");
        DeviceClick(touchpad, BTN_LEFT, left, 1);
        Await(
            "OperationCaption=\"That click came from 'SynPS/2 Synaptics TouchPad', not from the mouse under test "
            "('Logitech USB Receiver Mouse')\"");
        machine.Write(touchpad, {StandInMachine::Record(EV_KEY, BTN_TOUCH, 1)});
        clicker.Click(right, 3);
        Await(
            "OperationCaption=\"That was a tap on 'SynPS/2 Synaptics TouchPad': press a button of the mouse under "
            "test\"");
        Expect(!Received("Left button done") && !Received("Right button done"), "a rejected click counted");
        clicker.CloseTopLevel();
        const std::string reply = Reply(run);
        Expect(Attribute(reply, "currentState") == "failed", "not failed: " + reply);
        Expect(reply.find("window closed: left button never pressed, right button never pressed (1 click came from "
                          "no input device of this machine, 1 click came from 'SynPS/2 Synaptics TouchPad', 1 tap on "
                          "'SynPS/2 Synaptics TouchPad')") != std::string::npos,
               "detail: " + reply);
        std::exit(Verdict());
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(WatchedPointerRun, AnUnplugFailsTheRunAndClosesTheWindow) {
  EXPECT_EXIT(
      {
        if (!Start()) std::exit(1);
        std::future<std::string> run = Run();
        if (!Pictures()) std::exit(1);
        machine.Unplug(mouse);
        const std::string reply = Reply(run);
        Expect(Attribute(reply, "currentState") == "failed", "not failed: " + reply);
        Expect(reply.find("the device was unplugged (/dev/input/event7)") != std::string::npos, "detail: " + reply);
        Expect(clicker.WaitForNoWindow(5s), "the window stayed");
        std::exit(Verdict());
      },
      ::testing::ExitedWithCode(0), "");
}

// After a reboot the touchpad has the mouse's node: the run fails before the prompt.
TEST_F(WatchedPointerRun, ADeviceNoLongerAtItsNodeFailsBeforeThePrompt) {
  EXPECT_EXIT(
      {
        if (!Start()) std::exit(1);
        const std::string relisted = machine.Relist(renumbered);
        if (!relisted.empty()) Problem(relisted);
        const std::string reply = fe.Execute(runPointerTest);
        Expect(Attribute(reply, "currentState") == "failed", "not failed: " + reply);
        Expect(reply.find("key=\"Mouse test not set up\"") != std::string::npos, "key: " + reply);
        Expect(reply.find("the device under test is no longer at /dev/input/event7: identify the devices again") !=
                   std::string::npos,
               "detail: " + reply);
        Expect(!Received("<diagPrompt"), "prompted");
        std::exit(Verdict());
      },
      ::testing::ExitedWithCode(0), "");
}

// A device that cannot be watched: the window runs as for any mouse, and says so.
TEST_F(WatchedPointerRun, ADeviceThatCannotBeWatchedRunsAsBeforeAndSaysSo) {
  struct Case {
    const char* name;
    const char* sentence;
  } cases[] = {
      {"missing",
       "This window cannot tell which device clicked (/dev/input/event7: No such file or directory): use only "
       "'Logitech USB Receiver Mouse'"},
      {"not root",
       "This window cannot tell which device clicked (/dev/input/event7: Permission denied): use only "
       "'Logitech USB Receiver Mouse'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          if (!Start()) std::exit(1);
          if (std::string(c.name) == "missing")
            unlink("/dev/input/event7");
          else if (seteuid(65534) != 0)
            Problem("seteuid");
          std::future<std::string> run = Run();
          if (!Pictures()) std::exit(1);
          clicker.Click(left, 1);
          clicker.Click(right, 3);
          const std::string reply = Reply(run);
          Expect(Attribute(reply, "currentState") == "passed", "not passed: " + reply);
          Expect(reply.find(std::string("<output>") + c.sentence + "</output>") != std::string::npos,
                 "output: " + reply);
          if (seteuid(0) != 0) Problem("seteuid back");
          std::exit(Verdict());
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
