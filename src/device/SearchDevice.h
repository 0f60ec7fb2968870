/*
 * Makes Device concrete with empty overrides, so that a name alone can be compared with real
 * devices.
 */
#pragma once
#include "device/Device.h"

// The bare-named probe a component looks devices up with.
class SearchDevice : public Device {
 public:
  SearchDevice() = default;
  // Passing false keeps trailing digits, so "Disk7" is looked up as "Disk7".
  explicit SearchDevice(const std::string& name) : Device(name, false) {}
  SearchDevice(const SearchDevice& other) = default;

  void ReadAndWrite(ptstream&, direction, unsigned int) override {}
  void CopyFromPointer(const Persistent* other) override;
  const char* GetRealClassName() const override { return "SearchDevice"; }
  Persistent* CreateCopy() const override { return new SearchDevice(*this); }
  void DoID(XmlObject&, bool) override {}
};
