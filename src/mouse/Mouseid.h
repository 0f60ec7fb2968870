#pragma once
#include <istream>
#include <string>

#include "component/TestComponent.h"

// Mice counted by the latest scan of the kernel's input-device list.
extern int usb_mouse_count;
extern int ps2_mouse_count;

// Scans the kernel's list and inserts the mouse devices into the set; returns "".
std::string MouseId(DeviceSet& devices);
// The same over any input-device list.
std::string MouseIdFromList(DeviceSet& devices, const char* path);
// Scans /proc/bus/input/devices; the sum of both counts (0 when it cannot be opened).
int USB_Mouse_Detection_Subroutine();
int ScanInputDeviceList(const char* path);
void process_record(std::istream& stream);
