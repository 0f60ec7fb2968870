// The kernel's input-device list through discovery, checked against a plain count of the
// chunks between capital I's; through the inventory, whose verdicts must add up to that count,
// and through the inventory command and the identification by devices.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzSession.h"
#include "support/ScratchDirectory.h"
#include "component/TestComponent.h"
#include "device/Device.h"
#include "framework/XmlObject.h"
#include "input/InputDeviceList.h"
#include "mouse/MouseTestComponent.h"
#include "mouse/Mouseid.h"

namespace {

ScratchDirectory* files = nullptr;
FuzzSession* session = nullptr;

struct Counts {
  int usb = 0;
  int ps2 = 0;
};

// The first line is the first record's I: line; every capital I after it ends a chunk.
Counts Expected(std::string_view list) {
  Counts counts;
  const std::size_t firstLineEnd = list.find('\n');
  if (firstLineEnd == std::string_view::npos) return counts;
  std::string_view rest = list.substr(firstLineEnd + 1);
  for (;;) {
    const std::size_t end = rest.find('I');
    const std::string_view chunk = rest.substr(0, end);
    auto has = [chunk](const char* text) { return chunk.find(text) != std::string_view::npos; };
    const bool isVirtual = has("Virtual") || has("ServerEngines") || has("Generic Mouse");
    if (!isVirtual && has("mouse")) {
      counts.usb += has("Phys=usb-");
      counts.ps2 += has("Phys=isa");
    }
    if (end == std::string_view::npos) return counts;
    rest.remove_prefix(end + 1);
  }
}

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "discovery: %s (usb %d, ps2 %d)\n", what, usb_mouse_count, ps2_mouse_count);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSession::PrepareProcess();
  files = new ScratchDirectory;
  session = new FuzzSession;
  std::atexit([] {
    delete session;
    delete files;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), size);
  const std::string path = files->Write("devices", list);

  const int total = ScanInputDeviceList(path.c_str());
  const Counts expected = Expected(list);
  Require(usb_mouse_count == expected.usb && ps2_mouse_count == expected.ps2, "counts differ from the chunks");
  Require(total == usb_mouse_count + ps2_mouse_count, "total is not the sum of the counts");

  // Discovery into the loaded component, as the identification command runs it.
  auto& component = dynamic_cast<MouseTestComponent&>(*pTestComponent);
  FuzzSession::RequireXml(component.IdentifyFrom(path.c_str()), "identification reply");
  const std::size_t wanted = (usb_mouse_count != 0 ? 1 : 0) + (usb_mouse_count == 0 || ps2_mouse_count > 0 ? 1 : 0);
  Require(component.GetDevices().size() == wanted, "wrong number of mouse devices");
  Require(component.FindDevice("mouse0") != nullptr, "no mouse0");

  // Into a set of its own: names are made unique against the component's devices only, so a
  // second device of the same name is dropped, never leaked.
  DeviceSet devices;
  MouseIdFromList(devices, path.c_str());
  Require(!devices.empty() && devices.size() <= wanted, "wrong number of devices in a separate set");
  for (Device* device : devices) delete device;

  InputDeviceList inventory(list);
  Counts judged;
  for (const RecordVerdict& verdict : JudgeRecords(inventory)) {
    judged.usb += verdict.usbMice;
    judged.ps2 += verdict.ps2Mice;
  }
  Require(judged.usb == expected.usb && judged.ps2 == expected.ps2, "the inventory's verdicts differ from the count");
  std::size_t end = 0;
  for (const InputDevice& device : inventory.Devices()) {
    Require(device.Begin() >= end && device.End() <= list.size() && !device.Text().empty(), "records overlap");
    Require(!device.IsPointing() || !device.IsVirtual(), "a virtual pointing device");
    end = device.End();
  }
  const std::size_t pointing = inventory.PointingDevices().size();

  // The commands, through the dispatcher of the loaded component.
  component.SetDevicesList(path);
  std::string reply;
  Require(FuzzSession::Execute("<inputDevices/>", &reply), "the inventory command raised");
  FuzzSession::RequireXml(reply, "inventory reply");
  Require(XmlObject(reply).GetChildren().size() == inventory.Devices().size(), "one element per record");
  Require(FuzzSession::Execute("<id discovery=\"devices\"/>", &reply), "the identification by devices raised");
  FuzzSession::RequireXml(reply, "identification reply by devices");
  Require(component.GetDevices().size() == pointing, "one mouse device per pointing device");
  Require(usb_mouse_count == expected.usb && ps2_mouse_count == expected.ps2, "the counters changed their meaning");
  component.SetDevicesList(kernelInputDevices);
  return 0;
}
