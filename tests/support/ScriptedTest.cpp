/*
 * Sets the caption, signals destruction through the optional flag and rebuilds the object in place
 * when copying.
 */
#include "support/ScriptedTest.h"

#include <new>

#include "persist/ClassRegistry.h"

static ClassRegistrar<ScriptedTest> ScriptedTestClassRegistrar;

ScriptedTest::ScriptedTest(const std::string& name, Device* device, const std::string& testCaption)
    : Test(name, device) {
  caption = testCaption;
}

ScriptedTest::~ScriptedTest() {
  if (destroyed != nullptr) *destroyed = true;
}

void ScriptedTest::CopyFromPointer(const Persistent* other) {
  auto* source = dynamic_cast<const ScriptedTest*>(other);
  if (source == nullptr || source == this) return;
  // If destroyed is set, this call raises that flag too; the rebuilt object then has a null
  // destroyed and a setParametersCalls of 0.
  this->~ScriptedTest();
  new (this) ScriptedTest(*source);
}
