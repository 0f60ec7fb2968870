// The inventory of the kernel's input devices on real lists: every record's kind, bus,
// virtuality and the mouse count's verdict; the identification by devices beside the default
// one, whose reply must not change by a byte.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "MouseFixture.h"
#include "device/Device.h"
#include "framework/xmldef.h"
#include "input/InputDeviceList.h"
#include "mouse/Mouseid.h"

namespace {

// One record of a kernel list with everything the inventory should say of it. The classification
// (kind, bus, isVirtual) and the count (usb, ps2, reason) are judged apart: a touchscreen with a
// mouse handler is counted as a USB mouse and still has the kind touchscreen.
struct ListedRecord {
  const char* name;
  const char* kind;
  const char* bus;
  // Not tied to the reason: the Macintosh emulation is virtual but left uncounted for its path,
  // while PS/2 Generic Mouse isn't virtual and is left uncounted for its name.
  bool isVirtual;
  int usb;  // what the mouse count counts in this record
  int ps2;
  const char* reason;  // "" when counted
};

// A device expected from the identification by devices. The description joins bus and kind, as in
// I2C Touchpad, and kernelName is the name from the list.
struct Opted {
  const char* description;
  // Empty where the list gives no event node; the device property must then be missing altogether,
  // not present and empty.
  const char* deviceFile;
  const char* kernelName;
};

// Ties one list to three results that need not agree: its records, the fixed reply of the default
// identification and the devices of the other one. For laptop-glidepoint.txt the records count
// three PS/2 mice, the keyboard among them, the default reply is ps2.xml and two devices are
// expected.
struct ListCase {
  const char* fixture;
  // Width of the bitmap words, 32 or 64, that the list parser has to find from the text alone,
  // since the tests never pass it in.
  unsigned wordBits;
  std::vector<ListedRecord> records;
  const char* defaultReply;    // the default identification's reply, in tests/fixtures/id-replies
  std::vector<Opted> devices;  // the identification by devices, mouse0, mouse1, ...
};

// These are the exact texts ReasonText gives for a verdict, compared as strings and also expected
// in the reason attribute of the InputDevices reply.
const char* const none = "";
const char* const noMouse = "no mouse handler";
const char* const noPath = "no isa or usb path";
const char* const virtualName = "virtual name";

// Built once on the first call and kept until the program ends, so the reference stays valid. An
// entry without devices isn't the same as one without a counted mouse:
// touchscreen-mouse-handler.txt counts one USB mouse and expects no device, while
// bluetooth-mouse.txt counts none and expects one.
const std::vector<ListCase>& Cases() {
  static const std::vector<ListCase> cases = {
      {"desktop-mac-emulation.txt",
       32,
       {{"Macintosh mouse button emulation", "mouse", "ADB", true, 0, 0, noPath},
        // "ImPS/2" splits the record, but the path and the handler stay in one chunk.
        {"ImPS/2 Generic Wheel Mouse", "mouse", "PS/2", false, 0, 1, none},
        {"Microsoft Microsoft Wheel Mouse Optical", "mouse", "USB", false, 1, 0, none}},
       "usb-and-ps2.xml",
       {{"PS/2 Mouse", "/dev/input/event7", "ImPS/2 Generic Wheel Mouse"},
        {"USB Mouse", "/dev/input/event9", "Microsoft Microsoft Wheel Mouse Optical"}}},
      {"laptop-glidepoint.txt",
       32,
       {{"AT Translated Set 2 keyboard", "keyboard", "PS/2", false, 0, 1, none},
        {"PS/2 Mouse", "mouse", "PS/2", false, 0, 1, none},
        {"AlpsPS/2 ALPS GlidePoint", "touchpad", "PS/2", false, 0, 1, none}},
       "ps2.xml",
       // No Sysfs lines: nothing says the two share a controller, so both count.
       {{"PS/2 Mouse", "", "PS/2 Mouse"}, {"PS/2 Touchpad", "", "AlpsPS/2 ALPS GlidePoint"}}},
      {"laptop-jog-dial.txt",
       32,
       {{"PC Speaker", "other", "ISA", false, 0, 0, noMouse},
        {"Sony VAIO Jog Dial", "other", "ISA", false, 0, 0, noPath},
        {"Logitech USB Mouse", "mouse", "USB", false, 1, 0, none},
        {"SynPS/2 Synaptics TouchPad", "touchpad", "PS/2", false, 0, 1, none}},
       "usb-and-ps2.xml",
       {{"USB Mouse", "/dev/input/event3", "Logitech USB Mouse"},
        {"PS/2 Touchpad", "/dev/input/event4", "SynPS/2 Synaptics TouchPad"}}},
      {"laptop-receiver-touchpad.txt",
       64,
       {{"AT Translated Set 2 keyboard", "keyboard", "PS/2", false, 0, 0, noMouse},
        {"Logitech USB Receiver Mouse", "mouse", "USB", false, 1, 0, none},
        {"SynPS/2 Synaptics TouchPad", "touchpad", "I2C", false, 0, 1, none}},
       "usb-and-ps2.xml",
       {{"USB Mouse", "/dev/input/event7", "Logitech USB Receiver Mouse"},
        {"I2C Touchpad", "/dev/input/event9", "SynPS/2 Synaptics TouchPad"}}},
      {"ps2-i8042-mouse.txt",
       64,
       {{"Power Button", "other", "host", false, 0, 0, noMouse},
        {"AT Translated Set 2 keyboard", "keyboard", "PS/2", false, 0, 0, noMouse},
        {"PS/2 Logitech Wheel Mouse", "mouse", "PS/2", false, 0, 1, none},
        {"PC Speaker", "other", "ISA", false, 0, 0, noMouse}},
       "ps2.xml",
       {{"PS/2 Mouse", "/dev/input/event2", "PS/2 Logitech Wheel Mouse"}}},
      {"usb-mouse.txt",
       64,
       {{"Power Button", "other", "host", false, 0, 0, noMouse},
        {"Dell KB216 Wired Keyboard", "keyboard", "USB", false, 0, 0, noMouse},
        {"PixArt USB Optical Mouse", "mouse", "USB", false, 1, 0, none}},
       "usb.xml",
       {{"USB Mouse", "/dev/input/event4", "PixArt USB Optical Mouse"}}},
      {"virtual-machine.txt",
       64,
       {{"Power Button", "other", "host", false, 0, 0, noMouse},
        {"AT Translated Set 2 keyboard", "keyboard", "PS/2", false, 0, 0, noMouse},
        {"ImExPS/2 Generic Explorer Mouse", "mouse", "PS/2", false, 0, 1, none},
        {"VirtualBox USB Tablet", "absolute pointer", "USB", false, 0, 0, virtualName},
        {"VirtualBox mouse integration", "absolute pointer", "ISA", false, 0, 0, noPath}},
       "ps2.xml",
       {{"PS/2 Mouse", "/dev/input/event3", "ImExPS/2 Generic Explorer Mouse"}}},
      {"keyboard-only.txt",
       64,
       {{"Power Button", "other", "host", false, 0, 0, noMouse},
        {"Sleep Button", "other", "host", false, 0, 0, noMouse},
        {"AT Translated Set 2 keyboard", "keyboard", "PS/2", false, 0, 0, noMouse},
        {"PC Speaker", "other", "ISA", false, 0, 0, noMouse}},
       "ps2.xml",
       {}},
      {"thinkpad-split-names.txt",
       64,
       {{"Lid Switch", "other", "host", false, 0, 0, noMouse},
        {"AT Translated Set 2 keyboard", "keyboard", "PS/2", false, 0, 0, noMouse},
        {"SynPS/2 Synaptics TouchPad", "touchpad", "PS/2", false, 0, 1, none},
        // Behind the touchpad's pass-through port: no isa path, so never counted.
        {"TPPS/2 IBM TrackPoint", "pointing stick", "PS/2", false, 0, 0, noPath},
        {"Integrated Camera: Integrated C", "other", "USB", false, 0, 0, noMouse},
        {"HDA Intel PCH Mic", "other", "0x00", false, 0, 0, noMouse},
        {"ThinkPad Extra Buttons", "other", "host", false, 0, 0, noMouse}},
       "ps2.xml",
       {{"PS/2 Touchpad", "/dev/input/event4", "SynPS/2 Synaptics TouchPad"},
        {"PS/2 Pointing Stick", "/dev/input/event5", "TPPS/2 IBM TrackPoint"}}},
      {"empty.txt", 32, {}, "ps2.xml", {}},
      {"bluetooth-mouse.txt",
       64,
       {{"Power Button", "other", "host", false, 0, 0, noMouse},
        {"Logitech M557", "mouse", "Bluetooth", false, 0, 0, noPath}},
       "ps2.xml",
       {{"Bluetooth Mouse", "/dev/input/event5", "Logitech M557"}}},
      {"bluetooth-le-uhid.txt",
       64,
       {{"Power Button", "other", "host", false, 0, 0, noMouse},
        // Bluetooth LE lives under /devices/virtual/misc/uhid/ and is real.
        {"MX Anywhere 3 Mouse", "mouse", "Bluetooth", false, 0, 0, noPath},
        {"Virtual Mouse Helper", "mouse", "virtual", true, 0, 0, noPath}},
       "ps2.xml",
       {{"Bluetooth Mouse", "/dev/input/event4", "MX Anywhere 3 Mouse"}}},
      {"i2c-touchpad-trackpoint.txt",
       64,
       {{"AT Translated Set 2 keyboard", "keyboard", "PS/2", false, 0, 0, noMouse},
        {"SYNA8004:00 06CB:CD8B Mouse", "mouse", "I2C", false, 0, 0, noPath},
        {"SYNA8004:00 06CB:CD8B Touchpad", "touchpad", "I2C", false, 0, 0, noPath},
        {"TPPS/2 Elan TrackPoint", "pointing stick", "PS/2", false, 0, 1, none}},
       "ps2.xml",
       // The touchpad's two interfaces count once, at the first one's place, as the touchpad.
       {{"I2C Touchpad", "/dev/input/event13", "SYNA8004:00 06CB:CD8B Touchpad"},
        {"PS/2 Pointing Stick", "/dev/input/event5", "TPPS/2 Elan TrackPoint"}}},
      {"touchscreen-mouse-handler.txt",
       64,
       {{"Power Button", "other", "host", false, 0, 0, noMouse},
        {"ELAN Touchscreen", "touchscreen", "USB", false, 1, 0, none}},
       "usb.xml",
       {}},
      {"graphics-tablet.txt",
       64,
       {{"Power Button", "other", "host", false, 0, 0, noMouse},
        {"Wacom Intuos S Pen", "tablet", "USB", false, 1, 0, none}},
       "usb.xml",
       {}},
      {"game-pad.txt",
       64,
       {{"Microsoft X-Box 360 pad", "joystick", "USB", false, 0, 0, noMouse},
        {"PixArt USB Optical Mouse", "mouse", "USB", false, 1, 0, none}},
       "usb.xml",
       {{"USB Mouse", "/dev/input/event9", "PixArt USB Optical Mouse"}}},
      {"vm-tablet.txt",
       64,
       {{"AT Translated Set 2 keyboard", "keyboard", "PS/2", false, 0, 0, noMouse},
        {"QEMU QEMU USB Tablet", "absolute pointer", "USB", false, 1, 0, none}},
       "usb.xml",
       {}},
      // Read as 64-bit words, the mouse would have no left button.
      {"kernel-32bit.txt",
       32,
       {{"AT Translated Set 2 keyboard", "keyboard", "PS/2", false, 0, 0, noMouse},
        {"Logitech Optical USB Mouse", "mouse", "USB", false, 1, 0, none},
        {"Logitech Driving Force", "joystick", "USB", false, 0, 0, noMouse}},
       "usb.xml",
       {{"USB Mouse", "/dev/input/event3", "Logitech Optical USB Mouse"}}},
      {"crlf.txt",
       64,
       {{"AT Translated Set 2 keyboard", "keyboard", "PS/2", false, 0, 0, noMouse},
        {"Logitech USB Optical Mouse", "mouse", "USB", false, 1, 0, none}},
       "usb.xml",
       {{"USB Mouse", "/dev/input/event5", "Logitech USB Optical Mouse"}}},
      // The PS/2 mouse has no B: lines and so no capabilities; no final blank line.
      {"no-capabilities.txt",
       64,
       {{"Power Button", "other", "host", false, 0, 0, noMouse},
        {"PS/2 Logitech Mouse", "other", "PS/2", false, 0, 1, none},
        {"PixArt USB Optical Mouse", "mouse", "USB", false, 1, 0, none}},
       "usb-and-ps2.xml",
       {{"USB Mouse", "/dev/input/event9", "PixArt USB Optical Mouse"}}},
      {"remote-control.txt",
       32,
       {{"ITE8708 CIR transceiver", "remote control", "host", false, 0, 0, noMouse},
        {"MCE IR Keyboard/Mouse (ite-cir)", "mouse", "host", true, 0, 0, noPath},
        {"Logitech USB Optical Mouse", "mouse", "USB", false, 1, 0, none}},
       "usb.xml",
       {{"USB Mouse", "/dev/input/event4", "Logitech USB Optical Mouse"}}},
      {"old-kernel-emulation.txt",
       32,
       {{"AT Translated Set 2 keyboard", "keyboard", "PS/2", false, 0, 0, noMouse},
        {"Macintosh mouse button emulation", "mouse", "ADB", true, 0, 0, noPath},
        {"PS/2 Generic Mouse", "mouse", "PS/2", false, 0, 0, virtualName},
        {"Logitech USB Optical Mouse", "mouse", "USB", false, 1, 0, none}},
       "usb.xml",
       {{"PS/2 Mouse", "/dev/input/event3", "PS/2 Generic Mouse"},
        {"USB Mouse", "/dev/input/event4", "Logitech USB Optical Mouse"}}},
  };
  return cases;
}

// Reads in binary so that the comparison is byte for byte. A file that can't be opened gives an
// empty string, which the caller has to check for.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A missing attribute falls back to an empty string, so it can't be told from an attribute that is
// there and empty.
std::string Attribute(const XmlObject& element, const char* name) { return element.GetAttributeValue(name, ""); }

// Null when the device has no property of that name, which the tests use both ways: as the
// expected answer and as a check before dereferencing.
const XmlObject* Property(const XmlObject& device, const std::string& name) {
  return device.FindFirstMatch(xmldef::property, "@name='" + name + "'");
}

// Runs each test body once per entry of Cases, on a component whose device list is that entry's
// fixture. UsbSum and Ps2Sum add up the expected records, so the global counters are checked
// against the table and not against a second set of numbers.
class InventoryOnRealLists : public MouseComponentTest, public ::testing::WithParamInterface<ListCase> {
 protected:
  void SetUp() override {
    MouseComponentTest::SetUp();
    component->SetDevicesList(Fixture(GetParam().fixture));
  }
  // For desktop-mac-emulation.txt this is 0 + 0 + 1 = 1, and Ps2Sum gives 0 + 1 + 0 = 1.
  int UsbSum() const {
    int sum = 0;
    for (const ListedRecord& record : GetParam().records) sum += record.usb;
    return sum;
  }
  int Ps2Sum() const {
    int sum = 0;
    for (const ListedRecord& record : GetParam().records) sum += record.ps2;
    return sum;
  }
};

// Parses the list and judges its records without sending the component a command, then runs the
// mouse count on the same file, so that two paths to the totals are compared: the sum of the
// verdicts and the global counters.
TEST_P(InventoryOnRealLists, ClassifiesEveryRecord) {
  const ListCase& c = GetParam();
  const std::string text = InputDeviceList::ReadFile(Fixture(c.fixture).c_str());
  InputDeviceList list(text);
  const std::vector<RecordVerdict> verdicts = JudgeRecords(list);
  EXPECT_EQ(list.WordBits(), c.wordBits);
  ASSERT_EQ(list.Devices().size(), c.records.size());
  // Both lengths are asserted since the loop indexes three lists with one counter.
  ASSERT_EQ(verdicts.size(), c.records.size());
  int usb = 0, ps2 = 0;
  for (std::size_t i = 0; i < c.records.size(); ++i) {
    const ListedRecord& want = c.records[i];
    const InputDevice& got = list.Devices()[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.Name(), want.name);
    EXPECT_STREQ(InputDevice::KindName(got.GetKind()), want.kind);
    EXPECT_EQ(got.BusName(), want.bus);
    EXPECT_EQ(got.IsVirtual(), want.isVirtual);
    EXPECT_EQ(verdicts[i].usbMice, want.usb);
    EXPECT_EQ(verdicts[i].ps2Mice, want.ps2);
    EXPECT_STREQ(RecordVerdict::ReasonText(verdicts[i].reason), want.reason);
    usb += verdicts[i].usbMice;
    ps2 += verdicts[i].ps2Mice;
  }
  // The verdicts add up to what the mouse count itself counts in the list.
  ScanInputDeviceList(Fixture(c.fixture).c_str());
  // Four comparisons tie three values: verdicts to counters and counters to table. The scan must
  // come before them, as it is what sets the counters.
  EXPECT_EQ(usb, usb_mouse_count);
  EXPECT_EQ(ps2, ps2_mouse_count);
  EXPECT_EQ(usb_mouse_count, UsbSum());
  EXPECT_EQ(ps2_mouse_count, Ps2Sum());
}

// Sends the InputDevices command after a default identification and checks that it only reports.
// What it must leave alone is noted beforehand: the address of mouse0 and the number of diagEvent
// messages sent.
TEST_P(InventoryOnRealLists, InputDevicesCommandAnswersOneElementPerRecordAndChangesNothing) {
  const ListCase& c = GetParam();
  // Makes mouse0, so there is a device that the command could disturb.
  component->ExecuteXMLCommand("<id/>");
  const Device* before = component->FindDevice("mouse0");
  const std::size_t entriesBefore = Sent("diagEvent").size();

  XmlObject reply(component->ExecuteXMLCommand("<InputDevices component=\"libzandrel.so\"/>"));
  EXPECT_EQ(reply.GetTag(), "inputDevices");
  EXPECT_EQ(Attribute(reply, "wordBits"), std::to_string(c.wordBits));
  // Every record gets an element, also those that aren't pointing devices; empty.txt expects none.
  ASSERT_EQ(reply.GetChildren().size(), c.records.size());
  for (std::size_t i = 0; i < c.records.size(); ++i) {
    const ListedRecord& want = c.records[i];
    const XmlObject& got = reply.GetChildren()[i];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(got.GetTag(), "inputDevice");
    EXPECT_EQ(Attribute(got, "name"), want.name);
    EXPECT_EQ(Attribute(got, "kind"), want.kind);
    EXPECT_EQ(Attribute(got, "bus"), want.bus);
    EXPECT_EQ(Attribute(got, "virtual"), want.isVirtual ? "1" : "0");
    EXPECT_EQ(Attribute(got, "usbMice"), std::to_string(want.usb));
    EXPECT_EQ(Attribute(got, "ps2Mice"), std::to_string(want.ps2));
    EXPECT_EQ(Attribute(got, "reason"), want.reason);
  }
  EXPECT_EQ(Sent("diagEvent").size(), entriesBefore);
  // Compares the address, not the content, so the check is for the same object.
  EXPECT_EQ(component->FindDevice("mouse0"), before);
}

// The two identifications side by side: the default one answers exactly what it always did,
// before and after the identification by devices, which it purges.
TEST_P(InventoryOnRealLists, DefaultIdentificationUnchangedBesideTheOneByDevices) {
  const ListCase& c = GetParam();
  const std::string expected = FileText(Fixture(std::string("id-replies/") + c.defaultReply));
  // An unreadable reply file would read as empty; stopping here shows that cause before the
  // comparisons fail.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(component->ExecuteXMLCommand("<id/>"), expected);
  // The counters are globals, and after the default identification they must hold this list's
  // totals whatever an earlier test left in them.
  EXPECT_EQ(usb_mouse_count, UsbSum());
  EXPECT_EQ(ps2_mouse_count, Ps2Sum());

  XmlObject reply(component->ExecuteXMLCommand("<id discovery=\"devices\"/>"));
  EXPECT_EQ(reply.GetTag(), xmldef::idResult);
  // The counters hold the same sums after the identification by devices, although its devices can
  // be fewer or more: i2c-touchpad-trackpoint.txt counts one mouse and gives two devices.
  EXPECT_EQ(usb_mouse_count, UsbSum());
  EXPECT_EQ(ps2_mouse_count, Ps2Sum());
  ASSERT_EQ(component->GetDevices().size(), c.devices.size());
  // The reply can also hold a warning, so the device elements are picked out before they are
  // counted and indexed.
  std::vector<XmlObject> elements;
  for (const XmlObject& child : reply.GetChildren())
    if (child.GetTag() == xmldef::device) elements.push_back(child);
  ASSERT_EQ(elements.size(), c.devices.size());
  for (std::size_t i = 0; i < c.devices.size(); ++i) {
    const Opted& want = c.devices[i];
    const XmlObject& got = elements[i];
    SCOPED_TRACE(want.kernelName);
    // Names are numbered from zero over the devices alone, not over the records: in
    // virtual-machine.txt the third record is mouse0.
    EXPECT_EQ(Attribute(got, "name"), "mouse" + std::to_string(i));
    EXPECT_EQ(Attribute(got, "class"), "mouseDevice");
    EXPECT_EQ(Attribute(got, "caption"), "Mouse");
    EXPECT_EQ(Attribute(got, "description"), want.description);
    // The null check has to stop the test, as the next line dereferences the result. The same
    // pairing recurs for device and KernelName.
    ASSERT_NE(Property(got, "Mousetype"), nullptr);
    EXPECT_EQ(Attribute(*Property(got, "Mousetype"), "value"), want.description);
    if (*want.deviceFile == '\0') {
      EXPECT_EQ(Property(got, "device"), nullptr);
    } else {
      ASSERT_NE(Property(got, "device"), nullptr);
      EXPECT_EQ(Attribute(*Property(got, "device"), "value"), want.deviceFile);
    }
    ASSERT_NE(Property(got, "KernelName"), nullptr);
    EXPECT_EQ(Attribute(*Property(got, "KernelName"), "value"), want.kernelName);
    EXPECT_NE(got.FindFirstMatch(xmldef::test, "@name='pointerTest'"), nullptr);
  }
  // A machine without a real pointing device is told so, instead of given a PS/2 mouse.
  const XmlObject* warning = reply.FindFirstMatch("warning", "");
  // Holds in both directions: a warning when there are no devices, and none as soon as there is
  // one.
  EXPECT_EQ(warning != nullptr, c.devices.empty());
  if (warning != nullptr) {
    EXPECT_EQ(Attribute(*warning, "key"), "No pointing device");
  }

  EXPECT_EQ(component->ExecuteXMLCommand("<id/>"), expected);
  EXPECT_EQ(component->ExecuteXMLCommand("<id discovery=\"Devices\"/>"), expected);  // the value exactly
}

// FixtureTestName turns the file name into the test's name. GoogleTest needs these names to be
// unique within the suite, so a fixture can stand in Cases only once.
INSTANTIATE_TEST_SUITE_P(Fixtures, InventoryOnRealLists, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ListCase>& info) {
                           return FixtureTestName(info.param.fixture);
                         });

// A single record written out as text, with the verdict it should get. The test appends list to a
// fixed first record and expects two in all, so it has to hold one record and no more.
struct RecordCase {
  const char* name;
  const char* list;
  int usb;
  int ps2;
  const char* reason;
};

class ChunkVerdicts : public ::testing::TestWithParam<RecordCase> {};

// The verdict of the second record, whose chunks the mouse count judges one by one.
TEST_P(ChunkVerdicts, NameTheReason) {
  const std::string first = "I: Bus=0019\nN: Name=\"Power Button\"\nH: Handlers=kbd event0\n\n";
  const std::string text = first + GetParam().list;
  InputDeviceList list(text);
  const std::vector<RecordVerdict> verdicts = JudgeRecords(list);
  // Two records even for NoILine, whose text has no I: line: the blank line that ends the first
  // record is enough to part them.
  ASSERT_EQ(verdicts.size(), 2u);
  const RecordVerdict& verdict = verdicts[1];
  EXPECT_EQ(verdict.usbMice, GetParam().usb);
  EXPECT_EQ(verdict.ps2Mice, GetParam().ps2);
  EXPECT_STREQ(RecordVerdict::ReasonText(verdict.reason), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkVerdicts,
    ::testing::Values(
        RecordCase{"Ps2", "I: Bus=0011\nP: Phys=isa0060/serio1/input0\nH: Handlers=mouse0\n", 0, 1, ""},
        RecordCase{"BothPaths", "I: Bus=0011\nP: Phys=isa0060 Phys=usb-1\nH: Handlers=mouse0\n", 1, 1, ""},
        RecordCase{"CapitalMouseOnly", "I: Bus=0011\nN: Name=\"Mouse\"\nP: Phys=isa0060\nH: Handlers=event2\n", 0, 0,
                   "no mouse handler"},
        RecordCase{"NoPath", "I: Bus=0005\nP: Phys=5c:f3:70:8b:2e:41\nH: Handlers=mouse0\n", 0, 0,
                   "no isa or usb path"},
        RecordCase{"VirtualName", "I: Bus=0003\nN: Name=\"Virtual\"\nP: Phys=usb-1\nH: Handlers=mouse0\n", 0, 0,
                   "virtual name"},
        // Path and handler fall into different chunks.
        RecordCase{"Split", "I: Bus=0003\nP: Phys=usb-1\nU: Uniq=ID\nH: Handlers=mouse0\n", 0, 0,
                   "split by a capital I"},
        // Split, but the whole record would not count either: the whole record's reason.
        RecordCase{"SplitWithoutMouse", "I: Bus=0003\nN: Name=\"Integrated Camera\"\nH: Handlers=event3\n", 0, 0,
                   "no mouse handler"},
        // No capital I: the record is judged within the chunk of the record before.
        RecordCase{"NoILine", "P: Phys=usb-1\nH: Handlers=mouse0\n", 0, 0, "no chunk of its own"}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// Saves and restores a component that has identified its devices, and checks that the copy
// describes each device in the same text, KernelName included. The identification has to come
// before the save, as it makes the devices that are saved.
TEST_F(MouseComponentTest, DevicesOfTheIdentificationByDevicesPersistAsMouseDevices) {
  component->SetDevicesList(Fixture("i2c-touchpad-trackpoint.txt"));
  const std::string identified = component->ExecuteXMLCommand("<id discovery=\"devices\"/>");
  const std::unique_ptr<TestComponent> restored = SavedAndRestored("inventory-state-");
  ASSERT_NE(restored, nullptr);
  std::vector<std::string> described;
  for (Device* device : restored->GetDevices()) described.push_back(device->ID(false));
  std::vector<std::string> original;
  for (Device* device : component->GetDevices()) original.push_back(device->ID(false));
  // Order counts as well as content, since the two vectors are compared element by element.
  EXPECT_EQ(described, original);
  // Four records give two devices: the keyboard gets none and the touchpad's two interfaces become
  // one. The check also guards described[0] below.
  ASSERT_EQ(restored->GetDevices().size(), 2u);
  const XmlObject touchpad(described[0]);
  ASSERT_NE(Property(touchpad, "KernelName"), nullptr);
  EXPECT_EQ(Attribute(*Property(touchpad, "KernelName"), "value"), "SYNA8004:00 06CB:CD8B Touchpad");
}

}  // namespace
