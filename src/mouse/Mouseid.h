#pragma once
#include <istream>
#include <string>
#include <string_view>

#include "component/TestComponent.h"

// Mice counted by the latest scan of the kernel's input-device list.
extern int usb_mouse_count;
extern int ps2_mouse_count;

// The kernel's input-device list.
extern const char* const kernelInputDevices;

// What the scan finds in one chunk of the list. Searches stop at the first rule a chunk fails
// unless `all` asks for every flag.
struct ChunkFlags {
  bool mouse = false;
  bool isa = false;
  bool usb = false;
  bool isVirtual = false;
  bool CountsUsb() const { return mouse && usb && !isVirtual; }
  bool CountsPs2() const { return mouse && isa && !isVirtual; }
};
ChunkFlags ReadChunk(std::string_view chunk, bool all);
// The rest of the stream, as the scan reads it: in blocks, at most 16 MiB.
std::string ReadRest(std::istream& stream);

// Scans the kernel's list and inserts the mouse devices into the set; returns "".
std::string MouseId(DeviceSet& devices);
// The same over any input-device list.
std::string MouseIdFromList(DeviceSet& devices, const char* path);
// Scans /proc/bus/input/devices; the sum of both counts (0 when it cannot be opened).
int USB_Mouse_Detection_Subroutine();
int ScanInputDeviceList(const char* path);
void process_record(std::istream& stream);
