#pragma once
// Loads a MouseTestComponent as the library's component with a callback that records
// every text and answers prompts with the first option.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "component/TestComponent.h"
#include "framework/StringUtil.h"
#include "framework/XmlObject.h"
#include "mouse/MouseTestComponent.h"
#include "persist/Streams.h"

// A fixture file's name as a test name: up to its first dot, other characters than letters and
// digits as underscores.
inline std::string FixtureTestName(std::string file) {
  file = file.substr(0, file.find('.'));
  for (char& ch : file)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return file;
}

class MouseComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(mutex());
      texts().clear();
    }
    component = new MouseTestComponent;
    pTestComponent = component;
    component->SetComponentName("libzandrel.so");
    component->SetCallback(&Record);
  }
  void TearDown() override {
    pTestComponent = nullptr;
    delete component;
  }

  static std::string Fixture(const std::string& name) { return std::string(ZANDREL_FIXTURES) + "/" + name; }

  // Every recorded text whose root tag is `tag`, parsed.
  static std::vector<XmlObject> Sent(const std::string& tag) {
    std::lock_guard<std::mutex> lock(mutex());
    std::vector<XmlObject> found;
    for (const std::string& text : texts()) {
      XmlObject element(text);
      if (element.GetTag() == tag) found.push_back(element);
    }
    return found;
  }

  // The component as a save to a file named after `stem` and a restore from it give it back;
  // null when the save fails or the restore gives nothing.
  std::unique_ptr<TestComponent> SavedAndRestored(const std::string& stem) const {
    const std::string path = std::string(::testing::TempDir()) + stem + std::to_string(getpid());
    {
      optstream out(path.c_str());
      out << static_cast<const Persistent*>(component);
      if (!out.close()) {
        ADD_FAILURE() << "cannot save to " << path;
        std::remove(path.c_str());
        return nullptr;
      }
    }
    TestComponent* restored = nullptr;
    {
      iptstream in(path.c_str());
      in >> restored;
    }
    std::remove(path.c_str());
    return std::unique_ptr<TestComponent>(restored);
  }

  MouseTestComponent* component = nullptr;

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& texts() {
    static std::vector<std::string> t;
    return t;
  }
  static char* Record(const char* text) {
    std::lock_guard<std::mutex> lock(mutex());
    texts().emplace_back(text);
    return stringdup("<answer value=\"0\"/>");
  }
};
