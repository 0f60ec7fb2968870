#include "mouse/Mouseid.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>

#include "framework/Debug.h"
#include "framework/Translator.h"
#include "mouse/MouseDevice.h"
#include "mouse/mousexml.h"

int usb_mouse_count = 0;
int ps2_mouse_count = 0;

const char* const kernelInputDevices = "/proc/bus/input/devices";

namespace {

// The kernel's list holds some hundred bytes per input device; no machine comes near this.
constexpr std::size_t maximumListSize = std::size_t{16} << 20;

bool Contains(std::string_view chunk, std::string_view text) { return chunk.find(text) != std::string_view::npos; }

// "Phys=isa" and "Phys=usb-" through one search for their common start.
void FindPaths(std::string_view chunk, bool& isa, bool& usb) {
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
  if (!all && !flags.mouse) return flags;
  FindPaths(chunk, flags.isa, flags.usb);
  if (!all && !flags.isa && !flags.usb) return flags;
  flags.isVirtual =
      Contains(chunk, "Virtual") || Contains(chunk, "ServerEngines") || Contains(chunk, "Generic Mouse");
  return flags;
}

// The rest of the list, read in blocks up to the limit: neither its size nor its kind (a
// directory, a device that never ends) is trusted.
std::string ReadRest(std::istream& stream) {
  std::string rest;
  // A regular file tells its size: within the limit it is read straight into the text.
  std::streambuf& buffer = *stream.rdbuf();
  const std::streampos here = buffer.pubseekoff(0, std::ios::cur, std::ios::in);
  if (here != std::streampos(-1)) {
    const std::streampos end = buffer.pubseekoff(0, std::ios::end, std::ios::in);
    buffer.pubseekpos(here, std::ios::in);
    if (end > here && static_cast<std::size_t>(end - here) <= maximumListSize) {
      rest.resize(static_cast<std::size_t>(end - here));
      stream.read(&rest[0], static_cast<std::streamsize>(rest.size()));
      rest.resize(static_cast<std::size_t>(stream.gcount()));
    }
  }
  char block[1 << 14];
  auto wanted = [&rest, &block] {
    return static_cast<std::streamsize>(std::min(sizeof block, maximumListSize - rest.size()));
  };
  while (rest.size() < maximumListSize && (stream.read(block, wanted()) || stream.gcount() > 0))
    rest.append(block, static_cast<std::size_t>(stream.gcount()));
  if (rest.size() >= maximumListSize)
    dbgprintf("Input device list longer than %zu bytes; the rest is not read\n", maximumListSize);
  return rest;
}

namespace {

void Judge(std::string_view chunk) {
  const ChunkFlags flags = ReadChunk(chunk, DebugOutputEnabled());
  dbgprintf("virtual_set = %x, phys_set = %x, mouse_set = %x\n", static_cast<int>(flags.isVirtual),
            static_cast<int>(flags.usb), static_cast<int>(flags.mouse));
  if (flags.CountsUsb()) {
    ++usb_mouse_count;
    dbgprintf("Bump USB mouse count by 1\n");
  }
  if (flags.CountsPs2()) {
    ++ps2_mouse_count;
    dbgprintf("Bump PS2 mouse count by 1\n");
  }
}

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
  const std::string rest = ReadRest(stream);
  std::string_view text = rest;
  unsigned int pass = 0;
  for (;;) {
    // Every record begins with "I:", so a chunk is normally the rest of one record; any other
    // capital I ends a chunk too.
    const std::size_t cut = text.find('I');
    dbgprintf("----->pass %x\n", pass++);
    Judge(text.substr(0, cut));
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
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
