#pragma once
#include <string>

#include "mouse/PointerWindowProcess.h"
#include "test/Test.h"

class MouseDevice;

// The mouse's one test: a start prompt, then the full-screen window.
class PointerTest : public Test {
 public:
  PointerTest() = default;
  explicit PointerTest(MouseDevice* device);
  PointerTest(const PointerTest& other) = default;
  ~PointerTest() override = default;

  void ReadAndWrite(ptstream& stream, direction d, unsigned int version) override;
  void CopyFromPointer(const Persistent* other) override;
  const char* GetRealClassName() const override { return "PointerTest"; }
  Persistent* CreateCopy() const override { return new PointerTest(*this); }
  bool LocksDevice() override { return true; }
  // Also while any pointer test window of the process is open: there is one screen.
  bool IsBlocked() const override;
  std::string GetXmlString() const override;
  bool DoRun(const XmlObject& command) override;

 private:
  // The progress event of a step of the open window.
  void ShowWindowStep(PointerWindowProcess::Step step);
};
