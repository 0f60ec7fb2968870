#include "mouse/InputDevice.h"

#include <cstdint>
#include <cstdio>

#include "framework/Translator.h"
#include "framework/XmlObject.h"
#include "framework/xmldef.h"
#include "mouse/mousexml.h"

namespace {

// Event codes and properties of the kernel's input ABI.
constexpr unsigned REL_X = 0x00, REL_Y = 0x01;
constexpr unsigned ABS_X = 0x00, ABS_Y = 0x01;
constexpr unsigned BTN_LEFT = 0x110, BTN_JOYSTICK = 0x120, BTN_GAMEPAD = 0x130;
constexpr unsigned BTN_TOOL_PEN = 0x140, BTN_TOOL_FINGER = 0x145, BTN_TOUCH = 0x14a, BTN_STYLUS = 0x14b;
constexpr unsigned INPUT_PROP_DIRECT = 1, INPUT_PROP_POINTING_STICK = 5, INPUT_PROP_ACCELEROMETER = 6;

constexpr unsigned BUS_USB = 0x03, BUS_BLUETOOTH = 0x05, BUS_VIRTUAL = 0x06, BUS_I8042 = 0x11, BUS_I2C = 0x18,
                   BUS_HOST = 0x19, BUS_SPI = 0x1C;

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The low 64 bits of a hexadecimal word; other characters count as nothing.
std::uint64_t HexWord(std::string_view word) {
  std::uint64_t value = 0;
  for (char c : word) {
    const int digit = HexDigit(c);
    if (digit >= 0) value = value << 4 | static_cast<unsigned>(digit);
  }
  return value;
}

// Bit n of a bitmap of words separated by blanks, the most significant word first.
bool HasBit(std::string_view bitmap, unsigned n, unsigned wordBits) {
  unsigned skip = n / wordBits;
  std::size_t end = bitmap.size();
  for (;;) {
    while (end > 0 && bitmap[end - 1] == ' ') --end;
    if (end == 0) return false;
    std::size_t start = bitmap.rfind(' ', end - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    if (skip == 0) return (HexWord(bitmap.substr(start, end - start)) >> (n % wordBits)) & 1;
    --skip;
    end = start;
  }
}

bool HasLetterKeys(std::string_view key, unsigned wordBits) {
  // Q..P, A..L and Z..M: a keyboard has most of them, a remote or a headset few.
  int letters = 0;
  for (auto [first, last] : {std::pair{16u, 25u}, std::pair{30u, 38u}, std::pair{44u, 50u}})
    for (unsigned code = first; code <= last; ++code) letters += HasBit(key, code, wordBits);
  return letters > 13;
}

// The value after "Name=" in a line's text, without the quotes the kernel puts around names.
std::string_view Value(std::string_view line, std::string_view field) {
  if (!StartsWith(line, field)) return {};
  std::string_view value = line.substr(field.size());
  if (field == "Name=" && value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return value;
}

// The first handler "<prefix>N".
std::string_view Handler(std::string_view handlers, std::string_view prefix) {
  while (!handlers.empty()) {
    const std::size_t blank = handlers.find(' ');
    const std::string_view word = handlers.substr(0, blank);
    if (word.size() > prefix.size() && StartsWith(word, prefix) &&
        word.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos)
      return word;
    if (blank == std::string_view::npos) break;
    handlers.remove_prefix(blank + 1);
  }
  return {};
}

std::string Hex4(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

}  // namespace

InputDevice::InputDevice(std::string_view record, std::size_t begin) : text(record), begin(begin) {
  while (!record.empty()) {
    const std::size_t end = record.find('\n');
    ReadLine(record.substr(0, end));
    if (end == std::string_view::npos) break;
    record.remove_prefix(end + 1);
  }
}

void InputDevice::ReadLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  if (line.size() < 3 || line[1] != ':' || line[2] != ' ') return;
  const std::string_view content = line.substr(3);
  switch (line[0]) {
    case 'I':
      for (std::string_view rest = content; !rest.empty();) {
        const std::size_t blank = rest.find(' ');
        const std::string_view word = rest.substr(0, blank);
        const std::size_t equals = word.find('=');
        if (equals != std::string_view::npos) {
          const std::string_view field = word.substr(0, equals);
          const auto value = static_cast<unsigned>(HexWord(word.substr(equals + 1, 8)));
          if (field == "Bus") bus = value;
          if (field == "Vendor") vendor = value;
          if (field == "Product") product = value;
          if (field == "Version") version = value;
        }
        if (blank == std::string_view::npos) break;
        rest.remove_prefix(blank + 1);
      }
      break;
    case 'N': name = Value(content, "Name="); break;
    case 'P': phys = Value(content, "Phys="); break;
    case 'S': sysfs = Value(content, "Sysfs="); break;
    case 'U': uniq = Value(content, "Uniq="); break;
    case 'H': {
      const std::string_view handlers = Value(content, "Handlers=");
      eventHandler = Handler(handlers, "event");
      mouseHandler = Handler(handlers, "mouse");
      break;
    }
    case 'B': {
      const std::size_t equals = content.find('=');
      if (equals == std::string_view::npos) break;
      const std::string_view field = content.substr(0, equals);
      const std::string_view bitmap = content.substr(equals + 1);
      std::size_t run = 0;
      for (char c : bitmap) {
        run = c == ' ' ? 0 : run + 1;
        if (run > longestWord) longestWord = run;
      }
      if (field == "PROP") prop = bitmap;
      if (field == "KEY") key = bitmap;
      if (field == "REL") rel = bitmap;
      if (field == "ABS") abs = bitmap;
      break;
    }
    default: break;
  }
}

void InputDevice::Classify(unsigned w) {
  const bool absXY = HasBit(abs, ABS_X, w) && HasBit(abs, ABS_Y, w);
  const bool left = HasBit(key, BTN_LEFT, w);
  if (sysfs.find("/rc/rc") != std::string_view::npos)
    kind = Kind::remoteControl;  // the kernel marks receivers as pointing sticks for mouse emulation
  else if (HasBit(prop, INPUT_PROP_ACCELEROMETER, w))
    kind = Kind::accelerometer;
  else if (HasBit(prop, INPUT_PROP_POINTING_STICK, w))
    kind = Kind::pointingStick;
  else if (absXY && (HasBit(key, BTN_TOOL_PEN, w) || HasBit(key, BTN_STYLUS, w)))
    kind = Kind::tablet;
  else if (absXY && HasBit(key, BTN_TOOL_FINGER, w) && !HasBit(prop, INPUT_PROP_DIRECT, w))
    kind = Kind::touchpad;
  else if (absXY && (HasBit(key, BTN_TOUCH, w) || HasBit(prop, INPUT_PROP_DIRECT, w)))
    kind = Kind::touchscreen;
  else if (absXY && left)
    kind = Kind::absolutePointer;
  else if (HasBit(rel, REL_X, w) && HasBit(rel, REL_Y, w) && left)
    kind = Kind::mouse;
  else if (HasBit(key, BTN_JOYSTICK, w) || HasBit(key, BTN_GAMEPAD, w))
    kind = Kind::joystick;
  else if (HasLetterKeys(key, w))
    kind = Kind::keyboard;
  else
    kind = Kind::other;
  // Software devices; Bluetooth LE devices live under /devices/virtual/misc/uhid/ and are real.
  // Old kernels put their mouse-button emulation under /class/input/ without a physical path.
  isVirtual = bus == BUS_VIRTUAL || StartsWith(sysfs, "/devices/virtual/input/") ||
              (StartsWith(sysfs, "/class/input/") && phys.empty());
}

bool InputDevice::IsPointing() const {
  return !isVirtual && (kind == Kind::mouse || kind == Kind::touchpad || kind == Kind::pointingStick);
}

std::string_view InputDevice::PhysicalDevice() const {
  const std::size_t at = sysfs.rfind("/input/input");
  if (at == std::string_view::npos || at + 12 == sysfs.size() ||
      sysfs.find_first_not_of("0123456789", at + 12) != std::string_view::npos)
    return sysfs;
  return sysfs.substr(0, at);
}

std::string InputDevice::BusName() const {
  switch (bus) {
    case BUS_USB: return "USB";
    case BUS_BLUETOOTH: return "Bluetooth";
    case BUS_VIRTUAL: return "virtual";
    case BUS_I8042: return "PS/2";
    case BUS_I2C: return "I2C";
    case BUS_HOST: return "host";
    case BUS_SPI: return "SPI";
    default: {
      char number[16];
      std::snprintf(number, sizeof number, "0x%02X", bus);
      return number;
    }
  }
}

const char* InputDevice::KindName(Kind kind) {
  switch (kind) {
    case Kind::remoteControl: return "remote control";
    case Kind::accelerometer: return "accelerometer";
    case Kind::pointingStick: return "pointing stick";
    case Kind::tablet: return "tablet";
    case Kind::touchpad: return "touchpad";
    case Kind::touchscreen: return "touchscreen";
    case Kind::absolutePointer: return "absolute pointer";
    case Kind::mouse: return "mouse";
    case Kind::joystick: return "joystick";
    case Kind::keyboard: return "keyboard";
    case Kind::other: break;
  }
  return "other";
}

const char* InputDevice::ReasonText(Reason reason) {
  switch (reason) {
    case Reason::counted: return "";
    case Reason::noMouseHandler: return "no mouse handler";
    case Reason::noPath: return "no isa or usb path";
    case Reason::virtualName: return "virtual name";
    case Reason::splitByCapitalI: return "split by a capital I";
    case Reason::noChunkOfItsOwn: break;
  }
  return "no chunk of its own";
}

XmlObject InputDevice::ToXml() const {
  XmlObject element;
  element.SetTag(mousexml::inputDevice);
  element.SetAttribute(xmldef::name, std::string(name));
  element.SetAttribute("kind", KindName(kind));
  element.SetAttribute("kindCaption", Translate(KindName(kind)));
  const std::string busName = BusName();
  element.SetAttribute("bus", busName);
  element.SetAttribute("busCaption", Translate(busName));
  element.SetAttribute("virtual", isVirtual ? "1" : "0");
  element.SetAttribute("pointing", IsPointing() ? "1" : "0");
  element.SetAttribute("event", std::string(eventHandler));
  element.SetAttribute("mouse", std::string(mouseHandler));
  element.SetAttribute("busType", Hex4(bus));
  element.SetAttribute("vendor", Hex4(vendor));
  element.SetAttribute("product", Hex4(product));
  element.SetAttribute("version", Hex4(version));
  element.SetAttribute("phys", std::string(phys));
  element.SetAttribute("sysfs", std::string(sysfs));
  element.SetAttribute("uniq", std::string(uniq));
  element.SetAttribute("usbMice", std::to_string(usbMice));
  element.SetAttribute("ps2Mice", std::to_string(ps2Mice));
  if (reason != Reason::counted) element.SetAttribute("reason", ReasonText(reason));
  return element;
}
