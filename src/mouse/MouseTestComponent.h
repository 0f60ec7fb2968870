#pragma once
#include <optional>
#include <string>

#include "component/TestComponent.h"
#include "mouse/Mouseid.h"

// The component of this library: one template mouse in the catalogue, the machine's mice
// in the identification.
class MouseTestComponent : public TestComponent {
 public:
  MouseTestComponent() = default;
  explicit MouseTestComponent(const std::string&) {}
  MouseTestComponent(const MouseTestComponent& other) = default;
  ~MouseTestComponent() override = default;

  void ReadAndWrite(ptstream& stream, direction d, unsigned int version) override;
  void CopyFromPointer(const Persistent* other) override;
  const char* GetRealClassName() const override { return "MouseTestComponent"; }
  Persistent* CreateCopy() const override { return new MouseTestComponent(*this); }

  void Initialize() override;
  std::string Catalog() override;
  std::string ID() override;
  // The identification, by default as ID(); with discovery="devices" one mouse device per
  // real pointing device.
  std::string Identify(const XmlObject& command) override;
  // <inputDevices/>: every device of the kernel's list, classified.
  std::optional<std::string> OwnCommand(const XmlObject& command) override;

  // ID over any kernel input-device list: discovery reads `devicesList`.
  std::string IdentifyFrom(const char* devicesList);
  std::string IdentifyByDevicesFrom(const char* devicesList);
  std::string InputDevicesFrom(const char* devicesList);
  // The list the commands read instead of the kernel's (tests and fuzzing).
  void SetDevicesList(const std::string& path) { devicesList = path; }
  const std::string& DevicesList() const { return devicesList; }
  // The text of that list, of the component a run is in (the kernel's list outside one).
  static std::string ReadDevicesListOfCurrent();

 private:
  std::string devicesList = kernelInputDevices;
};
