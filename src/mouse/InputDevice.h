#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class XmlObject;

// One record of the kernel's input-device list: what the kernel says of the device, what its
// capabilities make of it, and how the mouse count of the identification judged it. The texts
// are views into the list's text, which outlives them.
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
  // Why the mouse count left the record out; `counted` when it did not.
  enum class Reason { counted, noMouseHandler, noPath, virtualName, splitByCapitalI, noChunkOfItsOwn };

  // The list's lines one after the other, their newlines found for a block of 64 bytes at a
  // time: the lines are short, and a search of its own for each cost more than reading it.
  class Lines {
   public:
    explicit Lines(std::string_view list);
    // Moves to the next line; false when there is none.
    bool Next();
    std::string_view List() const { return list; }
    // The line moved to, without its newline, and where it starts in the list.
    std::string_view Line() const { return {list.data() + start, end - start}; }
    std::size_t Start() const { return start; }

   private:
    std::uint64_t NewlinesOf(std::size_t block) const;

    std::string_view list;
    std::size_t start = 0, end = 0;  // of the line moved to
    std::size_t next = 0;            // where the next line starts
    std::size_t block = 0;           // where the block of `newlines` starts, a multiple of 64
    std::uint64_t newlines = 0;      // bit i set: a newline at block + i not handed out yet
  };

  // Moves to the first line of the next record, past blank lines; false when none is left.
  static bool NextRecord(Lines& lines);
  // A record that starts at `begin` in the whole list.
  explicit InputDevice(std::size_t begin) : begin(begin) {}
  // Reads the record's lines, from the one `lines` is at up to the blank line that ends it or
  // the list's end. `wide` is set when a bitmap word has more than eight hexadecimal digits,
  // which only a 64-bit kernel writes; once set, not sought.
  void Read(Lines& lines, bool& wide);
  // Kind and virtuality, with the kernel's word width in bits (32 or 64).
  void Classify(unsigned wordBits);
  void SetVerdict(int usb, int ps2, Reason why) {
    usbMice = usb;
    ps2Mice = ps2;
    reason = why;
  }

  std::size_t Begin() const { return begin; }
  std::size_t End() const { return begin + text.size(); }
  std::string_view Text() const { return text; }
  std::string_view Name() const { return name; }
  // The first "eventN" of the handlers, "" when there is none.
  std::string_view EventHandler() const { return eventHandler; }
  Kind GetKind() const { return kind; }
  bool IsVirtual() const { return isVirtual; }
  // A real mouse, touchpad or pointing stick.
  bool IsPointing() const;
  // The Sysfs path without its last "/input/inputN": equal for interfaces of one device.
  std::string_view PhysicalDevice() const;
  int UsbMice() const { return usbMice; }
  int Ps2Mice() const { return ps2Mice; }
  Reason GetReason() const { return reason; }

  // "USB", "Bluetooth", ..., or the bus number as "0x17".
  std::string BusName() const;
  static const char* KindName(Kind kind);
  static const char* ReasonText(Reason reason);
  // The element of the input-devices reply.
  XmlObject ToXml() const;

 private:
  // One line of the record, without its newline, with `before` bytes of the list before it;
  // false when it is blank and ends the record.
  bool ReadLine(std::string_view line, std::size_t before, bool& wide);
  // The contents of the I: and H: lines after their "X: "; a whole B: line, with the blanks
  // and carriage return it may end in.
  void ReadIds(std::string_view ids);
  void ReadHandlers(std::string_view handlers);
  void ReadBitmap(std::string_view line, std::size_t before, bool& wide);
  // A "B: KEY=" line with a value, without the blanks it ends in.
  void ReadKeys(std::string_view line, std::size_t before, bool wide);

  // The key codes the kind is told by. Where a code lies in the key bitmap depends on the
  // kernel's word width, known only once every record is read: kept for either width.
  struct Keys {
    bool letters = false, left = false, joystick = false, pen = false, finger = false, touch = false;
  };

  std::string_view text;
  std::size_t begin;
  std::string_view name, phys, sysfs, uniq, eventHandler, mouseHandler;
  Keys keys32, keys64;
  std::uint8_t props = 0, rels = 0, abss = 0;  // the low bits of those bitmaps, which hold every code looked at
  unsigned bus = 0, vendor = 0, product = 0, version = 0;
  Kind kind = Kind::other;
  bool isVirtual = false;
  int usbMice = 0;
  int ps2Mice = 0;
  Reason reason = Reason::noChunkOfItsOwn;
};
