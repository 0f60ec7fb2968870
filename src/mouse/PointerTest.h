#pragma once
#include <optional>
#include <string>

#include "mouse/PointerWindowProcess.h"
#include "test/Test.h"

class MouseDevice;

// The mouse's one test: a start prompt, then the full-screen window.
class PointerTest : public Test {
 public:
  PointerTest() = default;
  explicit PointerTest(MouseDevice* device);
  // A copy holds no window.
  PointerTest(const PointerTest& other) : Test(other) {}
  ~PointerTest() override = default;

  void ReadAndWrite(ptstream& stream, direction d, unsigned int version) override;
  void CopyFromPointer(const Persistent* other) override;
  const char* GetRealClassName() const override { return "PointerTest"; }
  Persistent* CreateCopy() const override { return new PointerTest(*this); }
  bool LocksDevice() override { return true; }
  // Also takes the process's one pointer test window: there is one screen.
  bool ClaimRun() override;
  void ReleaseRun() override { windowSlot.reset(); }
  std::string GetXmlString() const override;
  bool DoRun(const XmlObject& command) override;

 private:
  // The progress event of a step of the open window.
  void ShowWindowStep(PointerWindowProcess::Step step);

  std::optional<PointerWindowProcess::Slot> windowSlot;  // from the run's claim to its end
};
