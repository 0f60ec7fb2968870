#include "prompt/ConcurrentPrompt.h"

#include <cxxabi.h>

#include "component/ComponentScope.h"
#include "component/TestComponent.h"
#include "test/Test.h"

ConcurrentPrompt::ConcurrentPrompt(Test* test, const std::string& text, const std::vector<std::string>& items,
                                   const std::string& type, const std::string& width, const std::string& height)
    : test(test),
      component(ComponentScope::Current()),
      keeper(ComponentScope::CurrentKeeper()),
      text(text), items(items), type(type), width(width), height(height) {}

bool ConcurrentPrompt::Ask() {
  // The asking command still holds its component: a hold taken later, on the new thread,
  // could come after the last other holder let go.
  held = keeper.lock();
  if (component != nullptr)
    pass = std::make_unique<DeviceSetGate::Pass>(component->Gate(), DeviceSetGate::Use::devices, "prompt");
  if (start()) return true;
  pass.reset();
  held.reset();
  finished = true;
  return false;
}

void ConcurrentPrompt::run() {
  ComponentScope scope(component, std::move(held), true);
  // Let go before the scope lets the component go.
  const std::unique_ptr<DeviceSetGate::Pass> inUse = std::move(pass);
  try {
    result.store(test->PromptUser(text, items, type, width, height));
  } catch (abi::__forced_unwind&) {
    throw;  // a cancelled thread must finish unwinding
  } catch (...) {
    // A prompt that could not be sent has no answer: the result stays -1 and the thread
    // still finishes, so a test waiting for it does not wait forever.
  }
}

// The thread calls into the test and uses this object, so a test destroyed while its prompt
// is still open waits here for the answer.
ConcurrentPrompt::~ConcurrentPrompt() { join(); }
