#pragma once
#include <string>

#include "test/Test.h"

class PointingDevice;

// The second test of a pointing device found by the identification by devices: a start
// prompt, then the device's own event nodes are read until every button it has was pressed
// and released and it moved along both axes. No window: it needs no display.
class ButtonTest : public Test {
 public:
  ButtonTest() = default;
  explicit ButtonTest(PointingDevice* device);
  ButtonTest(const ButtonTest& other) = default;
  ~ButtonTest() override = default;

  void ReadAndWrite(ptstream& stream, direction d, unsigned int version) override;
  void CopyFromPointer(const Persistent* other) override;
  const char* GetRealClassName() const override { return "ButtonTest"; }
  Persistent* CreateCopy() const override { return new ButtonTest(*this); }
  bool LocksDevice() override { return true; }
  // Offered without retries by default, as the pointer test is.
  int OfferedRetries() const override { return 0; }
  bool DoRun(const XmlObject& command) override;

  // How long the device has once the prompt is answered.
  static constexpr int timeLimitSeconds = 120;
};
