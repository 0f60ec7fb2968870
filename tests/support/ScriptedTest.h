#pragma once
// A test-only Test whose body is a function; it counts parameter set-ups and reports its end.
#include <functional>
#include <string>

#include "test/Test.h"

class ScriptedTest : public Test {
 public:
  ScriptedTest() = default;
  ScriptedTest(const std::string& name, Device* device, const std::string& testCaption = "");
  // A copy runs the same body but reports to nobody.
  ScriptedTest(const ScriptedTest& other) : Test(other), body(other.body), outputText(other.outputText) {}
  ~ScriptedTest() override;

  void CopyFromPointer(const Persistent* other) override;
  const char* GetRealClassName() const override { return "ScriptedTest"; }
  Persistent* CreateCopy() const override { return new ScriptedTest(*this); }
  void SetParameters() override { ++setParametersCalls; }
  bool DoRun(const XmlObject& command) override {
    output << outputText;
    return body ? body(command) : true;
  }

  using Test::interactive;

  std::function<bool(const XmlObject&)> body;
  std::string outputText;  // written to the run's output before the body runs
  int setParametersCalls = 0;
  bool* destroyed = nullptr;
};
