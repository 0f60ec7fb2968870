#pragma once
// Loads a MouseTestComponent as the library's component with a callback that records
// every text and answers prompts with the first option.
#include <gtest/gtest.h>

#include <cctype>
#include <mutex>
#include <string>
#include <vector>

#include "component/TestComponent.h"
#include "framework/StringUtil.h"
#include "framework/XmlObject.h"
#include "mouse/MouseTestComponent.h"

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
