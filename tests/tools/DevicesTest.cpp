// zandrel devices and the identification by devices (--all), against the built library reading
// a fixture list through the kernel's own path: in a mount namespace of the child's own, the
// fixture is bound over /proc/bus/input/devices.
#include <gtest/gtest.h>
#include "zandrel/XmlNode.h"

#include <string>
#include <vector>

#include "ZandrelProcess.h"

namespace {

ZandrelProcess::Outcome RunOnList(const char* fixture, const std::vector<std::string>& arguments,
                                  const ZandrelProcess::Environment& environment = {}) {
  std::vector<std::string> command = {"-rm",
                                      "sh",
                                      "-c",
                                      "mount --bind \"$0\" /proc/bus/input/devices && exec \"$@\"",
                                      std::string(ZANDREL_FIXTURES) + "/" + fixture,
                                      ZANDREL_PROGRAM};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return ZandrelProcess("/usr/bin/unshare", command, environment).Finish();
}

class OnFixtureList : public ::testing::Test {
 protected:
  void SetUp() override {
    ZandrelProcess::Outcome probe = RunOnList("empty.txt", {"--version"});
    if (probe.status != 0) GTEST_SKIP() << "no mount namespace of its own here: " << probe.err;
  }
};

std::vector<std::string> Values(const std::string& text, const std::string& label) {
  std::vector<std::string> values;
  for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
    if (at != 0 && text[at - 1] != '\n') continue;
    const std::size_t start = text.find_first_not_of(' ', at + label.size());
    values.push_back(text.substr(start, text.find('\n', start) - start));
  }
  return values;
}

TEST_F(OnFixtureList, DevicesListsPointingDevicesFirstAndHowEachWasCounted) {
  ZandrelProcess::Outcome run = RunOnList("i2c-touchpad-trackpoint.txt", {"devices"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Values(run.out, "Device:"),
            (std::vector<std::string>{"SYNA8004:00 06CB:CD8B Mouse", "SYNA8004:00 06CB:CD8B Touchpad",
                                      "TPPS/2 Elan TrackPoint", "AT Translated Set 2 keyboard"}));
  EXPECT_EQ(Values(run.out, "Kernel:"),
            (std::vector<std::string>{"/dev/input/event12 mouse0", "/dev/input/event13 mouse1",
                                      "/dev/input/event5 mouse2", "/dev/input/event3"}));
  EXPECT_EQ(Values(run.out, "Bus:"), (std::vector<std::string>{"I2C", "I2C", "PS/2", "PS/2"}));
  EXPECT_EQ(Values(run.out, "Id:"), (std::vector<std::string>{"0018:06cb:cd8b:0100", "0018:06cb:cd8b:0100",
                                                              "0011:0002:000e:0000", "0011:0001:0001:ab83"}));
  EXPECT_EQ(Values(run.out, "Counted:"), (std::vector<std::string>{"no (no isa or usb path)", "no (no isa or usb path)",
                                                                   "as a PS/2 mouse", "no (no mouse handler)"}));
  EXPECT_EQ(run.err.find("[event]"), std::string::npos) << "the inventory writes no event-log entry";
}

// The kinds and buses come translated from the component, the reasons as vocabulary: zandrel
// translates those itself.
TEST_F(OnFixtureList, DevicesGivesTheReasonsInGerman) {
  ZandrelProcess::Outcome run = RunOnList("i2c-touchpad-trackpoint.txt", {"devices"},
                                          {{"LANGUAGE", "de"}, {"LC_ALL", "C.UTF-8"}, {"LANG", std::nullopt}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("nein (kein isa- oder usb-Pfad)\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("nein (kein Maus-Handler)\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Touchpad"), std::string::npos) << run.out;
}

TEST_F(OnFixtureList, DevicesXmlIsTheReplyAsSent) {
  ZandrelProcess::Outcome run = RunOnList("vm-tablet.txt", {"--xml", "devices"});
  ASSERT_EQ(run.status, 0) << run.err;
  const XmlNode root = XmlNode::Parse(run.out);
  ASSERT_TRUE(root) << run.out;
  EXPECT_EQ(root.Name(), "inputDevices");
  ASSERT_EQ(root.Children("inputDevice").size(), 2u);
  XmlNode tablet = root.ChildWith("inputDevice", "name", "QEMU QEMU USB Tablet");
  EXPECT_EQ(tablet.Attribute("kind"), "absolute pointer");
  EXPECT_EQ(tablet.Attribute("pointing"), "0");
  EXPECT_EQ(tablet.Attribute("usbMice"), "1");
}

TEST_F(OnFixtureList, AllIdentifiesOneMouseDevicePerPointingDeviceOrSaysThereIsNone) {
  ZandrelProcess::Outcome found = RunOnList("bluetooth-mouse.txt", {"--all", "id"});
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out.rfind("mouse0: Mouse - Bluetooth Mouse\n", 0), 0u) << found.out;
  EXPECT_NE(found.out.find("  device driver: /dev/input/event5\n"), std::string::npos) << found.out;
  EXPECT_NE(found.out.find("  Kernel Name: Logitech M557\n"), std::string::npos) << found.out;

  // The default identification of the same list: the PS/2 mouse device it always invents.
  ZandrelProcess::Outcome prescribed = RunOnList("bluetooth-mouse.txt", {"id"});
  ASSERT_EQ(prescribed.status, 0) << prescribed.err;
  EXPECT_EQ(prescribed.out.rfind("mouse0: Mouse - PS/2 Mouse\n", 0), 0u) << prescribed.out;

  ZandrelProcess::Outcome none = RunOnList("keyboard-only.txt", {"--all", "id"});
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "No devices.\nThe kernel's input-device list names no real mouse, touchpad or pointing stick\n");

  ZandrelProcess::Outcome run = RunOnList("keyboard-only.txt", {"--all", "run", "--answer", "0"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("no device was found"), std::string::npos) << run.err;
}

// The button test reads the device's event nodes and opens no window: no display is asked
// for, and where the node is missing it says so.
TEST_F(OnFixtureList, TheButtonTestRunsWithoutADisplay) {
  ZandrelProcess::Outcome run =
      RunOnList("laptop-receiver-touchpad.txt", {"--all", "run", "mouse0", "buttonTest", "--answer", "0"}, WithoutDisplay());
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.err.find("DISPLAY"), std::string::npos) << run.err;
  // The result names the device by the kernel's name too.
  EXPECT_EQ(run.out.rfind("mouse0 ('Logitech USB Receiver Mouse') buttonTest: failed\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("cannot read the device's events (/dev/input/event7: No such file or directory)"),
            std::string::npos)
      << run.out << run.err;
}

TEST(AllOption, BelongsToIdAndRun) {
  for (const char* command : {"catalog", "devices", "version"}) {
    ZandrelProcess::Outcome run = RunZandrel({"--all", command});
    EXPECT_EQ(run.status, 3) << command;
    EXPECT_NE(run.err.find("--all belongs to \"id\" and \"run\""), std::string::npos) << run.err;
  }
}

}  // namespace
