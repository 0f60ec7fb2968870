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

namespace {

using namespace std::chrono_literals;

// The USB mouse under test at event7 has left, right and middle buttons and moves relatively.
const char* const runButtonTest =
    "<runTest device=\"mouse0\" test=\"buttonTest\" component=\"libzandrel.so\" retries=\"0\"/>";

// The button test needs no display: each case runs without one.
class ButtonRun : public StandInRun {
 protected:
  // Call it inside the EXPECT_EXIT statement: DISPLAY is then removed in the child only, and
  // before the base class starts anything.
  bool Start() {
    unsetenv("DISPLAY");
    return StandInRun::Start();
  }
  // Returns while the run is still going, so the test's own thread is free to click, unplug or
  // cancel.
  std::future<std::string> Run() { return StandInRun::Run(runButtonTest); }
  std::string Reply(std::future<std::string>& run) { return StandInRun::Reply(run, std::chrono::seconds(10)); }
  void Click(unsigned short code) {
    machine.Press("event7", code);
    machine.Release("event7", code);
  }
};

TEST_F(ButtonRun, PassesOnTheDevicesOwnButtonsAndMovementWithoutADisplay) {
  // The right button is clicked last on purpose. The touchpad's right click comes first, yet the
  // caption after the left click still wants right, and "right done" must not have arrived just
  // before the real click. Movement is sent before the middle click, which gives the caption
  // "movement done; still wanted: right, middle".
  EXPECT_EXIT(
      {
        if (!Start()) std::exit(1);
        std::future<std::string> run = Run();
        Await("OperationCaption=\"still wanted: left, right, middle, movement\"");
        Expect(Received("Press OK, then press and release every button of 'Logitech USB Receiver Mouse' and move it."),
               "the prompt names the device");
        // The touchpad's buttons do not count.
        machine.Write("event9",
                      {StandInMachine::Record(EV_KEY, BTN_RIGHT, 1), StandInMachine::Record(EV_KEY, BTN_RIGHT, 0)});
        Click(BTN_LEFT);
        Await("OperationCaption=\"left done; still wanted: right, middle, movement\"");
        machine.Write("event7", {StandInMachine::Record(EV_REL, REL_X, 4), StandInMachine::Record(EV_REL, REL_Y, -2)});
        Click(BTN_MIDDLE);
        Expect(!Received("right done"), "a touchpad button counted");
        Click(BTN_RIGHT);
        const std::string reply = Reply(run);
        Expect(Attribute(reply, "currentState") == "passed", "not passed: " + reply);
        Expect(Attribute(reply, "OperationCaption").empty(), "a caption left in the result: " + reply);
        Expect(Received("OperationCaption=\"movement done; still wanted: right, middle\""), "no movement progress");
        std::exit(Verdict());
      },
      ::testing::ExitedWithCode(0), "");
}

// Everything the device did before the prompt was answered is dropped; an unplug then fails
// the run at once.
TEST_F(ButtonRun, WhatCameBeforeThePromptDoesNotCountAndAnUnplugFailsTheRun) {
  // All three buttons and the movement are sent before the run; had they counted, nothing would
  // still be wanted. Only left is clicked afterwards, so the run cannot have passed when the
  // unplug comes.
  EXPECT_EXIT(
      {
        if (!Start()) std::exit(1);
        for (unsigned short code : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}) Click(code);
        machine.Write("event7", {StandInMachine::Record(EV_REL, REL_X, 4), StandInMachine::Record(EV_REL, REL_Y, -2)});
        std::future<std::string> run = Run();
        Await("OperationCaption=\"still wanted:");
        Click(BTN_LEFT);
        Await("left done");
        machine.Unplug("event7");
        const std::string reply = Reply(run);
        Expect(Attribute(reply, "currentState") == "failed", "not failed: " + reply);
        Expect(reply.find("key=\"mouse button or movement not detected\"") != std::string::npos, "key: " + reply);
        Expect(reply.find("the device was unplugged (/dev/input/event7)") != std::string::npos, "detail: " + reply);
        std::exit(Verdict());
      },
      ::testing::ExitedWithCode(0), "");
}

// The clock starts before the cancel is sent, so the one second covers both the cancel call and
// the end of the run. Waiting for the caption first makes sure the cancel meets a run that is
// already asking for input.
TEST_F(ButtonRun, ACancelEndsItCanceledAtOnce) {
  EXPECT_EXIT(
      {
        if (!Start()) std::exit(1);
        std::future<std::string> run = Run();
        Await("OperationCaption=\"still wanted:");
        const auto sent = std::chrono::steady_clock::now();
        fe.Execute("<cancelTest device=\"mouse0\" test=\"buttonTest\"/>");
        const std::string reply = Reply(run);
        Expect(Attribute(reply, "currentState") == "canceled", "not canceled: " + reply);
        Expect(std::chrono::steady_clock::now() - sent < 1s, "the cancel took a second or more");
        std::exit(Verdict());
      },
      ::testing::ExitedWithCode(0), "");
}

// A device that cannot be watched fails the run before the prompt, saying why.
TEST_F(ButtonRun, ADeviceThatCannotBeWatchedFailsBeforeThePrompt) {
  // The name selects the setup below and labels the trace; the detail must appear word for word in
  // the reply.
  struct Case {
    const char* name;
    const char* detail;
  } cases[] = {
      {"renumbered", "the device under test is no longer at /dev/input/event7: identify the devices again"},
      {"missing", "cannot read the device's events (/dev/input/event7: No such file or directory)"},
      {"not root", "cannot read the device's events (/dev/input/event7: Permission denied)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A child for each case keeps the changed user id out of the next one. The run is executed
    // directly, without a future, since it should end before it needs any input.
    EXPECT_EXIT(
        {
          if (!Start()) std::exit(1);
          const std::string name = c.name;
          if (name == "renumbered") {
            const std::string relisted = machine.Relist(renumbered);
            if (!relisted.empty()) Problem(relisted);
          } else if (name == "missing") {
            // Only the device node goes, so opening it reports "No such file or directory".
            unlink("/dev/input/event7");
          } else if (seteuid(65534) != 0) {
            // Reached only when switching the user failed. On success the run meets "Permission
            // denied", although Start() still ran with the original rights; just the effective id
            // changes, which is why seteuid(0) can restore it.
            Problem("seteuid");
          }
          const std::string reply = fe.Execute(runButtonTest);
          Expect(Attribute(reply, "currentState") == "failed", "not failed: " + reply);
          Expect(reply.find("key=\"Mouse test not set up\"") != std::string::npos, "key: " + reply);
          Expect(reply.find(c.detail) != std::string::npos, "detail: " + reply);
          Expect(!Received("<diagPrompt"), "prompted");
          if (seteuid(0) != 0) Problem("seteuid back");
          std::exit(Verdict());
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
