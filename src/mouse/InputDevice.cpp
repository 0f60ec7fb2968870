#include "mouse/InputDevice.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "framework/Translator.h"
#include "framework/XmlObject.h"
#include "framework/xmldef.h"
#include "mouse/mousexml.h"

namespace {

// Event codes and properties of the kernel's input ABI.
constexpr unsigned REL_X = 0x00, REL_Y = 0x01;
constexpr unsigned ABS_X = 0x00, ABS_Y = 0x01;
constexpr unsigned KEY_Q = 16, KEY_M = 50;  // the lowest and highest letter key
constexpr unsigned BTN_LEFT = 0x110, BTN_JOYSTICK = 0x120, BTN_GAMEPAD = 0x130;
constexpr unsigned BTN_TOOL_PEN = 0x140, BTN_TOOL_FINGER = 0x145, BTN_TOUCH = 0x14a, BTN_STYLUS = 0x14b;
constexpr unsigned INPUT_PROP_DIRECT = 1, INPUT_PROP_POINTING_STICK = 5, INPUT_PROP_ACCELEROMETER = 6;

constexpr unsigned BUS_USB = 0x03, BUS_BLUETOOTH = 0x05, BUS_VIRTUAL = 0x06, BUS_I8042 = 0x11, BUS_I2C = 0x18,
                   BUS_HOST = 0x19, BUS_SPI = 0x1C;

// The `size` characters from `at`, known to lie inside the text: no bounds check, no exception
// path on the way of every line.
std::string_view Part(std::string_view text, std::size_t at, std::size_t size) { return {text.data() + at, size}; }

// Against a literal of known length, which the compiler compares in a few loads: called for
// nearly every line of the list.
template <std::size_t size>
bool StartsWith(std::string_view text, const char (&start)[size]) {
  return text.size() >= size - 1 && std::memcmp(text.data(), start, size - 1) == 0;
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

// Where the word that ends at `end` starts: after the blank before it, or at the start. By
// std::find, which the library unrolls, as the words of a keyboard's bitmap run long.
std::size_t WordStart(std::string_view text, std::size_t end) {
  const auto before = std::make_reverse_iterator(text.begin() + end);
  return static_cast<std::size_t>(std::find(before, text.rend(), ' ').base() - text.begin());
}

// The words of a bitmap that hold the codes looked at, worked out for either word width once:
// bit i stands for word i counted from the right end.
struct Words {
  unsigned of32 = 0, of64 = 0;
  constexpr Words(std::initializer_list<unsigned> codes) {
    for (unsigned code : codes) {
      of32 |= 1u << code / 32;
      of64 |= 1u << code / 64;
    }
  }
  unsigned Of(unsigned wordBits) const { return wordBits == 64 ? of64 : of32; }
};

// The bits of a bitmap that the classification looks at. The words are separated by blanks,
// the most significant first, so they are counted from the right end; only the words that
// hold one of the codes asked for are parsed, the others are only stepped over.
struct Bitmap {
  static constexpr unsigned size = 384;  // past BTN_STYLUS, the highest code looked at
  std::uint64_t bits[size / 64] = {};

  Bitmap(std::string_view text, unsigned wordBits, const Words& words) {
    const unsigned wanted = words.Of(wordBits);
    std::size_t end = text.size();
    for (unsigned index = 0; wanted >> index != 0;) {
      const std::size_t start = WordStart(text, end);
      if (start < end) {  // blanks side by side part no word
        if (wanted >> index & 1) Put(index, wordBits, HexWord(Part(text, start, end - start)));
        ++index;
      }
      if (start == 0) return;
      end = start - 1;
    }
  }
  bool Has(unsigned n) const { return n < size && (bits[n / 64] >> (n % 64) & 1) != 0; }

 private:
  // A word of a 32-bit kernel keeps its low eight digits, as the kernel's long does.
  void Put(unsigned index, unsigned wordBits, std::uint64_t word) {
    if (wordBits < 64) word &= (std::uint64_t{1} << wordBits) - 1;
    const unsigned bit = index * wordBits;
    bits[bit / 64] |= word << (bit % 64);
  }
};

// The codes each bitmap is asked for below.
constexpr Words keyWords{KEY_Q,        KEY_M,        BTN_LEFT,        BTN_JOYSTICK, BTN_GAMEPAD,
                         BTN_TOOL_PEN, BTN_STYLUS, BTN_TOOL_FINGER, BTN_TOUCH};
constexpr Words propWords{INPUT_PROP_DIRECT, INPUT_PROP_POINTING_STICK, INPUT_PROP_ACCELEROMETER};
constexpr Words relWords{REL_X, REL_Y}, absWords{ABS_X, ABS_Y};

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
  std::string_view value = Part(line, size - 1, line.size() - (size - 1));
  if (quoted && value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = Part(value, 1, value.size() - 2);
  return value;
}

// Each blank-separated word, by a hand loop: the words are short.
template <class Visit>
void ForEachWord(std::string_view text, Visit visit) {
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at != text.size() && text[at] != ' ') continue;
    if (at > start) visit(Part(text, start, at - start));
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

// Blanks, tabs and a carriage return only: such a line ends a record.
bool IsBlank(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r') return false;
  return true;
}

// The line that starts at `at` (at most the list's end), without its newline.
std::string_view LineAt(std::string_view list, std::size_t at) {
  const std::size_t rest = list.size() - at;
  const void* newline = std::memchr(list.data() + at, '\n', rest);
  return {list.data() + at, newline == nullptr ? rest : static_cast<std::size_t>(static_cast<const char*>(newline) - (list.data() + at))};
}

std::string Hex4(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

}  // namespace

std::size_t InputDevice::NextRecord(std::string_view list, std::size_t at) {
  while (at < list.size()) {
    const std::string_view line = LineAt(list, at);
    if (!IsBlank(line)) return at;
    at += line.size() + 1;
  }
  return list.size();
}

// The lines are read here, not by the list, so that reading one costs no call of its own.
void InputDevice::Read(std::string_view list, bool& wide) {
  std::size_t at = begin;
  while (at < list.size()) {
    const std::string_view line = LineAt(list, at);
    if (!ReadLine(line, wide)) break;
    at += line.size() + 1;
  }
  text = list.substr(begin, std::min(at, list.size()) - begin);
}

bool InputDevice::ReadLine(std::string_view line, bool& wide) {
  std::string_view content = line;
  while (!content.empty() && (content.back() == '\r' || content.back() == ' ')) content.remove_suffix(1);
  // Only a line of another kind can be blank: "X:" is not.
  if (content.size() < 3 || content[1] != ':' || content[2] != ' ') return !IsBlank(line);
  const char kind = content[0];
  content.remove_prefix(3);
  switch (kind) {
    case 'I':
      ReadIds(content);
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
      ReadHandlers(Value(content, "Handlers="));
      break;
    case 'B':
      ReadBitmap(content, wide);
      break;
    default:
      break;
  }
  return true;
}

void InputDevice::ReadIds(std::string_view ids) {
  // The kernel writes "Bus=%04x Vendor=%04x Product=%04x Version=%04x"; any other spelling
  // is read word by word.
  if (ids.size() == 46 && StartsWith(ids, "Bus=") && StartsWith(Part(ids, 9, 7), "Vendor=") &&
      StartsWith(Part(ids, 21, 8), "Product=") && StartsWith(Part(ids, 34, 8), "Version=")) {
    bus = static_cast<unsigned>(HexWord(Part(ids, 4, 4)));
    vendor = static_cast<unsigned>(HexWord(Part(ids, 16, 4)));
    product = static_cast<unsigned>(HexWord(Part(ids, 29, 4)));
    version = static_cast<unsigned>(HexWord(Part(ids, 42, 4)));
    return;
  }
  ForEachWord(ids, [this](std::string_view word) {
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
}

void InputDevice::ReadHandlers(std::string_view handlers) {
  ForEachWord(handlers, [this](std::string_view word) {
    if (eventHandler.empty() && IsHandler(word, "event")) eventHandler = word;
    if (mouseHandler.empty() && IsHandler(word, "mouse")) mouseHandler = word;
  });
}

void InputDevice::ReadBitmap(std::string_view line, bool& wide) {
  std::string_view* kept = nullptr;
  std::string_view bitmap;
  switch (line.empty() ? '\0' : line[0]) {
    case 'K':
      kept = &key, bitmap = Value(line, "KEY=");
      break;
    case 'R':
      kept = &rel, bitmap = Value(line, "REL=");
      break;
    case 'A':
      kept = &abs, bitmap = Value(line, "ABS=");
      break;
    case 'P':
      kept = &prop, bitmap = Value(line, "PROP=");
      break;
    default:
      break;
  }
  if (bitmap.empty()) kept = nullptr;
  if (kept != nullptr) *kept = bitmap;
  if (wide) return;
  // Every bitmap tells the word width, the ones not kept as well.
  if (kept == nullptr) bitmap = line.substr(std::min(line.find('='), line.size()));
  for (std::size_t run = 0, at = 0; !wide && at < bitmap.size(); ++at) {
    run = bitmap[at] == ' ' ? 0 : run + 1;
    wide = run > 8;
  }
}

void InputDevice::Classify(unsigned w) {
  const Bitmap keys(key, w, keyWords), props(prop, w, propWords), rels(rel, w, relWords), abss(abs, w, absWords);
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
