#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "e2e/FrontEnd.h"
#include "support/StandInMachine.h"

namespace {

using namespace std::chrono_literals;

// A laptop: the USB mouse under test at event7 (left, right, middle, relative movement), its
// touchpad at event9.
const char* const laptop = ZANDREL_FIXTURES "/laptop-receiver-touchpad.txt";
const char* const runButtonTest =
    "<runTest device=\"mouse0\" test=\"buttonTest\" component=\"libzandrel.so\" retries=\"0\"/>";

std::string Attribute(const std::string& xml, const std::string& name) {
  const std::string start = " " + name + "=\"";
  const std::size_t at = xml.find(start);
  if (at == std::string::npos) return "";
  const std::size_t from = at + start.size();
  return xml.substr(from, xml.find('"', from) - from);
}

// Each case runs in a process of its own (a death test's child), in a namespace where the
// laptop's devices are stood in for; what went wrong is printed and makes it exit 1.
class ButtonRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: it mounts over /dev and /proc/bus/input/devices";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }

  // Enters the stand-in machine without a display and identifies its devices.
  bool Start() {
    const std::string entered = machine.Enter(laptop, {"event7", "event9"});
    if (!entered.empty()) return Problem("stand-in machine: " + entered);
    unsetenv("DISPLAY");
    if (!fe.Loaded()) return Problem(fe.LoadError());
    fe.Initialize("<init component=\"libzandrel.so\"/>");
    fe.RegisterCallback();
    fe.Execute("<id discovery=\"devices\"/>");
    fe.ClearReceived();
    return true;
  }
  // The run on a second thread, as a front end's blocks.
  std::future<std::string> Run() {
    return std::async(std::launch::async, [this] { return fe.Execute(runButtonTest); });
  }
  // Waits for a received text holding `part`.
  bool Await(const std::string& part, std::chrono::milliseconds limit = 10s) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      for (const std::string& text : fe.Received())
        if (text.find(part) != std::string::npos) return true;
      std::this_thread::sleep_for(5ms);
    }
    return Problem("never received " + part);
  }
  bool Received(const std::string& part) {
    for (const std::string& text : fe.Received())
      if (text.find(part) != std::string::npos) return true;
    return false;
  }
  std::string Reply(std::future<std::string>& run) {
    if (run.wait_for(10s) != std::future_status::ready) {
      Problem("the run did not end");
      std::_Exit(1);
    }
    return run.get();
  }
  bool Expect(bool holds, const std::string& what) { return holds || Problem(what); }
  bool Problem(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    problems = true;
    return false;
  }
  int Verdict() {
    fe.Uninitialize(nullptr);
    return problems ? 1 : 0;
  }
  void Click(unsigned short code) {
    machine.Press("event7", code);
    machine.Release("event7", code);
  }

  FrontEnd& fe = FrontEnd::Get();
  StandInMachine machine;
  bool problems = false;
};

TEST_F(ButtonRun, PassesOnTheDevicesOwnButtonsAndMovementWithoutADisplay) {
  EXPECT_EXIT(
      {
        if (!Start()) std::exit(1);
        std::future<std::string> run = Run();
        Await("OperationCaption=\"still wanted: left, right, middle, movement\"");
        Expect(Received("Press OK, then press and release every button of 'Logitech USB Receiver Mouse' and move it."),
               "the prompt names the device");
        // The touchpad's buttons do not count.
        machine.Write("event9", {StandInMachine::Record(EV_KEY, BTN_RIGHT, 1), StandInMachine::Record(EV_KEY, BTN_RIGHT, 0)});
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
    EXPECT_EXIT(
        {
          if (!Start()) std::exit(1);
          const std::string name = c.name;
          if (name == "renumbered") {
            // After a reboot the touchpad has the mouse's node.
            const std::string list = ::testing::TempDir() + "renumbered-" + std::to_string(getpid());
            std::FILE* out = std::fopen(list.c_str(), "w");
            std::fputs("I: Bus=0018 Vendor=06cb Product=7e7e Version=0100\nN: Name=\"SynPS/2 Synaptics TouchPad\"\n"
                       "P: Phys=isa0060/serio1/input0\nS: Sysfs=/devices/platform/i8042/serio1/input/input9\n"
                       "H: Handlers=mouse0 event7\nB: PROP=5\nB: EV=b\nB: KEY=e520 10000 0 0 0 0\n"
                       "B: ABS=660800011000003\n",
                       out);
            std::fclose(out);
            const std::string relisted = machine.Relist(list);
            if (!relisted.empty()) Problem(relisted);
          } else if (name == "missing") {
            unlink("/dev/input/event7");
          } else if (seteuid(65534) != 0) {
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
