#include "component/ComponentScope.h"

#include "component/TestComponent.h"

namespace {
thread_local ComponentScope* innermost = nullptr;
}  // namespace

ComponentScope::ComponentScope(TestComponent* component, std::shared_ptr<TestComponent> keeper, bool promptThread)
    : component(component), keeper(std::move(keeper)), promptThread(promptThread), outer(innermost) {
  innermost = this;
}

ComponentScope::~ComponentScope() {
  // Released while this scope still marks the thread, so that a prompt thread's release of
  // the last holder is seen as one.
  keeper.reset();
  innermost = outer;
}

TestComponent* ComponentScope::Current() { return innermost != nullptr ? innermost->component : pTestComponent.load(); }

std::weak_ptr<TestComponent> ComponentScope::CurrentKeeper() {
  return innermost != nullptr ? std::weak_ptr<TestComponent>(innermost->keeper) : std::weak_ptr<TestComponent>();
}

bool ComponentScope::OnPromptThread() {
  for (const ComponentScope* scope = innermost; scope != nullptr; scope = scope->outer)
    if (scope->promptThread) return true;
  return false;
}
