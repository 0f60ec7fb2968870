#pragma once
// A test-only Test that prompts from its body, with its prompt settings open to the cases.
#include <functional>
#include <new>
#include <string>

#include "test/Test.h"

class PromptingTest : public Test {
 public:
  PromptingTest(const std::string& name, Device* device) : Test(name, device) { interactive = true; }
  PromptingTest(const PromptingTest& other) = default;

  void CopyFromPointer(const Persistent* other) override {
    auto* source = dynamic_cast<const PromptingTest*>(other);
    // A self-copy must stop here, since the source would be destroyed before it is read.
    if (source == nullptr || source == this) return;
    this->~PromptingTest();
    new (this) PromptingTest(*source);
  }
  const char* GetRealClassName() const override { return "PromptingTest"; }
  Persistent* CreateCopy() const override { return new PromptingTest(*this); }
  // Returns true when no body is set, since calling an empty std::function throws.
  bool DoRun(const XmlObject& command) override { return body ? body(*this, command) : true; }

  using Test::blankPromptTitle;
  using Test::caption;
  using Test::concurrentPrompts;
  using Test::SetRunState;
  using Test::interactive;
  using Test::superLedTest;

  std::function<bool(PromptingTest&, const XmlObject&)> body;
};
