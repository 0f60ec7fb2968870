#pragma once
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "component/TestComponent.h"

class InputDeviceList;

// Mice counted by the latest scan of the kernel's input-device list.
extern int usb_mouse_count;
extern int ps2_mouse_count;
// Sets both, as the last word of an identification.
void PublishMouseCounts(int usb, int ps2);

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
// Each chunk of the list's text after its first line: up to the next capital I, which belongs
// to no chunk, or to the end.
template <class Visit>
void ForEachChunk(std::string_view text, Visit visit) {
  for (;;) {
    const std::size_t cut = text.find('I');
    visit(text.substr(0, cut));
    if (cut == std::string_view::npos) return;
    text.remove_prefix(cut + 1);
  }
}
// The rest of the stream, as the scan reads it: at most 16 MiB.
std::string ReadRest(std::istream& stream);

// How the mouse count judged one record of the list.
struct RecordVerdict {
  // Why the count left the record out; `counted` when it did not.
  enum class Reason { counted, noMouseHandler, noPath, virtualName, splitByCapitalI, noChunkOfItsOwn };
  int usbMice = 0;
  int ps2Mice = 0;
  Reason reason = Reason::noChunkOfItsOwn;
  static const char* ReasonText(Reason reason);
};
// The verdict of every record of the list, in its order: the count's chunks, each given to the
// record it starts in (or the next one, when it starts between records).
std::vector<RecordVerdict> JudgeRecords(const InputDeviceList& list);

// Scans the kernel's list and inserts the mouse devices into the set; returns "".
std::string MouseId(DeviceSet& devices);
// The same over any input-device list.
std::string MouseIdFromList(DeviceSet& devices, const char* path);
// Scans /proc/bus/input/devices; the sum of both counts (0 when it cannot be opened).
int USB_Mouse_Detection_Subroutine();
int ScanInputDeviceList(const char* path);
void process_record(std::istream& stream);
