// zandrel devices and the identifications, against the built library reading a fixture list
// through the kernel's own path: in a mount namespace of the child's own, the fixture is bound
// over /proc/bus/input/devices.
#include <gtest/gtest.h>
#include "zandrel/XmlNode.h"

#include <algorithm>
#include <map>
#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "ZandrelProcess.h"

namespace {
using Block = std::map<std::string, std::string>;

class OnFixtureList : public ::testing::Test {
 protected:
  void SetUp() override {
    // Asking for the version does not depend on what the device list holds, so a status other than
    // 0 is taken to mean that the namespace or the mount is refused here. A skip in SetUp also
    // keeps the test body from running.
    ZandrelProcess::Outcome probe = RunOnList("empty.txt", {"--version"});
    if (probe.status != 0) GTEST_SKIP() << "no mount namespace of its own here: " << probe.err;
  }
};

// The blocks of zandrel devices, each field name (up to its colon) with its value.
std::vector<Block> Blocks(const std::string& text) {
  std::vector<Block> blocks(1);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) {
      blocks.emplace_back();
      continue;
    }
    const std::size_t colon = line.find(':');
    const std::size_t value = line.find_first_not_of(' ', colon + 1);
    blocks.back()[line.substr(0, colon + 1)] = value == std::string::npos ? "" : line.substr(value);
  }
  return blocks;
}

TEST_F(OnFixtureList, DevicesListsEveryRecordInTheKernelsOrderWithTheNameToTestItAs) {
  ZandrelProcess::Outcome run = RunOnList("i2c-touchpad-trackpoint.txt", {"devices"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The touchpad's two records are one device: one name to test it as.
  const std::vector<Block> expected = {
      {{"Device:", "AT Translated Set 2 keyboard"},
       {"Kernel:", "/dev/input/event3"},
       {"Handlers:", "sysrq kbd leds event3"},
       {"Kind:", "keyboard"},
       {"Bus:", "PS/2"},
       {"Id:", "bus 0x0011 vendor 0x0001 product 0x0001 version 0xab83"},
       {"Classic identification:", "not counted: the kernel gives it no mouse handler"}},
      {{"Device:", "SYNA8004:00 06CB:CD8B Mouse"},
       {"Test as:", "mouse0"},
       {"Kernel:", "/dev/input/event12"},
       {"Handlers:", "mouse0 event12"},
       {"Kind:", "mouse (pointing device)"},
       {"Bus:", "I2C"},
       {"Id:", "bus 0x0018 vendor 0x06cb product 0xcd8b version 0x0100"},
       {"Classic identification:", "not counted: its path names neither USB nor the PS/2 port"}},
      {{"Device:", "SYNA8004:00 06CB:CD8B Touchpad"},
       {"Test as:", "mouse0"},
       {"Kernel:", "/dev/input/event13"},
       {"Handlers:", "mouse1 event13"},
       {"Kind:", "touchpad (pointing device)"},
       {"Bus:", "I2C"},
       {"Id:", "bus 0x0018 vendor 0x06cb product 0xcd8b version 0x0100"},
       {"Classic identification:", "not counted: its path names neither USB nor the PS/2 port"}},
      {{"Device:", "TPPS/2 Elan TrackPoint"},
       {"Test as:", "mouse1"},
       {"Kernel:", "/dev/input/event5"},
       {"Handlers:", "mouse2 event5"},
       {"Kind:", "pointing stick (pointing device)"},
       {"Bus:", "PS/2"},
       {"Id:", "bus 0x0011 vendor 0x0002 product 0x000e version 0x0000"},
       {"Classic identification:", "counted as a PS/2 mouse"}}};
  EXPECT_EQ(Blocks(run.out), expected) << run.out;
  EXPECT_EQ(run.err.find("[event]"), std::string::npos) << "the inventory writes no event-log entry";
}

// Scripts read the field names, so they stay English; the values are the reader's language.
TEST_F(OnFixtureList, DevicesKeepsItsFieldNamesAndTranslatesTheValues) {
  ZandrelProcess::Outcome run = RunOnList("i2c-touchpad-trackpoint.txt", {"devices"},
                                          {{"LANGUAGE", "de"}, {"LC_ALL", "C.UTF-8"}, {"LANG", std::nullopt}});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<Block> blocks = Blocks(run.out);
  ASSERT_EQ(blocks.size(), 4u) << run.out;
  EXPECT_EQ(blocks[0]["Classic identification:"], "nicht gezählt: der Kernel gibt ihm keinen Maus-Handler") << run.out;
  EXPECT_EQ(blocks[1]["Classic identification:"], "nicht gezählt: sein Pfad nennt weder USB noch den PS/2-Anschluss");
  EXPECT_EQ(blocks[2]["Kind:"], "Touchpad (Zeigegerät)");
  EXPECT_EQ(blocks[3]["Classic identification:"], "gezählt als PS/2-Maus");
  EXPECT_EQ(blocks[3]["Test as:"], "mouse1");
}

// An old kernel's PS/2 mouse without an event handler: the field is there, empty, without blanks.
TEST_F(OnFixtureList, ARecordWithoutAnEventNodeHasAnEmptyKernelField) {
  ZandrelProcess::Outcome run = RunOnList("laptop-glidepoint.txt", {"devices"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Device:                 PS/2 Mouse\nTest as:                mouse0\nKernel:\n"
                         "Handlers:               mouse1\n"),
            std::string::npos)
      << run.out;
}

struct ClassicCase {
  const char* fixture;
  const char* device;
  const char* verdict;
};

class ClassicVerdicts : public OnFixtureList, public testing::WithParamInterface<ClassicCase> {};

TEST_P(ClassicVerdicts, AreSaidInPlainWords) {
  ZandrelProcess::Outcome run = RunOnList(GetParam().fixture, {"devices"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (Block& block : Blocks(run.out))
    if (block["Device:"] == GetParam().device) {
      EXPECT_EQ(block["Classic identification:"], GetParam().verdict) << run.out;
      return;
    }
  ADD_FAILURE() << "no block for " << GetParam().device << "\n" << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    KernelLists, ClassicVerdicts,
    testing::Values(ClassicCase{"old-kernel-emulation.txt", "PS/2 Generic Mouse", "not counted: its name marks it as virtual"},
                    ClassicCase{"old-kernel-emulation.txt", "Logitech USB Optical Mouse", "counted as a USB mouse"},
                    ClassicCase{"bluetooth-mouse.txt", "Logitech M557",
                                "not counted: its path names neither USB nor the PS/2 port"}));

// The name "Test as:" gives is the device the identification makes of that record: the device
// whose event node is one of the records named so.
TEST_F(OnFixtureList, TestAsNamesTheDevicesOfTheIdentification) {
  for (const char* fixture : {"i2c-touchpad-trackpoint.txt", "thinkpad-split-names.txt", "old-kernel-emulation.txt",
                              "laptop-receiver-touchpad.txt", "remote-control.txt", "bluetooth-le-uhid.txt"}) {
    ZandrelProcess::Outcome devices = RunOnList(fixture, {"devices"});
    ZandrelProcess::Outcome id = RunOnList(fixture, {"--xml", "id"});
    ASSERT_EQ(devices.status, 0) << devices.err;
    ASSERT_EQ(id.status, 0) << id.err;
    std::map<std::string, std::vector<std::string>> nodes;  // name to test as -> its records' event nodes
    for (Block& block : Blocks(devices.out))
      if (block.count("Test as:")) nodes[block["Test as:"]].push_back(block["Kernel:"]);
    const XmlNode root = XmlNode::Parse(id.out);
    ASSERT_TRUE(root) << id.out;
    std::size_t identified = 0;
    for (const XmlNode& device : root.Children("device")) {
      ++identified;
      const std::string& name = device.Attribute("name");
      const std::string& node = device.ChildWith("property", "name", "device").Attribute("value");
      ASSERT_TRUE(nodes.count(name)) << fixture << ": " << name << " has no record\n" << devices.out;
      EXPECT_NE(std::find(nodes[name].begin(), nodes[name].end(), node), nodes[name].end())
          << fixture << ": " << name << " is " << node << "\n"
          << devices.out;
    }
    EXPECT_EQ(identified, nodes.size()) << fixture << "\n" << devices.out << id.out;
  }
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

TEST_F(OnFixtureList, IdGivesOneMouseDevicePerPointingDeviceOrSaysThereIsNone) {
  ZandrelProcess::Outcome found = RunOnList("bluetooth-mouse.txt", {"id"});
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out.rfind("mouse0: Mouse - Bluetooth Mouse\n", 0), 0u) << found.out;
  EXPECT_NE(found.out.find("  device driver: /dev/input/event5\n"), std::string::npos) << found.out;
  EXPECT_NE(found.out.find("  Kernel Name: Logitech M557\n"), std::string::npos) << found.out;
  EXPECT_EQ(RunOnList("bluetooth-mouse.txt", {"--all", "id"}).out, found.out) << "--all asks for the default";

  // The classic identification of the same list: the PS/2 mouse device it always invents.
  ZandrelProcess::Outcome classic = RunOnList("bluetooth-mouse.txt", {"--classic", "id"});
  ASSERT_EQ(classic.status, 0) << classic.err;
  EXPECT_EQ(classic.out.rfind("mouse0: Mouse - PS/2 Mouse\n", 0), 0u) << classic.out;

  ZandrelProcess::Outcome none = RunOnList("keyboard-only.txt", {"id"});
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "No devices.\nThe kernel's input-device list names no real mouse, touchpad or pointing stick\n");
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

// On a terminal the button test's steps are lines of their own: it has no window, and so no
// window line counting down. Its node is a FIFO that zandrel itself holds open; Ctrl-C
// cancels the run.
TEST_F(OnFixtureList, TheButtonTestsStepsAreLinesOnATerminal) {
  const std::string script =
      "mount --bind \"$0\" /proc/bus/input/devices && mount -t tmpfs tmpfs /dev && mkdir /dev/input && "
      "mkfifo /dev/input/event7 && exec 3<>/dev/input/event7 && exec \"$@\"";
  ZandrelProcess zandrel("/usr/bin/unshare",
                         {"-rm", "sh", "-c", script, std::string(ZANDREL_FIXTURES) + "/laptop-receiver-touchpad.txt",
                          ZANDREL_PROGRAM, "--all", "run", "mouse0", "buttonTest", "--answer", "0"},
                         WithoutDisplay(), "", false, true);
  ASSERT_TRUE(zandrel.WaitForError("still wanted: left, right, middle, movement"));
  zandrel.Signal(SIGINT);
  ZandrelProcess::Outcome run = zandrel.Finish();
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("[progress] mouse0 buttonTest: running 10% - still wanted: left, right, middle, movement"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("s left"), std::string::npos) << run.err;
}

struct RunCase {
  std::vector<std::string> arguments;
  std::string message;  // the line that ends the run before its window
};

class RunOnTheTouchpadLaptop : public OnFixtureList, public testing::WithParamInterface<RunCase> {};

// Without a display, each run stops at the display check once its device and test are known.
TEST_P(RunOnTheTouchpadLaptop, TakesTheDevicesOfTheIdentificationAsked) {
  ZandrelProcess::Outcome run = RunOnList("i2c-touchpad-trackpoint.txt", GetParam().arguments, WithoutDisplay());
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_NE(run.err.find("zandrel: " + GetParam().message + "\n"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Identifications, RunOnTheTouchpadLaptop,
    testing::Values(RunCase{{"run", "mouse1"}, "DISPLAY is not set: the test window needs an X display"},
                    RunCase{{"--all", "run", "mouse1"}, "DISPLAY is not set: the test window needs an X display"},
                    RunCase{{"--classic", "run", "mouse1"}, "there is no device \"mouse1\"; the devices are: mouse0"}));

struct OptionCase {
  std::vector<std::string> arguments;
  std::string message;
};

class IdentificationOptions : public testing::TestWithParam<OptionCase> {};

TEST_P(IdentificationOptions, AreRefusedWhereTheyMeanNothing) {
  ZandrelProcess::Outcome run = RunZandrel(GetParam().arguments);
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("zandrel: " + GetParam().message + "\n"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Usage, IdentificationOptions,
    testing::Values(OptionCase{{"--all", "catalog"}, "--all belongs to \"id\" and \"run\""},
                    OptionCase{{"--all", "devices"}, "--all belongs to \"id\" and \"run\""},
                    OptionCase{{"--all", "version"}, "--all belongs to \"id\" and \"run\""},
                    OptionCase{{"--classic", "version"}, "--classic belongs to \"id\" and \"run\""},
                    OptionCase{{"--classic", "devices"}, "--classic belongs to \"id\" and \"run\""},
                    OptionCase{{"--classic", "--all", "id"}, "--classic and --all exclude each other"}));
}  // namespace
