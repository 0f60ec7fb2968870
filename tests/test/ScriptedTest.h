/*
 * Turns the virtual calls of a run into optional std::function hooks and counts how often setup,
 * body and cleanup are reached. A case sets the hooks and fields, starts the run and then compares
 * the counters.
 */
#pragma once
// A test-only Test whose body, setup and locking are set by each case.
#include <functional>
#include <new>
#include <string>

#include "test/Test.h"

class ScriptedTest : public Test {
 public:
  ScriptedTest() = default;
  ScriptedTest(const std::string& name, Device* device) : Test(name, device) {}
  ScriptedTest(const ScriptedTest& other) = default;

  // Replaces the object in place by destroying it and copy-constructing from the source. The self
  // check must come first, or the copy would read an object already destroyed. A source of another
  // class leaves this one unchanged.
  void CopyFromPointer(const Persistent* other) override {
    auto* source = dynamic_cast<const ScriptedTest*>(other);
    if (source == nullptr || source == this) return;
    this->~ScriptedTest();
    new (this) ScriptedTest(*source);
  }
  const char* GetRealClassName() const override { return "ScriptedTest"; }
  Persistent* CreateCopy() const override { return new ScriptedTest(*this); }
  bool LocksDevice() override { return locks; }
  void DoSetup(const XmlObject&) override {
    ++setups;
    if (setup) setup();
  }
  void DoCleanup(const XmlObject&) override { ++cleanups; }
  bool DoRun(const XmlObject& command) override {
    // Counted before the hook, so a body that throws is still counted and one that reads runs sees
    // its own number, 1 for the first try. An empty hook passes.
    ++runs;
    return body ? body(*this, command) : true;
  }

  // The fields a derived test sets, opened to the cases, and the run's state put whole.
  using Test::SetRunState;
  using Test::blankPromptTitle;
  using Test::caption;
  using Test::complete;
  using Test::concurrentPrompts;
  using Test::description;
  using Test::destructive;
  using Test::disableUITime;
  using Test::errorObject;
  using Test::fieldtest;
  using Test::interactive;
  using Test::localOnly;
  using Test::output;
  using Test::parameters;
  using Test::prompt;
  using Test::quick;
  using Test::requiresEquipment;
  using Test::requiresMedia;
  using Test::requiresWindow;
  using Test::romTest;
  using Test::runMeNow;
  using Test::singleThread;
  using Test::superLedTest;
  using Test::unavailable;

  std::function<bool(ScriptedTest&, const XmlObject&)> body;
  std::function<void()> setup;
  bool locks = false;
  int runs = 0;
  int setups = 0;
  int cleanups = 0;
};
