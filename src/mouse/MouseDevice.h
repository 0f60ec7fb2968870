#pragma once
#include <string>

#include "device/Device.h"

// One discovered kind of mouse (USB or PS/2), or the catalogue's template.
class MouseDevice : public Device {
 public:
  MouseDevice() = default;
  explicit MouseDevice(const std::string& name) : Device(name, true) {}
  MouseDevice(const MouseDevice& other) = default;
  ~MouseDevice() override = default;

  void ReadAndWrite(ptstream& stream, direction d, unsigned int version) override;
  void CopyFromPointer(const Persistent* other) override;
  const char* GetRealClassName() const override { return "MouseDevice"; }
  Persistent* CreateCopy() const override { return new MouseDevice(*this); }
  std::string GetClassName() const override;
  void DoID(XmlObject& element, bool catalogue) override;

  void SetIRQ(const std::string& value) { irq = value; }
  void SetDevice(const std::string& value) { deviceFile = value; }
  void SetFullName(const std::string& value) { fullName = value; }

 protected:
  // The two halves of the device element: category, caption, description and the shown
  // fields; then a fresh pointer test and its description.
  void AddMouseProperties(XmlObject& element) const;
  void AddPointerTest(XmlObject& element);

  std::string irq;
  std::string emulate3Buttons;
  std::string deviceFile;
  std::string fullName;
  std::string extraText;
  std::string protocol;
  int extraNumber = 0;
  std::string baudRate;
  std::string sampleRate;
  std::string resolution;
  std::string emulate3Timeout;
};
