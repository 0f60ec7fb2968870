/*
 * Turns the text of an input-device list into classified records and draws mouse counts and
 * pointing devices from them. Construction alone serves PointingDevices; UsbMice and Ps2Mice sum
 * what Judge leaves in the records, so they give 0 until it has run. The records view the caller's
 * text and the pointers handed out lead into this object's vector, so both must outlive their use.
 */
#include "mouse/InputDeviceList.h"

#include <fstream>
#include <string_view>

#include "mouse/Mouseid.h"

namespace {

// Expects flags that count as no mouse. The tests follow the order in which ReadChunk searches:
// without "mouse" it returns before looking for a path, so the path flags say nothing until the
// first test has passed.
InputDevice::Reason ReasonOf(const ChunkFlags& flags) {
  if (!flags.mouse) return InputDevice::Reason::noMouseHandler;
  if (!flags.isa && !flags.usb) return InputDevice::Reason::noPath;
  return InputDevice::Reason::virtualName;
}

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
  const std::string_view all = text;
  // Records of real lists run from about 150 bytes up, 250 on the average: room for all of
  // them at once, not a copy of every device when the estimate falls short.
  devices.reserve(all.size() / 128 + 1);
  bool wide = false;
  InputDevice::Lines lines(all);
  while (InputDevice::NextRecord(lines)) devices.emplace_back(lines.Start()).Read(lines, wide);
  // One wide word anywhere settles the width for every record, even those read before it, so
  // classifying waits for the last record.
  wordBits = wide ? 64 : 32;
  for (InputDevice& device : devices) device.Classify(wordBits);
}

std::string InputDeviceList::ReadFile(const char* path) {
  std::ifstream stream(path);
  return stream ? ReadRest(stream) : std::string();
}

// The mouse count skips the first line and judges every chunk between capital I's alone; a
// chunk belongs to the record it starts in (or the next one, when it starts between records).
void InputDeviceList::Judge() {
  struct Tally {
    int chunks = 0, usb = 0, ps2 = 0;
    ChunkFlags flags;
  };
  std::vector<Tally> tallies(devices.size());
  const std::string_view all = text;
  const std::size_t firstLineEnd = all.find('\n');
  std::size_t start = firstLineEnd == std::string_view::npos ? all.size() : firstLineEnd + 1;
  std::size_t record = 0;
  for (;;) {
    const std::size_t cut = all.find('I', start);
    const std::size_t end = cut == std::string_view::npos ? all.size() : cut;
    while (record < devices.size() && devices[record].End() <= start) ++record;
    if (record < devices.size()) {
      Tally& tally = tallies[record];
      // Overwrites the flags of the record's earlier chunks: they are consulted below only when it
      // had a single one.
      tally.flags = ReadChunk(all.substr(start, end - start), false);
      ++tally.chunks;
      tally.usb += tally.flags.CountsUsb();
      tally.ps2 += tally.flags.CountsPs2();
    }
    if (cut == std::string_view::npos) break;
    start = cut + 1;
  }
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const Tally& tally = tallies[i];
    InputDevice::Reason reason = InputDevice::Reason::counted;
    if (tally.usb == 0 && tally.ps2 == 0) {
      if (tally.chunks == 0) {
        reason = InputDevice::Reason::noChunkOfItsOwn;
      } else if (tally.chunks == 1) {
        reason = ReasonOf(tally.flags);
      } else {
        const ChunkFlags whole = ReadChunk(devices[i].Text(), false);
        reason = whole.CountsUsb() || whole.CountsPs2() ? InputDevice::Reason::splitByCapitalI : ReasonOf(whole);
      }
    }
    devices[i].SetVerdict(tally.usb, tally.ps2, reason);
  }
}

std::vector<InputDeviceList::Pointer> InputDeviceList::PointingDevices() const {
  std::vector<Pointer> found;
  for (const InputDevice& device : devices) {
    if (!device.IsPointing()) continue;
    Pointer* same = nullptr;
    if (!device.PhysicalDevice().empty())
      for (Pointer& earlier : found)
        if (earlier.first->PhysicalDevice() == device.PhysicalDevice()) same = &earlier;
    // With a mouse interface listed before the touchpad of the same device, first stays the mouse
    // and strongest moves on, as 3 > 1. Equal strength keeps the earlier one, and a record without
    // a physical path is never merged.
    if (same == nullptr)
      found.push_back({&device, &device});
    else if (Strength(device.GetKind()) > Strength(same->strongest->GetKind()))
      same->strongest = &device;
  }
  return found;
}

int InputDeviceList::UsbMice() const {
  int count = 0;
  for (const InputDevice& device : devices) count += device.UsbMice();
  return count;
}

int InputDeviceList::Ps2Mice() const {
  int count = 0;
  for (const InputDevice& device : devices) count += device.Ps2Mice();
  return count;
}
