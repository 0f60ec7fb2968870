#include "input/InputDevice.h"

#include <cctype>
#include <charconv>
#include <utility>

#include "framework/Translator.h"
#include "framework/XmlObject.h"
#include "framework/xmldef.h"
#include "input/ListText.h"

namespace {

using listtext::ForEachWord;
using listtext::HexWord;
using listtext::Trimmed;

// The kernel's buses by number (BUS_PCI to BUS_AMD_SFH), named as a technician knows them.
constexpr std::pair<unsigned, const char*> busNames[] = {
    {0x01, "PCI"},      {0x02, "ISA Plug and Play"}, {0x03, "USB"},         {0x04, "HIL"},
    {0x05, "Bluetooth"}, {0x06, "virtual"},          {0x10, "ISA"},         {0x11, "PS/2"},
    {0x12, "XT keyboard"}, {0x13, "serial"},         {0x14, "game port"},   {0x15, "parallel port"},
    {0x16, "Amiga"},    {0x17, "ADB"},               {0x18, "I2C"},         {0x19, "host"},
    {0x1A, "GSC"},      {0x1B, "Atari"},             {0x1C, "SPI"},         {0x1D, "RMI"},
    {0x1E, "CEC"},      {0x1F, "Intel ISH"},         {0x20, "AMD SFH"},
};

// What pointing sticks are called where the kernel is too old to mark them, in lower case.
constexpr const char* pointingStickNames[] = {"trackpoint", "pointing stick", "trackstick", "dualpoint stick"};

constexpr std::size_t npos = std::string_view::npos;

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// The value after "<field>=" in a line's text, "" when the text does not start with it; without
// the quotes the kernel puts around names when `quoted`.
std::string_view Value(std::string_view text, std::string_view field, bool quoted = false) {
  if (text.size() <= field.size() || !StartsWith(text, field) || text[field.size()] != '=') return {};
  std::string_view value = text.substr(field.size() + 1);
  if (quoted && value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return value;
}

// Digits only, at least one.
bool IsNumber(std::string_view text) {
  unsigned long long number = 0;
  const char* const end = text.data() + text.size();
  // A number too large for the type still ends where its digits end.
  return !text.empty() && std::from_chars(text.data(), end, number).ptr == end;
}

// "event12", "mouse0": the prefix and a number.
bool IsHandler(std::string_view word, std::string_view prefix) {
  return StartsWith(word, prefix) && IsNumber(word.substr(prefix.size()));
}

bool NamesPointingStick(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* stick : pointingStickNames)
    if (lower.find(stick) != std::string::npos) return true;
  return false;
}

// Q..P, A..L and Z..M: a keyboard has most of them, a remote control few.
bool HasLetterKeys(const Capabilities& capabilities) {
  unsigned letters = 0;
  constexpr unsigned rows[][2] = {{KEY_Q, KEY_P}, {KEY_A, KEY_L}, {KEY_Z, KEY_M}};
  for (const auto& [first, last] : rows)
    for (unsigned code = first; code <= last; ++code) letters += capabilities.HasKey(code);
  return letters > 13;
}

// `value` in lower-case hexadecimal, at least `digits` of them.
std::string Hex(unsigned value, std::size_t digits) {
  char text[16];
  const std::string hex(text, std::to_chars(text, text + sizeof text, value, 16).ptr);
  return hex.size() < digits ? std::string(digits - hex.size(), '0') + hex : hex;
}

}  // namespace

void InputDevice::ReadLine(std::string_view line, bool& wide) {
  // "X: " and the fields; other lines are stepped over.
  if (line.size() < 3 || line[1] != ':' || line[2] != ' ') return;
  if (line[0] == 'B') {
    // Every bitmap tells the word width, the ones not read as well; they are read once it is known.
    wide = wide || Capabilities::HasWideWord(line);
    return;
  }
  const std::string_view content = Trimmed(line.substr(3));
  if (content.empty()) return;  // "X:" and blanks hold no field
  switch (line[0]) {
    case 'I':
      ReadIds(content);
      break;
    case 'N':
      name = Value(content, "Name", true);
      break;
    case 'P':
      phys = Value(content, "Phys");
      break;
    case 'S':
      sysfs = Value(content, "Sysfs");
      break;
    case 'U':
      uniq = Value(content, "Uniq");
      break;
    case 'H':
      ReadHandlers(Value(content, "Handlers"));
      break;
    default:
      break;
  }
}

void InputDevice::ReadIds(std::string_view ids) {
  // The kernel writes "Bus=%04x Vendor=%04x Product=%04x Version=%04x": read at those places;
  // any other spelling word by word.
  if (ids.size() == 46 && StartsWith(ids, "Bus=") && StartsWith(ids.substr(9), "Vendor=") &&
      StartsWith(ids.substr(21), "Product=") && StartsWith(ids.substr(34), "Version=")) {
    bus = static_cast<unsigned>(HexWord(ids.substr(4, 4)));
    vendor = static_cast<unsigned>(HexWord(ids.substr(16, 4)));
    product = static_cast<unsigned>(HexWord(ids.substr(29, 4)));
    version = static_cast<unsigned>(HexWord(ids.substr(42, 4)));
    return;
  }
  ForEachWord(ids, [this](std::string_view word) {
    const std::size_t equals = word.find('=');
    if (equals == npos) return;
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
}

void InputDevice::ReadHandlers(std::string_view handlers) {
  handlerList = handlers;
  ForEachWord(handlers, [this](std::string_view word) {
    if (eventHandler.empty() && IsHandler(word, "event")) eventHandler = word;
    if (mouseHandler.empty() && IsHandler(word, "mouse")) mouseHandler = word;
  });
}

void InputDevice::Classify(unsigned wordBits) {
  capabilities = Capabilities(text, wordBits);
  const auto key = [this](unsigned code) { return capabilities.HasKey(code); };
  const auto prop = [this](unsigned code) { return capabilities.HasProperty(code); };
  const auto abs = [this](unsigned code) { return capabilities.HasAbsolute(code); };
  const bool absXY = abs(ABS_X) && abs(ABS_Y);
  const bool pen = key(BTN_TOOL_PEN) || key(BTN_STYLUS);
  // Three axes and nothing to press or touch: an accelerometer, also where the kernel is too
  // old to mark it.
  const bool motionOnly = absXY && abs(ABS_Z) && !capabilities.HasAnyKey() && !abs(ABS_MT_POSITION_X);
  if (sysfs.find("/rc/rc") != npos)
    kind = Kind::remoteControl;  // the kernel marks receivers as pointing sticks for mouse emulation
  else if (prop(INPUT_PROP_ACCELEROMETER) || motionOnly)
    kind = Kind::accelerometer;
  else if (prop(INPUT_PROP_POINTING_STICK))
    kind = Kind::pointingStick;
  else if (absXY && pen)
    kind = Kind::tablet;
  else if (absXY && key(BTN_TOOL_FINGER) && !prop(INPUT_PROP_DIRECT))
    kind = Kind::touchpad;
  else if (absXY && (key(BTN_TOUCH) || prop(INPUT_PROP_DIRECT)))
    kind = Kind::touchscreen;
  else if (absXY && key(BTN_LEFT))
    kind = Kind::absolutePointer;
  else if (capabilities.HasRelative(REL_X) && capabilities.HasRelative(REL_Y) && key(BTN_LEFT))
    kind = NamesPointingStick(name) ? Kind::pointingStick : Kind::mouse;  // an old kernel's stick moves as a mouse
  else if (key(BTN_JOYSTICK) || key(BTN_GAMEPAD))
    kind = Kind::joystick;
  else if (HasLetterKeys(capabilities))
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
  // An old kernel's "/class/input/inputN" names the input device alone, not the hardware
  // behind it: cut, every such record would look like one device.
  if (!StartsWith(sysfs, "/devices/")) return sysfs;
  const std::size_t at = sysfs.rfind("/input/input");
  if (at == npos || !IsNumber(sysfs.substr(at + 12))) return sysfs;
  return sysfs.substr(0, at);
}

std::string InputDevice::BusName() const {
  for (const auto& [number, busName] : busNames)
    if (number == bus) return busName;
  std::string number = Hex(bus, 2);
  for (char& c : number) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "0x" + number;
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

std::string InputDevice::Handlers() const {
  std::string list;
  ForEachWord(handlerList, [&list](std::string_view word) {
    word = Trimmed(word);
    if (word.empty()) return;
    if (!list.empty()) list += ' ';
    list += word;
  });
  return list;
}

void InputDevice::Describe(XmlObject& element) const {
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
  element.SetAttribute("handlers", Handlers());
  element.SetAttribute("busType", Hex(bus, 4));
  element.SetAttribute("vendor", Hex(vendor, 4));
  element.SetAttribute("product", Hex(product, 4));
  element.SetAttribute("version", Hex(version, 4));
  element.SetAttribute("phys", std::string(phys));
  element.SetAttribute("sysfs", std::string(sysfs));
  element.SetAttribute("uniq", std::string(uniq));
}
