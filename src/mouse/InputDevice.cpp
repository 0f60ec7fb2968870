#include "mouse/InputDevice.h"

#include <algorithm>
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

// Against a literal, compared in place: called for nearly every line of the list.
template <std::size_t size>
bool StartsWith(std::string_view text, const char (&start)[size]) {
  if (text.size() < size - 1) return false;
  for (std::size_t i = 0; i + 1 < size; ++i)
    if (text[i] != start[i]) return false;
  return true;
}

// A digit's value, -1 for any other character: a table, since every bitmap byte is looked up.
struct HexDigits {
  signed char value[256];
  constexpr HexDigits() : value() {
    for (int c = 0; c < 256; ++c)
      value[c] = c >= '0' && c <= '9'   ? c - '0'
                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                        : -1;
  }
};
constexpr HexDigits hexDigits;

int HexDigit(char c) { return hexDigits.value[static_cast<unsigned char>(c)]; }

// The low 64 bits of a hexadecimal word; other characters count as nothing.
std::uint64_t HexWord(std::string_view word) {
  std::uint64_t value = 0;
  for (char c : word) {
    const int digit = HexDigit(c);
    if (digit >= 0) value = value << 4 | static_cast<unsigned>(digit);
  }
  return value;
}

// The low bits of a bitmap of words separated by blanks, the most significant word first,
// whatever the kernel's word width: one pass from the end of the text.
struct Bitmap {
  static constexpr unsigned size = 384;  // past BTN_STYLUS, the highest code looked at
  std::uint64_t bits[size / 64] = {};

  Bitmap(std::string_view text, unsigned wordBits) {
    unsigned index = 0, shift = 0;
    bool inWord = false;
    const unsigned words = size / wordBits;
    for (std::size_t at = text.size(); at-- > 0;) {
      const char c = text[at];
      if (c == ' ') {
        if (inWord && ++index == words) return;
        inWord = false;
        shift = 0;
        continue;
      }
      inWord = true;
      const int digit = HexDigit(c);
      if (digit < 0 || shift >= wordBits) continue;
      const unsigned bit = index * wordBits + shift;
      bits[bit / 64] |= static_cast<std::uint64_t>(digit) << (bit % 64);
      shift += 4;
    }
  }
  bool Has(unsigned n) const { return n < size && (bits[n / 64] >> (n % 64) & 1) != 0; }
};

bool HasLetterKeys(const Bitmap& key) {
  // Q..P (16-25), A..L (30-38) and Z..M (44-50): a keyboard has most of them, a remote few.
  constexpr std::uint64_t letters = 0x3ffull << 16 | 0x1ffull << 30 | 0x7full << 44;
  return __builtin_popcountll(key.bits[0] & letters) > 13;
}

// The value after "<field>=" in a line's text; without the quotes the kernel puts around
// names when `quoted`.
template <std::size_t size>
std::string_view Value(std::string_view line, const char (&field)[size], bool quoted = false) {
  if (!StartsWith(line, field)) return {};
  std::string_view value = line.substr(size - 1);
  if (quoted && value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return value;
}

// Each blank-separated word, by a hand loop: the words are short.
template <class Visit>
void ForEachWord(std::string_view text, Visit visit) {
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at != text.size() && text[at] != ' ') continue;
    if (at > start) visit(text.substr(start, at - start));
    start = at + 1;
  }
}

// "/rc/rc" in the path, sought by its rarer letters.
bool HoldsRemoteControl(std::string_view sysfs) {
  for (std::size_t at = sysfs.find("rc/rc"); at != std::string_view::npos; at = sysfs.find("rc/rc", at + 1))
    if (at > 0 && sysfs[at - 1] == '/') return true;
  return false;
}

template <std::size_t size>
bool IsHandler(std::string_view word, const char (&prefix)[size]) {
  if (word.size() < size || !StartsWith(word, prefix)) return false;
  for (std::size_t at = size - 1; at < word.size(); ++at)
    if (word[at] < '0' || word[at] > '9') return false;
  return true;
}

std::string Hex4(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

}  // namespace

void InputDevice::ReadLine(std::string_view line, bool& wide) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  if (line.size() < 3 || line[1] != ':' || line[2] != ' ') return;
  const std::string_view content = line.substr(3);
  switch (line[0]) {
    case 'I':
      // The kernel writes "Bus=%04x Vendor=%04x Product=%04x Version=%04x"; any other
      // spelling is read word by word.
      if (content.size() == 46 && StartsWith(content, "Bus=") && StartsWith(content.substr(9), "Vendor=") &&
          StartsWith(content.substr(21), "Product=") && StartsWith(content.substr(34), "Version=")) {
        bus = static_cast<unsigned>(HexWord(content.substr(4, 4)));
        vendor = static_cast<unsigned>(HexWord(content.substr(16, 4)));
        product = static_cast<unsigned>(HexWord(content.substr(29, 4)));
        version = static_cast<unsigned>(HexWord(content.substr(42, 4)));
        break;
      }
      ForEachWord(content, [this](std::string_view word) {
        const std::size_t equals = word.find('=');
        if (equals == std::string_view::npos) return;
        const std::string_view field = word.substr(0, equals);
        const auto value = static_cast<unsigned>(HexWord(word.substr(equals + 1, 8)));
        if (field == "Bus")
          bus = value;
        else if (field == "Vendor")
          vendor = value;
        else if (field == "Product")
          product = value;
        else if (field == "Version")
          version = value;
      });
      break;
    case 'N':
      name = Value(content, "Name=", true);
      break;
    case 'P':
      phys = Value(content, "Phys=");
      break;
    case 'S':
      sysfs = Value(content, "Sysfs=");
      break;
    case 'U':
      uniq = Value(content, "Uniq=");
      break;
    case 'H':
      ForEachWord(Value(content, "Handlers="), [this](std::string_view word) {
        if (eventHandler.empty() && IsHandler(word, "event")) eventHandler = word;
        if (mouseHandler.empty() && IsHandler(word, "mouse")) mouseHandler = word;
      });
      break;
    case 'B': {
      std::string_view* kept = nullptr;
      std::string_view bitmap;
      switch (content.empty() ? '\0' : content[0]) {
        case 'K':
          kept = &key, bitmap = Value(content, "KEY=");
          break;
        case 'R':
          kept = &rel, bitmap = Value(content, "REL=");
          break;
        case 'A':
          kept = &abs, bitmap = Value(content, "ABS=");
          break;
        case 'P':
          kept = &prop, bitmap = Value(content, "PROP=");
          break;
        default:
          break;
      }
      if (bitmap.empty()) kept = nullptr;
      if (kept == nullptr && !wide) bitmap = content.substr(std::min(content.find('='), content.size()));
      if (kept != nullptr) *kept = bitmap;
      for (std::size_t run = 0, at = 0; !wide && at < bitmap.size(); ++at) {
        run = bitmap[at] == ' ' ? 0 : run + 1;
        wide = run > 8;
      }
      break;
    }
    default:
      break;
  }
}

void InputDevice::Classify(unsigned w) {
  const Bitmap keys(key, w), props(prop, w), rels(rel, w), abss(abs, w);
  const bool absXY = abss.Has(ABS_X) && abss.Has(ABS_Y);
  const bool left = keys.Has(BTN_LEFT);
  if (HoldsRemoteControl(sysfs))
    kind = Kind::remoteControl;  // the kernel marks receivers as pointing sticks for mouse emulation
  else if (props.Has(INPUT_PROP_ACCELEROMETER))
    kind = Kind::accelerometer;
  else if (props.Has(INPUT_PROP_POINTING_STICK))
    kind = Kind::pointingStick;
  else if (absXY && (keys.Has(BTN_TOOL_PEN) || keys.Has(BTN_STYLUS)))
    kind = Kind::tablet;
  else if (absXY && keys.Has(BTN_TOOL_FINGER) && !props.Has(INPUT_PROP_DIRECT))
    kind = Kind::touchpad;
  else if (absXY && (keys.Has(BTN_TOUCH) || props.Has(INPUT_PROP_DIRECT)))
    kind = Kind::touchscreen;
  else if (absXY && left)
    kind = Kind::absolutePointer;
  else if (rels.Has(REL_X) && rels.Has(REL_Y) && left)
    kind = Kind::mouse;
  else if (keys.Has(BTN_JOYSTICK) || keys.Has(BTN_GAMEPAD))
    kind = Kind::joystick;
  else if (HasLetterKeys(keys))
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
    case BUS_USB:
      return "USB";
    case BUS_BLUETOOTH:
      return "Bluetooth";
    case BUS_VIRTUAL:
      return "virtual";
    case BUS_I8042:
      return "PS/2";
    case BUS_I2C:
      return "I2C";
    case BUS_HOST:
      return "host";
    case BUS_SPI:
      return "SPI";
    default: {
      char number[16];
      std::snprintf(number, sizeof number, "0x%02X", bus);
      return number;
    }
  }
}

const char* InputDevice::KindName(Kind kind) {
  switch (kind) {
    case Kind::remoteControl:
      return "remote control";
    case Kind::accelerometer:
      return "accelerometer";
    case Kind::pointingStick:
      return "pointing stick";
    case Kind::tablet:
      return "tablet";
    case Kind::touchpad:
      return "touchpad";
    case Kind::touchscreen:
      return "touchscreen";
    case Kind::absolutePointer:
      return "absolute pointer";
    case Kind::mouse:
      return "mouse";
    case Kind::joystick:
      return "joystick";
    case Kind::keyboard:
      return "keyboard";
    case Kind::other:
      break;
  }
  return "other";
}

const char* InputDevice::ReasonText(Reason reason) {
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
      break;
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
