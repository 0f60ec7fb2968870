#include "mouse/Mouseid.h"

#include <fstream>
#include <string>

#include "framework/Debug.h"
#include "framework/Translator.h"
#include "mouse/MouseDevice.h"
#include "mouse/mousexml.h"

int usb_mouse_count = 0;
int ps2_mouse_count = 0;

namespace {

const char* const kernelInputDevices = "/proc/bus/input/devices";

bool Contains(const std::string& chunk, const char* text) { return chunk.find(text) != std::string::npos; }

MouseDevice* NewMouse(const std::string& kind) {
  auto* device = new MouseDevice(mousexml::mouse);
  device->SetCaption(Translate("Mouse"));
  device->SetDescription(Translate(kind));
  device->SetDevice("/dev/mouse");
  device->SetIRQ("");
  device->SetFullName(Translate(kind));
  return device;
}

// A device whose name is already taken (a set other than the loaded component's) is not kept.
void Insert(DeviceSet& devices, MouseDevice* device) {
  if (!devices.insert(device).second) delete device;
}

}  // namespace

void process_record(std::istream& stream) {
  unsigned int pass = 0;
  std::string chunk;
  do {
    // Every record begins with "I:", so a chunk is normally the rest of one record; any other
    // capital I ends a chunk too.
    std::getline(stream, chunk, 'I');
    dbgprintf("----->pass %x\n", pass++);
    const int isVirtual =
        Contains(chunk, "Virtual") || Contains(chunk, "ServerEngines") || Contains(chunk, "Generic Mouse");
    const int isa = Contains(chunk, "Phys=isa");
    const int usb = Contains(chunk, "Phys=usb-");
    const int mouse = Contains(chunk, "mouse");
    dbgprintf("virtual_set = %x, phys_set = %x, mouse_set = %x\n", isVirtual, usb, mouse);
    if (!isVirtual && usb && mouse) {
      ++usb_mouse_count;
      dbgprintf("Bump USB mouse count by 1\n");
    }
    if (!isVirtual && isa && mouse) {
      ++ps2_mouse_count;
      dbgprintf("Bump PS2 mouse count by 1\n");
    }
  } while (!stream.eof());
  dbgprintf("finished processing\n");
}

int ScanInputDeviceList(const char* path) {
  dbgprintf("In USB_Mouse_Detection_Subroutine()\n");
  usb_mouse_count = 0;
  ps2_mouse_count = 0;
  std::ifstream stream(path);
  if (!stream) {
    dbgprintf("Unsuccessful open attempt");
    return 0;
  }
  std::string firstLine;
  std::getline(stream, firstLine);
  process_record(stream);
  return usb_mouse_count + ps2_mouse_count;
}

int USB_Mouse_Detection_Subroutine() { return ScanInputDeviceList(kernelInputDevices); }

std::string MouseIdFromList(DeviceSet& devices, const char* path) {
  const int total = ScanInputDeviceList(path);
  dbgprintf("Mouseid: MouseID\n");
  dbgprintf("total number of mice = %x\n", total);
  if (usb_mouse_count != 0) {
    MouseDevice* uDevice = NewMouse("USB Mouse");
    dbgprintf("---->The value of MouseDevice* uDevice=%p \n", static_cast<void*>(uDevice));
    dbgprintf("\t--->USB pDevice set\n");
    Insert(devices, uDevice);
  }
  if (usb_mouse_count == 0 || ps2_mouse_count > 0) {
    dbgprintf("\t--->PS2 pDevice set\n");
    MouseDevice* pDevice = NewMouse("PS/2 Mouse");
    dbgprintf("---->The value of MouseDevice* pDevice=%p \n", static_cast<void*>(pDevice));
    Insert(devices, pDevice);
  }
  if (devices.empty()) {
    dbgprintf("---->FAKE DEFAULT NULL MOUSE SETTER<----\n");
    Insert(devices, NewMouse("PS/2 Mouse"));
  }
  return "";
}

std::string MouseId(DeviceSet& devices) { return MouseIdFromList(devices, kernelInputDevices); }
