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
//
// Its lifetime, whole. Nothing owns a component outright: it has holders, and the last one to
// let go destroys it.
// - The loaded slot (EntryPoints.cpp) holds the loaded component from Initialize until
//   Uninitialize, or the next Initialize, empties the slot. Emptying it only lets go: an
//   unload during a command saves and unloads at once, and the command goes on.
// - Every entry-point call holds the component it entered until it has its reply complete
//   (a ComponentScope, which also lets the devices, tests and prompts inside reach it through
//   ComponentScope::Current()); Uninitialize holds the one it unloads while saving it.
// - A concurrent prompt holds the component of the command that asked it, from Ask (taken on
//   the asking thread, while the command still holds it) until its thread ends. That thread
//   may not destroy it: destroying a component destroys its devices and their tests, and a
//   test waits for its prompts' threads, that one included. A component whose last holder was
//   a prompt's thread waits in a list that the next ExecuteXMLCommand, Initialize or
//   Uninitialize destroys, or the library's unloading.
// - The gate (Gate()) keeps the devices, not the component: an identification, which frees
//   and replaces them, is refused while a run, cancel, diagnosis, device action, catalogue or
//   open concurrent prompt uses them, and refuses those in turn; a save waits for an
//   identification on another thread to end.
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
