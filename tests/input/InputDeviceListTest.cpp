// The kernel's input-device list read record by record.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "input/InputDeviceList.h"

namespace {

// What one device of a fixture should be, listed in the order of the records in the file.
struct Record {
  const char* kind;
  bool pointing;
};

struct KindsCase {
  const char* fixture;
  std::vector<Record> records;
};

class KindsOnRealLists : public ::testing::TestWithParam<KindsCase> {};

// Kinds a kernel too old to mark them leaves to the reader: the three axes of an accelerometer,
// the name of a pointing stick.
TEST_P(KindsOnRealLists, AreTheDevices) {
  // The text has a variable of its own, declared before the list, so it lives as long as the list
  // read from it.
  const std::string text = InputDeviceList::ReadFile((std::string(ZANDREL_FIXTURES "/") + GetParam().fixture).c_str());
  const InputDeviceList list(text);
  // An assertion, not an expectation: the loop uses one index for both vectors, and a longer
  // device list would run past the expected records.
  ASSERT_EQ(list.Devices().size(), GetParam().records.size());
  for (std::size_t i = 0; i < list.Devices().size(); ++i) {
    const InputDevice& device = list.Devices()[i];
    SCOPED_TRACE(std::string(device.Name()));
    EXPECT_STREQ(InputDevice::KindName(device.GetKind()), GetParam().records[i].kind);
    EXPECT_EQ(device.IsPointing(), GetParam().records[i].pointing);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KindsOnRealLists,
                         ::testing::Values(KindsCase{"accelerometers.txt", {{"accelerometer", false}, {"accelerometer", false}}},
                                           KindsCase{"old-kernel-pointing-sticks.txt",
                                                     {{"pointing stick", true},
                                                      {"pointing stick", true},
                                                      {"pointing stick", true},
                                                      {"mouse", true}}}),
                         [](const ::testing::TestParamInfo<KindsCase>& info) {
                           // Test names may hold only letters, digits and underscores, so the
                           // extension goes and hyphens are replaced:
                           // old-kernel-pointing-sticks.txt becomes old_kernel_pointing_sticks.
                           std::string name = info.param.fixture;
                           name = name.substr(0, name.find('.'));
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

// The name becomes the test's suffix unchanged, so it must be letters and digits only, and unique
// among the cases.
struct RecordCase {
  const char* name;
  const char* lines;  // after the I: line
  const char* kind;
};

class KindsOfRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(KindsOfRecords, FollowAxesKeysAndNames) {
  // Supplies the line that opens a record, so a case lists only the name and bitmaps that decide
  // its kind.
  const std::string text = std::string("I: Bus=0011 Vendor=0002 Product=0001 Version=0000\n") + GetParam().lines;
  const InputDeviceList list(text);
  ASSERT_EQ(list.Devices().size(), 1u);
  EXPECT_STREQ(InputDevice::KindName(list.Devices()[0].GetKind()), GetParam().kind);
}

// Bitmap words are hexadecimal, the highest word first, and count as 32 bits unless some word in
// the list needs more. KEY=70000 followed by eight zero words thus sets bits 8*32+16 to 8*32+18,
// which are 272 to 274: BTN_LEFT, BTN_RIGHT and BTN_MIDDLE. KEY=400 followed by ten zero words
// sets 10*32+10 = 330, BTN_TOUCH. REL=3 is the X and Y axes, ABS=7 is X, Y and Z. The long ABS
// word adds bit 53, ABS_MT_POSITION_X, which is enough to make the device no accelerometer.
INSTANTIATE_TEST_SUITE_P(
    Cases, KindsOfRecords,
    ::testing::Values(
        RecordCase{"ThreeAxesNothingElse", "N: Name=\"x\"\nB: ABS=7\n", "accelerometer"},
        RecordCase{"ThreeAxesAndAKey", "N: Name=\"x\"\nB: KEY=1 0\nB: ABS=7\n", "other"},
        RecordCase{"ThreeAxesAndTouch", "N: Name=\"x\"\nB: KEY=400 0 0 0 0 0 0 0 0 0 0\nB: ABS=7\n", "touchscreen"},
        RecordCase{"ThreeAxesAndMultitouch", "N: Name=\"x\"\nB: ABS=20000000000007\n", "other"},
        RecordCase{"TwoAxes", "N: Name=\"x\"\nB: ABS=3\n", "other"},
        RecordCase{"TrackPointAnyCase", "N: Name=\"Elan TRACKPOINT\"\nB: KEY=70000 0 0 0 0 0 0 0 0\nB: REL=3\n", "pointing stick"},
        RecordCase{"PointingStick", "N: Name=\"Synaptics Pointing Stick\"\nB: KEY=70000 0 0 0 0 0 0 0 0\nB: REL=3\n",
                   "pointing stick"},
        RecordCase{"TrackStick", "N: Name=\"DELL0831:00 044E:121F trackstick\"\nB: KEY=70000 0 0 0 0 0 0 0 0\nB: REL=3\n",
                   "pointing stick"},
        RecordCase{"DualPointStick", "N: Name=\"DualPoint Stick\"\nB: KEY=70000 0 0 0 0 0 0 0 0\nB: REL=3\n",
                   "pointing stick"},
        // Only what moves as a mouse: a keyboard named after its stick stays a keyboard.
        RecordCase{"KeyboardWithTrackPoint",
                   "N: Name=\"Keyboard with TrackPoint\"\nB: KEY=1000000000007 ff9f207ac14057ff febeffdfffefffff fffffffffffffffe\n",
                   "keyboard"},
        RecordCase{"Mouse", "N: Name=\"Logitech USB Optical Mouse\"\nB: KEY=70000 0 0 0 0 0 0 0 0\nB: REL=3\n", "mouse"}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

struct BusCase {
  unsigned number;
  const char* name;
};

class BusNames : public ::testing::TestWithParam<BusCase> {};

TEST_P(BusNames, AreTheKernels) {
  char line[64];
  // The number is padded to four hexadecimal digits, as in a real list, so 0x3 is written 0003.
  // The line takes 50 characters and its terminator, which fits the buffer. A number without a
  // name is expected back with at least two digits in capitals: 0x07, 0xABC.
  std::snprintf(line, sizeof line, "I: Bus=%04x Vendor=0000 Product=0000 Version=0000\n", GetParam().number);
  const std::string text = line;
  const InputDeviceList list(text);
  ASSERT_EQ(list.Devices().size(), 1u);
  EXPECT_EQ(list.Devices()[0].BusName(), GetParam().name);
}

// Every bus the kernel names, by the kernel's numbers; the number for any other.
INSTANTIATE_TEST_SUITE_P(
    Kernel, BusNames,
    ::testing::Values(BusCase{0x01, "PCI"}, BusCase{0x02, "ISA Plug and Play"}, BusCase{0x03, "USB"},
                      BusCase{0x04, "HIL"}, BusCase{0x05, "Bluetooth"}, BusCase{0x06, "virtual"},
                      BusCase{0x10, "ISA"}, BusCase{0x11, "PS/2"}, BusCase{0x12, "XT keyboard"},
                      BusCase{0x13, "serial"}, BusCase{0x14, "game port"}, BusCase{0x15, "parallel port"},
                      BusCase{0x16, "Amiga"}, BusCase{0x17, "ADB"}, BusCase{0x18, "I2C"}, BusCase{0x19, "host"},
                      BusCase{0x1a, "GSC"}, BusCase{0x1b, "Atari"}, BusCase{0x1c, "SPI"}, BusCase{0x1d, "RMI"},
                      BusCase{0x1e, "CEC"}, BusCase{0x1f, "Intel ISH"}, BusCase{0x20, "AMD SFH"},
                      BusCase{0x00, "0x00"}, BusCase{0x07, "0x07"}, BusCase{0x21, "0x21"}, BusCase{0xabc, "0xABC"}));

// The same records, whatever their place in the list: after blank lines of every kind the
// kernel's reader takes for blank, and with a last line without a newline.
TEST(InputDeviceListWherever, RecordsReadTheSameAtEveryPlaceInTheList) {
  const std::string list = InputDeviceList::ReadFile(ZANDREL_FIXTURES "/thinkpad-split-names.txt");
  ASSERT_FALSE(list.empty());
  // Cuts all newlines at the end, the blank line after the last record included, so the text stops
  // right after that record's last character.
  const std::string unended = list.substr(0, list.find_last_not_of('\n') + 1);
  const InputDeviceList want(list);
  // A fixed count keeps the comparisons below from passing on two empty lists.
  ASSERT_EQ(want.Devices().size(), 7u);
  // These blank lines are 1, 3 and 7 bytes long.
  for (const char* blank : {"\n", " \r\n", "\t \t   \n"}) {
    // With the one-byte line, the records start at every shift from 0 to 70 bytes. That covers
    // each remainder modulo 64, so a reader that takes its text in blocks of up to 64 bytes meets
    // every alignment. The other two lengths are odd and cover the remainders as well, over longer
    // distances: 70 lines of 7 bytes shift the records by 490.
    for (std::size_t lines = 0; lines <= 70; ++lines) {
      std::string before;
      for (std::size_t i = 0; i < lines; ++i) before += blank;
      // Goes over pointers because the checks below tell the two texts apart by address.
      for (const std::string* text : {&list, &unended}) {
        const std::string shifted = before + *text;
        const InputDeviceList got(shifted);
        SCOPED_TRACE(std::to_string(lines) + " blank lines of " + std::to_string(std::string(blank).size()) +
                     (text == &unended ? " bytes, no final newline" : " bytes"));
        // The word width is found from the whole list, so blank lines must not change it; a
        // different width would give the same bitmap words other codes.
        EXPECT_EQ(got.WordBits(), want.WordBits());
        ASSERT_EQ(got.Devices().size(), want.Devices().size());
        for (std::size_t i = 0; i < want.Devices().size(); ++i) {
          const InputDevice& a = want.Devices()[i];
          const InputDevice& b = got.Devices()[i];
          // Begin is an offset into the text that was read, so it is the one value expected to
          // change, by exactly the length of what was put in front.
          EXPECT_EQ(b.Begin(), a.Begin() + before.size());
          // Without the final newline, the last record ends a character earlier.
          const bool cut = text == &unended && i + 1 == want.Devices().size();
          // A record's text includes the newline of its last line, so only the last record of the
          // unended text differs, by that one character.
          EXPECT_EQ(b.Text(), cut ? a.Text().substr(0, a.Text().size() - 1) : a.Text());
          EXPECT_EQ(b.Name(), a.Name());
          EXPECT_EQ(b.EventHandler(), a.EventHandler());
          EXPECT_EQ(b.PhysicalDevice(), a.PhysicalDevice());
          EXPECT_EQ(b.GetKind(), a.GetKind());
          EXPECT_EQ(b.IsVirtual(), a.IsVirtual());
          EXPECT_EQ(b.BusName(), a.BusName());
        }
      }
    }
  }
}

// What cannot be read is an empty list, and a list far beyond any kernel's is read only in part.
TEST(InputDeviceListFile, UnreadableIsEmptyAndLongIsCut) {
  EXPECT_EQ(InputDeviceList::ReadFile(ZANDREL_FIXTURES "/no-such-file.txt"), "");
  // On Linux a directory can be opened for reading and only the read fails, so this takes another
  // path than the missing file above.
  EXPECT_EQ(InputDeviceList::ReadFile(ZANDREL_FIXTURES), "");  // a directory
  // This device never ends, so the call returns only because ReadFile stops by itself. The size
  // must be exactly the maximum, which also shows that zero bytes do not end the text early.
  EXPECT_EQ(InputDeviceList::ReadFile("/dev/zero").size(), InputDeviceList::maximumSize);
}

}  // namespace
