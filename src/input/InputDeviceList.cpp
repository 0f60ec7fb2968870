/*
 * Splits the kernel's list into records at its blank lines, hands each line to the record it
 * belongs to, and classifies the records in a second pass. PointingDevices() then folds the
 * interfaces of one physical device into one entry, whose pointers lead into this object's own
 * vector of records.
 */
#include "input/InputDeviceList.h"

#include <fcntl.h>
#include <unistd.h>

#include "framework/BoundedRead.h"

namespace {

// Blanks, tabs and a carriage return only: such a line ends a record.
bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// Only the order of the ranks matters: PointingDevices() lets the highest one name the device.
int Strength(InputDevice::Kind kind) {
  switch (kind) {
    case InputDevice::Kind::touchpad:
      return 3;
    case InputDevice::Kind::pointingStick:
      return 2;
    default:
      return 1;
  }
}

}  // namespace

InputDeviceList::InputDeviceList(std::string_view list) : text(list) {
  bool wide = false, inRecord = false;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline ends with the text; start then lies past the size and the loop
    // stops.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (IsBlank(line)) {
      if (inRecord) devices.back().SetEnd(text, start);
      inRecord = false;
    } else {
      if (!inRecord) devices.emplace_back(start);
      inRecord = true;
      devices.back().ReadLine(line, wide);
    }
    start = end + 1;
  }
  if (inRecord) devices.back().SetEnd(text, text.size());
  wordBits = wide ? 64 : 32;
  // Not before this point: a single wide word anywhere in the list makes the width 64 for all
  // records, so the last line may still change it.
  for (InputDevice& device : devices) device.Classify(wordBits);
}

std::string InputDeviceList::ReadFile(const char* path) {
  std::string list;
  const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return list;
  if (ReadBounded(descriptor, maximumSize, list) == ReadEnd::failed) list.clear();
  ::close(descriptor);
  return list;
}

std::vector<InputDeviceList::Pointer> InputDeviceList::PointingDevices() const {
  std::vector<Pointer> found;
  for (const InputDevice& device : devices) {
    if (!device.IsPointing()) continue;
    Pointer* same = nullptr;
    // An empty physical path identifies nothing, so such a record gets an entry of its own.
    if (!device.PhysicalDevice().empty())
      for (Pointer& earlier : found)
        if (earlier.first->PhysicalDevice() == device.PhysicalDevice()) same = &earlier;
    // Equal ranks keep the earlier record: a mouse (1) followed by a touchpad (3) of one device
    // gives the touchpad as strongest, while first stays the mouse.
    if (same == nullptr)
      found.push_back({&device, &device});
    else if (Strength(device.GetKind()) > Strength(same->strongest->GetKind()))
      same->strongest = &device;
  }
  return found;
}
