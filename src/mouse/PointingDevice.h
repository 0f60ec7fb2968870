#pragma once
#include <string>

#include "mouse/MouseDevice.h"

// A mouse device for one real pointing device of the kernel's list (the identification by
// devices): a mouse device that also keeps and shows the kernel's name of the device.
class PointingDevice : public MouseDevice {
 public:
  PointingDevice() = default;
  explicit PointingDevice(const std::string& name) : MouseDevice(name) {}
  PointingDevice(const PointingDevice& other) = default;
  ~PointingDevice() override = default;

  void ReadAndWrite(ptstream& stream, direction d, unsigned int version) override;
  void CopyFromPointer(const Persistent* other) override;
  const char* GetRealClassName() const override { return "PointingDevice"; }
  Persistent* CreateCopy() const override { return new PointingDevice(*this); }
  void DoID(XmlObject& element, bool catalogue) override;

  void SetKernelName(const std::string& value) { kernelName = value; }
  const std::string& KernelName() const { return kernelName; }
  // The event node of the device's strongest interface ("/dev/input/event7"), or "".
  const std::string& DeviceFile() const { return deviceFile; }

 private:
  std::string kernelName;
};
