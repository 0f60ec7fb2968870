#pragma once
#include <atomic>
#include <optional>
#include <set>
#include <string>

#include "component/DeviceSetGate.h"
#include "persist/Persistent.h"

class Device;
class XmlObject;
class iptstream;

// Orders pointers by the objects they point to.
template <class T>
struct deref_compare {
  bool operator()(const T* a, const T* b) const { return *a < *b; }
};

using EventCallback = char* (*)(const char*);
using DeviceSet = std::set<Device*, deref_compare<Device>>;

// The one component object of a loaded library: owns the discovered devices, knows the
// front end's callback and answers its commands.
class TestComponent : public Persistent {
 public:
  TestComponent() = default;
  TestComponent(const TestComponent& other);
  TestComponent& operator=(const TestComponent&) = delete;
  ~TestComponent() override;

  void ReadAndWrite(ptstream& stream, direction d, unsigned int version) override;

  virtual void Initialize() {}
  virtual void Uninitialize() {}
  virtual std::string ExecuteXMLCommand(const std::string& command);
  virtual std::string RunTest(XmlObject& command);
  virtual std::string CancelTest(const XmlObject& command);
  virtual std::string RunDiagnosis(XmlObject& command);
  virtual void DeviceAction(XmlObject& command);
  virtual void DiagRunBegin(const XmlObject&) {}
  virtual void DiagRunEnd(const XmlObject&) {}
  virtual std::string Catalog() = 0;
  virtual std::string ID() = 0;
  // The identification command; the command element is for a component that reads it.
  virtual std::string Identify(const XmlObject&) { return ID(); }
  // A command of the concrete component beside the ones above: its reply when `command` is
  // one, nullopt for an invalid command.
  virtual std::optional<std::string> OwnCommand(const XmlObject&) { return std::nullopt; }
  virtual void QueryAll(XmlObject& element, DeviceSet& devices);

  Device* FindDevice(const std::string& name) const;
  void PurgeDevices();
  DeviceSet::const_iterator BeginDevices() const { return devices.begin(); }
  DeviceSet::const_iterator EndDevices() const { return devices.end(); }
  DeviceSet& GetDevices() { return devices; }

  void SetCallback(EventCallback cb) { callback = cb; }
  void SetComponentName(const std::string& name) { componentName = name; }
  std::string GetComponentName() const { return componentName; }
  bool CatalogInProcess() const { return gate.CatalogueInProcess(); }
  // Keeps identifications apart from the commands and saves that use the devices.
  DeviceSetGate& Gate() { return gate; }

  // Sends one XML text to the front end; its answer, "" for a null answer.
  std::string SendEventNotification(const std::string& text);
  void WriteEventLog(const std::string& caption, const std::string& description);
  // Where components write files, without a trailing "/"; fixed on first use.
  static std::string GetDiagsWriteDirectory();
  static std::string diagsWriteDirectory;

 protected:
  DeviceSet devices;
  std::atomic<EventCallback> callback{nullptr};  // set by any thread while events are sent
  std::string componentName;

 private:
  DeviceSetGate gate;
};

// The one loaded component; null while none is loaded. Read and written by any thread.
extern std::atomic<TestComponent*> pTestComponent;

iptstream& operator>>(iptstream& stream, TestComponent*& component);
