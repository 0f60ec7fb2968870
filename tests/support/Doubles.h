#pragma once
// Small test-only component, device and callback used by the core suites.
#include <mutex>
#include <string>
#include <vector>

#include "component/TestComponent.h"
#include "device/Device.h"
#include "framework/XmlObject.h"

class FakeComponent : public TestComponent {
 public:
  FakeComponent() = default;
  FakeComponent(const FakeComponent& other) = default;
  void CopyFromPointer(const Persistent* other) override;
  const char* GetRealClassName() const override { return "FakeComponent"; }
  Persistent* CreateCopy() const override { return new FakeComponent(*this); }
  std::string Catalog() override { return catalogReply; }
  std::string ID() override { return idReply; }

  std::string catalogReply = "<catResult/>";
  std::string idReply = "<idResult/>";
};

class FakeDevice : public Device {
 public:
  FakeDevice() = default;
  explicit FakeDevice(const std::string& name, bool unique = true) : Device(name, unique) {}
  FakeDevice(const FakeDevice& other) = default;
  void CopyFromPointer(const Persistent* other) override;
  const char* GetRealClassName() const override { return "FakeDevice"; }
  Persistent* CreateCopy() const override { return new FakeDevice(*this); }
  void DoID(XmlObject&, bool) override {}
};

// Records every text the component sends and answers with a fixed text (null when empty).
class RecordingCallback {
 public:
  static void Install(TestComponent& component);
  static void Reset(const std::string& answer = "");
  static std::vector<std::string> Texts();
  // The texts whose root tag is `tag`, parsed.
  static std::vector<XmlObject> Elements(const std::string& tag);
  static char* Callback(const char* text);

 private:
  static std::mutex mutex;
  static std::vector<std::string> texts;
  static std::string answer;
};

// Loads a FakeComponent as pTestComponent for one test and removes it afterwards.
class LoadedFakeComponent {
 public:
  LoadedFakeComponent();
  ~LoadedFakeComponent();
  FakeComponent& operator*() { return *component; }
  FakeComponent* operator->() { return component; }

 private:
  FakeComponent* component;
  TestComponent* previous;
};
