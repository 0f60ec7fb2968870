/*
 * Implements the doubles' copying, the record of callback traffic and the swap of the global
 * component pointer. LoadedFakeComponent installs Callback on a fresh component, and tests read
 * the recorded texts back through Texts or Elements. The record is static, so it is shared by all
 * components and stays until the next Reset.
 */
#include "support/Doubles.h"

#include <new>

#include "component/EntryPoints.h"
#include "framework/StringUtil.h"
#include "persist/ClassRegistry.h"

void FakeComponent::CopyFromPointer(const Persistent* other) {
  auto* source = dynamic_cast<const FakeComponent*>(other);
  // A null or a source of another class leaves this object unchanged.
  if (source == nullptr || source == this) return;
  this->~FakeComponent();
  new (this) FakeComponent(*source);
}

void FakeDevice::CopyFromPointer(const Persistent* other) {
  auto* source = dynamic_cast<const FakeDevice*>(other);
  if (source == nullptr || source == this) return;
  this->~FakeDevice();
  new (this) FakeDevice(*source);
}

TestComponent* CreateTestComponent(const std::string&) { return new FakeComponent; }

static ClassRegistrar<FakeComponent> FakeComponentClassRegistrar;
static ClassRegistrar<FakeDevice> FakeDeviceClassRegistrar;

std::mutex RecordingCallback::mutex;
std::vector<std::string> RecordingCallback::texts;
std::string RecordingCallback::answer;

void RecordingCallback::Install(TestComponent& component) { component.SetCallback(&RecordingCallback::Callback); }

void RecordingCallback::Reset(const std::string& newAnswer) {
  std::lock_guard<std::mutex> lock(mutex);
  texts.clear();
  answer = newAnswer;
}

std::vector<std::string> RecordingCallback::Texts() {
  std::lock_guard<std::mutex> lock(mutex);
  return texts;
}

std::vector<XmlObject> RecordingCallback::Elements(const std::string& tag) {
  std::vector<XmlObject> found;
  // Texts returns a copy and has released the mutex by now, so parsing runs without the lock.
  for (const std::string& text : Texts()) {
    XmlObject element(text);
    if (element.GetTag() == tag) found.push_back(element);
  }
  return found;
}

char* RecordingCallback::Callback(const char* text) {
  std::lock_guard<std::mutex> lock(mutex);
  texts.emplace_back(text);
  // An empty answer means a null reply; otherwise the caller gets a duplicate, which a later Reset
  // does not change.
  return answer.empty() ? nullptr : stringdup(answer);
}

LoadedFakeComponent::LoadedFakeComponent() : component(new FakeComponent), previous(pTestComponent) {
  pTestComponent = component;
  RecordingCallback::Reset();
  RecordingCallback::Install(*component);
}

LoadedFakeComponent::~LoadedFakeComponent() {
  // The old pointer goes back first, so pTestComponent does not refer to the deleted component.
  pTestComponent = previous;
  delete component;
}
