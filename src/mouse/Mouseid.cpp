/*
 * Counts USB and PS/2 mice by searching the text of an input-device list, and turns the counts
 * into device objects. The text is cut at every capital I, ReadChunk collects the flags of each
 * piece, and the flags alone decide what it adds. MouseIdFromList makes one device per kind found,
 * however high the count. JudgeRecords applies the same cutting to a parsed list to tell, record
 * by record, what counted and why the rest did not. Scans tally in local values and touch the
 * exported counters only at the end, under countersMutex.
 */
#include "mouse/Mouseid.h"

#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/BoundedRead.h"
#include "framework/Debug.h"
#include "framework/Translator.h"
#include "input/InputDeviceList.h"
#include "mouse/MouseDevice.h"
#include "mouse/mousexml.h"

// Both are written under countersMutex: PublishMouseCounts replaces them, process_record adds to
// them.
int usb_mouse_count = 0;
int ps2_mouse_count = 0;

const char* const kernelInputDevices = "/proc/bus/input/devices";

namespace {

bool Contains(std::string_view chunk, std::string_view text) { return chunk.find(text) != std::string_view::npos; }

// "Phys=isa" and "Phys=usb-" through one search for their common start.
void FindPaths(std::string_view chunk, bool& isa, bool& usb) {
  // A chunk may hold several paths, so the search goes on behind each "Phys=" and the flags only
  // ever turn on. "Phys=usb-0000:00:14.0-1/input0" sets usb, "Phys=isa0060/serio1/input0" sets
  // isa. A "Phys=" at the very end leaves an empty path that sets neither.
  for (std::size_t at = chunk.find("Phys="); at != std::string_view::npos; at = chunk.find("Phys=", at + 5)) {
    const std::string_view path = chunk.substr(at + 5);
    isa |= path.substr(0, 3) == "isa";
    usb |= path.substr(0, 4) == "usb-";
  }
}

}  // namespace

ChunkFlags ReadChunk(std::string_view chunk, bool all) {
  // The list is read on every identification and most of its chunks are no mice: only a
  // chunk that can count is searched in full.
  ChunkFlags flags;
  flags.mouse = Contains(chunk, "mouse");
  // Flags not searched for stay false. That cannot alter a count, since both counts need the mouse
  // flag and a path.
  if (!all && !flags.mouse) return flags;
  FindPaths(chunk, flags.isa, flags.usb);
  if (!all && !flags.isa && !flags.usb) return flags;
  // These words are looked for in the whole chunk, with their case, and not just in the device's
  // name.
  flags.isVirtual =
      Contains(chunk, "Virtual") || Contains(chunk, "ServerEngines") || Contains(chunk, "Generic Mouse");
  return flags;
}

// Neither the list's size nor its kind (a directory, a device that never ends) is trusted.
std::string ReadRest(std::istream& stream) {
  std::string rest;
  // A cut list is not an error: the part that was read is still counted.
  if (ReadBounded(stream, InputDeviceList::maximumSize, rest) == ReadEnd::cut)
    dbgprintf("Input device list longer than %zu bytes; the rest is not read\n", InputDeviceList::maximumSize);
  return rest;
}

namespace {

// Meant for flags that count as neither kind. With a mouse handler and a path present, only
// isVirtual can have kept the chunk out, so the last line needs no test.
RecordVerdict::Reason ReasonOf(const ChunkFlags& flags) {
  if (!flags.mouse) return RecordVerdict::Reason::noMouseHandler;
  if (!flags.isa && !flags.usb) return RecordVerdict::Reason::noPath;
  return RecordVerdict::Reason::virtualName;
}

// What a scan counts. Each identification counts for itself: components loaded one after the
// other may identify at the same time, and the exported counters are only their last word.
struct MouseCounts {
  int usb = 0;
  int ps2 = 0;
};

std::mutex countersMutex;

void Judge(std::string_view chunk, MouseCounts& counts) {
  // With debug output on, every flag is searched for, so the line below prints real findings; the
  // counts come out the same either way.
  const ChunkFlags flags = ReadChunk(chunk, DebugOutputEnabled());
  dbgprintf("virtual_set = %x, phys_set = %x, mouse_set = %x\n", static_cast<int>(flags.isVirtual),
            static_cast<int>(flags.usb), static_cast<int>(flags.mouse));
  if (flags.CountsUsb()) {
    ++counts.usb;
    dbgprintf("Bump USB mouse count by 1\n");
  }
  // Not an alternative to the USB test: a chunk with both an isa and a usb- path adds one to each
  // count.
  if (flags.CountsPs2()) {
    ++counts.ps2;
    dbgprintf("Bump PS2 mouse count by 1\n");
  }
}

MouseCounts CountChunks(std::istream& stream) {
  const std::string rest = ReadRest(stream);
  MouseCounts counts;
  unsigned int pass = 0;
  // Every record begins with "I:", so a chunk is normally the rest of one record; any other
  // capital I ends a chunk too.
  ForEachChunk(rest, [&pass, &counts](std::string_view chunk) {
    dbgprintf("----->pass %x\n", pass++);
    Judge(chunk, counts);
  });
  dbgprintf("finished processing\n");
  return counts;
}

MouseCounts Scan(const char* path) {
  dbgprintf("In USB_Mouse_Detection_Subroutine()\n");
  std::ifstream stream(path);
  // A list that cannot be opened looks like one without mice, so MouseIdFromList still ends up
  // with a PS/2 mouse.
  if (!stream) {
    dbgprintf("Unsuccessful open attempt");
    return {};
  }
  std::string firstLine;
  // The first line, normally the "I:" line of the first record, is dropped, so the first chunk
  // starts at the line after it. JudgeRecords skips the same line and must go on doing so to see
  // the same chunks.
  std::getline(stream, firstLine);
  return CountChunks(stream);
}

// The caller owns the device until it passes it to Insert. `kind` is the untranslated text and
// serves as both description and full name.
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
  // The device may be gone after this call, so the caller must not use its pointer again.
  if (!devices.insert(device).second) delete device;
}

}  // namespace

void PublishMouseCounts(int usb, int ps2) {
  // One lock covers both writes, so two identifications at the same time cannot leave the USB
  // count of one beside the PS/2 count of the other.
  const std::lock_guard<std::mutex> lock(countersMutex);
  usb_mouse_count = usb;
  ps2_mouse_count = ps2;
}

// Counts from where the stream stands, skipping no first line, and adds to the counters instead of
// replacing them. The reading is done before the lock is taken, so a slow stream holds up no other
// writer.
void process_record(std::istream& stream) {
  const MouseCounts counts = CountChunks(stream);
  const std::lock_guard<std::mutex> lock(countersMutex);
  usb_mouse_count += counts.usb;
  ps2_mouse_count += counts.ps2;
}

int ScanInputDeviceList(const char* path) {
  const MouseCounts counts = Scan(path);
  PublishMouseCounts(counts.usb, counts.ps2);
  // The sum comes from this scan's own counts, because another thread may already have replaced
  // the exported ones.
  return counts.usb + counts.ps2;
}

int USB_Mouse_Detection_Subroutine() { return ScanInputDeviceList(kernelInputDevices); }

std::string MouseIdFromList(DeviceSet& devices, const char* path) {
  const MouseCounts counts = Scan(path);
  dbgprintf("Mouseid: MouseID\n");
  dbgprintf("total number of mice = %x\n", counts.usb + counts.ps2);
  if (counts.usb != 0) {
    MouseDevice* uDevice = NewMouse("USB Mouse");
    dbgprintf("---->The value of MouseDevice* uDevice=%p \n", static_cast<void*>(uDevice));
    dbgprintf("\t--->USB pDevice set\n");
    Insert(devices, uDevice);
  }
  // With usb = 2 and ps2 = 0 the result is a single USB mouse; with 1 and 1 it is one of each;
  // with 0 and 0 it is a PS/2 mouse, so a machine without a counted mouse still gets a device.
  if (counts.usb == 0 || counts.ps2 > 0) {
    dbgprintf("\t--->PS2 pDevice set\n");
    MouseDevice* pDevice = NewMouse("PS/2 Mouse");
    dbgprintf("---->The value of MouseDevice* pDevice=%p \n", static_cast<void*>(pDevice));
    Insert(devices, pDevice);
  }
  if (devices.empty()) {
    dbgprintf("---->FAKE DEFAULT NULL MOUSE SETTER<----\n");
    Insert(devices, NewMouse("PS/2 Mouse"));
  }
  PublishMouseCounts(counts.usb, counts.ps2);
  return "";
}

std::string MouseId(DeviceSet& devices) { return MouseIdFromList(devices, kernelInputDevices); }

std::vector<RecordVerdict> JudgeRecords(const InputDeviceList& list) {
  // The flags are those of the record's latest chunk, which is why they are used below only when
  // there was exactly one.
  struct Tally {
    int chunks = 0;
    ChunkFlags flags;
  };
  const std::vector<InputDevice>& devices = list.Devices();
  std::vector<RecordVerdict> verdicts(devices.size());
  std::vector<Tally> tallies(devices.size());
  const std::string_view all = list.Text();
  const std::size_t firstLineEnd = all.find('\n');
  std::size_t record = 0;
  // A text without a newline has nothing after its first line; substr at its full size then gives
  // an empty view, which is visited as one empty chunk.
  ForEachChunk(all.substr(firstLineEnd == std::string_view::npos ? all.size() : firstLineEnd + 1),
               [&](std::string_view chunk) {
                 // Chunks are views into the list's own text, so the pointer difference is the
                 // chunk's offset there. The offsets only grow, which lets `record` move forward
                 // through the list once without starting over.
                 const auto start = static_cast<std::size_t>(chunk.data() - all.data());
                 while (record < devices.size() && devices[record].End() <= start) ++record;
                 if (record == devices.size()) return;
                 Tally& tally = tallies[record];
                 tally.flags = ReadChunk(chunk, false);
                 ++tally.chunks;
                 verdicts[record].usbMice += tally.flags.CountsUsb();
                 verdicts[record].ps2Mice += tally.flags.CountsPs2();
               });
  // A record that no chunk was given to passes all three tests by and keeps the default reason,
  // noChunkOfItsOwn.
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const Tally& tally = tallies[i];
    RecordVerdict& verdict = verdicts[i];
    if (verdict.usbMice != 0 || verdict.ps2Mice != 0) {
      verdict.reason = RecordVerdict::Reason::counted;
    } else if (tally.chunks == 1) {
      verdict.reason = ReasonOf(tally.flags);
    } else if (tally.chunks > 1) {
      // Judged whole, would the record count? Then the capital I's cut it apart.
      const ChunkFlags whole = ReadChunk(devices[i].Text(), false);
      verdict.reason =
          whole.CountsUsb() || whole.CountsPs2() ? RecordVerdict::Reason::splitByCapitalI : ReasonOf(whole);
    }
  }
  return verdicts;
}

const char* RecordVerdict::ReasonText(Reason reason) {
  switch (reason) {
    case Reason::counted:
      return "";
    case Reason::noMouseHandler:
      return "no mouse handler";
    case Reason::noPath:
      return "no isa or usb path";
    case Reason::virtualName:
      return "virtual name";
    case Reason::splitByCapitalI:
      return "split by a capital I";
    case Reason::noChunkOfItsOwn:
      // Leaves the switch for the return below, which also gives a text for a value outside the
      // enumeration.
      break;
  }
  return "no chunk of its own";
}
