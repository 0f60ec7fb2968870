#pragma once
#include <string>
#include <string_view>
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

  // Reads and classifies every record of the list, whose text must outlive this object: the
  // devices keep views into it.
  explicit InputDeviceList(std::string_view list);
  // The list in the file; an empty list when it cannot be read.
  static std::string ReadFile(const char* path);
  InputDeviceList(const InputDeviceList&) = delete;
  InputDeviceList& operator=(const InputDeviceList&) = delete;

  const std::vector<InputDevice>& Devices() const { return devices; }
  // 64 when any bitmap word has more than eight hexadecimal digits, else 32.
  unsigned WordBits() const { return wordBits; }
  // Real pointing devices in list order, the interfaces of one device counted once.
  std::vector<Pointer> PointingDevices() const;
  // Gives every record the verdict of the identification's mouse count, which judges the
  // list chunk by chunk: a second pass over the whole text.
  void Judge();
  // What the mouse count counts in this list, once judged.
  int UsbMice() const;
  int Ps2Mice() const;

 private:
  const std::string_view text;
  std::vector<InputDevice> devices;
  unsigned wordBits = 32;
};
