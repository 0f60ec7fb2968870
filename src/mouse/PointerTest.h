#pragma once
#include <memory>
#include <optional>
#include <string>

#include "mouse/ClickWatch.h"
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
  void ReleaseRun() override {
    window.reset();
    watch.reset();
    windowSlot.reset();
  }
  // The catalogue offers the pointer test without retries by default.
  int OfferedRetries() const override { return 0; }
  // Starts the first try's window helper: a missing or broken one fails the run at once,
  // before any prompt and without retries.
  void DoSetup(const XmlObject& command) override;
  bool DoRun(const XmlObject& command) override;

 private:
  // The progress event of a step of the open window.
  void ShowWindowStep(PointerWindowProcess::Step step);
  // A window helper started and ready for the next window; throws the set-up error.
  void PrepareWindow();

  std::optional<PointerWindowProcess::Slot> windowSlot;  // from the run's claim to its end
  std::unique_ptr<PointerWindowProcess> window;           // prepared, until its try opens it
  // Which device clicks, for a device of the identification by devices: the device's event
  // nodes, read in this process while its try's window is open.
  std::unique_ptr<ClickWatch> watch;
};
