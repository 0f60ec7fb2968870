#pragma once
#include <string>
#include <string_view>

#include "input/Capabilities.h"

class XmlObject;

// One record of the kernel's input-device list: what the kernel says of the device and what its
// capabilities make of it. The texts are views into the list's text, which outlives them.
class InputDevice {
 public:
  enum class Kind {
    remoteControl,
    accelerometer,
    pointingStick,
    tablet,
    touchpad,
    touchscreen,
    absolutePointer,
    mouse,
    joystick,
    keyboard,
    other
  };

  // A record whose first line starts at `begin` in the whole list.
  explicit InputDevice(std::size_t begin) : begin(begin) {}
  // Reads one line of the record, without its newline; blank lines end a record and are not
  // handed here. `wide` is set when a bitmap word has more than eight hexadecimal digits, which
  // only a 64-bit kernel writes.
  void ReadLine(std::string_view line, bool& wide);
  // The record ends at `end` in `list`, before the blank line that ends it or at the list's end.
  void SetEnd(std::string_view list, std::size_t end) { text = list.substr(begin, end - begin); }
  // Capabilities, kind and virtuality, with the kernel's word width in bits (32 or 64), known
  // once every record is read: where a key code lies in the key bitmap depends on it.
  void Classify(unsigned wordBits);

  std::size_t Begin() const { return begin; }
  std::size_t End() const { return begin + text.size(); }
  std::string_view Text() const { return text; }
  std::string_view Name() const { return name; }
  // The handlers as the kernel lists them ("sysrq kbd event3 leds"), one blank between two.
  std::string Handlers() const;
  // The first "eventN" of the handlers, "" when there is none.
  std::string_view EventHandler() const { return eventHandler; }
  const Capabilities& GetCapabilities() const { return capabilities; }
  Kind GetKind() const { return kind; }
  bool IsVirtual() const { return isVirtual; }
  // A real mouse, touchpad or pointing stick.
  bool IsPointing() const;
  // The Sysfs path without its last "/input/inputN": equal for interfaces of one device.
  std::string_view PhysicalDevice() const;

  // "USB", "Bluetooth", ..., or the bus number as "0x17".
  std::string BusName() const;
  static const char* KindName(Kind kind);
  // The attributes of the device's element in the input-devices reply: the kernel's facts, the
  // kind and the bus, with their captions.
  void Describe(XmlObject& element) const;

 private:
  void ReadIds(std::string_view ids);
  void ReadHandlers(std::string_view handlers);

  std::string_view text;
  std::size_t begin;
  std::string_view name, phys, sysfs, uniq, handlerList, eventHandler, mouseHandler;
  Capabilities capabilities;
  unsigned bus = 0, vendor = 0, product = 0, version = 0;
  Kind kind = Kind::other;
  bool isVirtual = false;
};
