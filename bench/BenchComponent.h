#pragma once
// A mouse component loaded for a benchmark, with a callback that swallows every event.
#include <string>

#include "component/TestComponent.h"
#include "mouse/MouseTestComponent.h"

class BenchComponent {
 public:
  BenchComponent() {
    pTestComponent = &component;
    component.SetCallback([](const char*) -> char* { return nullptr; });
  }
  ~BenchComponent() { pTestComponent = nullptr; }
  MouseTestComponent& operator*() { return component; }
  MouseTestComponent* operator->() { return &component; }

 private:
  MouseTestComponent component;
};

inline std::string Fixture(const char* name) { return std::string(ZANDREL_FIXTURES) + "/" + name; }
