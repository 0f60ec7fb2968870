#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "input/InputDevice.h"

// The kernel's input-device list read record by record, every device classified by its
// capabilities.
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
  // The list in the file, at most 16 MiB of it; an empty list when it cannot be read.
  static std::string ReadFile(const char* path);
  InputDeviceList(const InputDeviceList&) = delete;
  InputDeviceList& operator=(const InputDeviceList&) = delete;

  std::string_view Text() const { return text; }
  const std::vector<InputDevice>& Devices() const { return devices; }
  // 64 when any bitmap word has more than eight hexadecimal digits, else 32.
  unsigned WordBits() const { return wordBits; }
  // Real pointing devices in list order, the interfaces of one device counted once.
  std::vector<Pointer> PointingDevices() const;

  // The kernel's list holds some hundred bytes per input device; no machine comes near this.
  static constexpr std::size_t maximumSize = std::size_t{16} << 20;

 private:
  const std::string_view text;
  std::vector<InputDevice> devices;
  unsigned wordBits = 32;
};
