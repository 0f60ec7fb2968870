#pragma once
// A run of the built library on a laptop whose input devices are stood in for (the USB mouse
// at event7, the touchpad at event9: StandInMachine), identified by devices. Each case runs in
// a process of its own (a death test's child): what went wrong is printed, and the case's
// Verdict makes the child exit 1.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "e2e/FrontEnd.h"
#include "support/StandInMachine.h"

class StandInRun : public ::testing::Test {
 protected:
  static constexpr const char* laptop = ZANDREL_FIXTURES "/laptop-receiver-touchpad.txt";
  // The same laptop after a reboot: the touchpad has the mouse's node.
  static constexpr const char* renumbered = ZANDREL_FIXTURES "/laptop-renumbered.txt";

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: it mounts over /dev and /proc/bus/input/devices";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }

  // Enters the stand-in machine and identifies its devices.
  bool Start() {
    const std::string entered = machine.Enter(laptop, {"event7", "event9"});
    if (!entered.empty()) return Problem("stand-in machine: " + entered);
    if (!fe.Loaded()) return Problem(fe.LoadError());
    fe.Initialize("<init component=\"libzandrel.so\"/>");
    fe.RegisterCallback();
    fe.Execute("<id discovery=\"devices\"/>");
    fe.ClearReceived();
    return true;
  }
  // The command on a second thread, as a front end's run blocks.
  std::future<std::string> Run(const std::string& command) {
    return std::async(std::launch::async, [this, command] { return fe.Execute(command); });
  }
  bool Received(const std::string& part) {
    for (const std::string& text : fe.Received())
      if (text.find(part) != std::string::npos) return true;
    return false;
  }
  // Waits for a received text holding `part`.
  bool Await(const std::string& part) {
    using namespace std::chrono_literals;
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      if (Received(part)) return true;
      std::this_thread::sleep_for(5ms);
    }
    return Problem("never received " + part);
  }
  // The reply once the run has ended; a run that does not end ends the child.
  std::string Reply(std::future<std::string>& run, std::chrono::seconds limit) {
    if (run.wait_for(limit) != std::future_status::ready) {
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

  static std::string Attribute(const std::string& xml, const std::string& name) {
    const std::string start = " " + name + "=\"";
    const std::size_t at = xml.find(start);
    if (at == std::string::npos) return "";
    const std::size_t from = at + start.size();
    return xml.substr(from, xml.find('"', from) - from);
  }

  FrontEnd& fe = FrontEnd::Get();
  StandInMachine machine;
  bool problems = false;
};
