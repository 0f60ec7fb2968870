#pragma once
#include <memory>

class TestComponent;

// Marks the calling thread as working inside one component while the scope lives. The
// component's devices, tests and prompts reach it through Current(), so a command still
// inside a component that was unloaded or replaced meanwhile keeps talking to its own.
class ComponentScope {
 public:
  // `keeper` holds the component for the scope's life; it may be empty when the caller
  // keeps it alive otherwise. `promptThread` marks a concurrent prompt's own thread.
  ComponentScope(TestComponent* component, std::shared_ptr<TestComponent> keeper, bool promptThread = false);
  ~ComponentScope();
  ComponentScope(const ComponentScope&) = delete;
  ComponentScope& operator=(const ComponentScope&) = delete;

  // The component of the innermost scope of this thread; the loaded one outside every scope.
  static TestComponent* Current();
  // The holder of that component, empty outside every scope or when none was given.
  static std::weak_ptr<TestComponent> CurrentKeeper();
  // True on a concurrent prompt's thread: a component may not be destroyed there, since its
  // destruction waits for that very thread.
  static bool OnPromptThread();

 private:
  TestComponent* component;
  std::shared_ptr<TestComponent> keeper;
  bool promptThread;
  ComponentScope* outer;
};
