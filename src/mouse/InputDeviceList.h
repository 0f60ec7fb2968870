#pragma once
#include <string>
#include <vector>

#include "mouse/InputDevice.h"

// The kernel's input-device list read record by record: every device classified by its
// capabilities, with the verdict the identification's mouse count gives its record.
class InputDeviceList {
 public:
  // A physical pointing device: the record at its place in the list and the record of its
  // strongest interface (touchpad, then pointing stick, then mouse).
  struct Pointer {
    const InputDevice* first;
    const InputDevice* strongest;
  };

  explicit InputDeviceList(std::string list);
  // The list in the file; an empty list when it cannot be read.
  static std::string ReadFile(const char* path);
  // The devices keep views into the text: neither copied nor moved.
  InputDeviceList(const InputDeviceList&) = delete;
  InputDeviceList& operator=(const InputDeviceList&) = delete;

  const std::vector<InputDevice>& Devices() const { return devices; }
  // 64 when any bitmap word has more than eight hexadecimal digits, else 32.
  unsigned WordBits() const { return wordBits; }
  // Real pointing devices in list order, the interfaces of one device counted once.
  std::vector<Pointer> PointingDevices() const;
  // What the mouse count of the identification counts in this list.
  int UsbMice() const;
  int Ps2Mice() const;

 private:
  void JudgeChunks();

  const std::string text;
  std::vector<InputDevice> devices;
  unsigned wordBits = 32;
};
