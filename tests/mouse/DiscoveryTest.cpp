#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/Device.h"
#include "framework/xmldef.h"
#include "mouse/Mouseid.h"
#include "MouseFixture.h"
#include "support/ScratchDirectory.h"

namespace {

struct ListCase {
  const char* fixture;
  int usb;
  int ps2;
  // Descriptions of the devices created, in the set's (name) order.
  std::vector<std::string> devices;
};

class DiscoveryOnRealLists : public MouseComponentTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(DiscoveryOnRealLists, CountsMiceAndCreatesOneDevicePerKind) {
  const ListCase& c = GetParam();
  EXPECT_EQ(ScanInputDeviceList(Fixture(c.fixture).c_str()), c.usb + c.ps2);
  EXPECT_EQ(usb_mouse_count, c.usb);
  EXPECT_EQ(ps2_mouse_count, c.ps2);

  EXPECT_EQ(MouseIdFromList(component->GetDevices(), Fixture(c.fixture).c_str()), "");
  std::vector<std::string> names, descriptions;
  for (const Device* device : component->GetDevices()) {
    names.push_back(device->GetName());
    descriptions.push_back(device->GetDescription());
  }
  EXPECT_EQ(descriptions, c.devices);
  std::vector<std::string> expectedNames;
  for (std::size_t i = 0; i < c.devices.size(); ++i) expectedNames.push_back("mouse" + std::to_string(i));
  EXPECT_EQ(names, expectedNames);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DiscoveryOnRealLists,
    ::testing::Values(
        // Emulation device without a physical path, a PS/2 wheel mouse and a USB mouse.
        ListCase{"desktop-mac-emulation.txt", 1, 1, {"USB Mouse", "PS/2 Mouse"}},
        // The keyboard that also reports a mouse handler counts as a PS/2 mouse too.
        ListCase{"laptop-glidepoint.txt", 0, 3, {"PS/2 Mouse"}},
        ListCase{"laptop-jog-dial.txt", 1, 1, {"USB Mouse", "PS/2 Mouse"}},
        ListCase{"laptop-receiver-touchpad.txt", 1, 1, {"USB Mouse", "PS/2 Mouse"}},
        ListCase{"ps2-i8042-mouse.txt", 0, 1, {"PS/2 Mouse"}},
        ListCase{"usb-mouse.txt", 1, 0, {"USB Mouse"}},
        // The virtual tablet and the integration device are left out.
        ListCase{"virtual-machine.txt", 0, 1, {"PS/2 Mouse"}},
        ListCase{"keyboard-only.txt", 0, 0, {"PS/2 Mouse"}},
        // The TrackPoint behind the touchpad's pass-through port has no isa or usb path.
        ListCase{"thinkpad-split-names.txt", 0, 1, {"PS/2 Mouse"}},
        ListCase{"empty.txt", 0, 0, {"PS/2 Mouse"}},
        ListCase{"no-such-file.txt", 0, 0, {"PS/2 Mouse"}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return FixtureTestName(info.param.fixture); });

struct ChunkCase {
  const char* name;
  const char* list;  // after the first line, which the scan discards
  int usb;
  int ps2;
};

class ChunkRules : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkRules, JudgesEachChunkAlone) {
  std::istringstream stream(GetParam().list);
  usb_mouse_count = 0;
  ps2_mouse_count = 0;
  process_record(stream);
  EXPECT_EQ(usb_mouse_count, GetParam().usb);
  EXPECT_EQ(ps2_mouse_count, GetParam().ps2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkRules,
    ::testing::Values(
        ChunkCase{"Ps2", "N: Name=\"x\"\nP: Phys=isa0060/serio1/input0\nH: Handlers=mouse0 event2\n", 0, 1},
        ChunkCase{"Usb", "N: Name=\"x\"\nP: Phys=usb-0000:00:14.0-4/input0\nH: Handlers=mouse0\n", 1, 0},
        ChunkCase{"Keyboard", "N: Name=\"kb\"\nP: Phys=isa0060/serio0/input0\nH: Handlers=sysrq kbd event0\n", 0, 0},
        ChunkCase{"VirtualName", "N: Name=\"Virtual\"\nP: Phys=usb-1/input0\nH: Handlers=mouse0\n", 0, 0},
        ChunkCase{"ServerEngines", "N: Name=\"ServerEngines SE\"\nP: Phys=usb-1\nH: Handlers=mouse0\n", 0, 0},
        ChunkCase{"GenericMouse", "N: Name=\"PS/2 Generic Mouse\"\nP: Phys=isa0060\nH: Handlers=mouse0\n", 0, 0},
        // Only the lower-case handler name marks a mouse.
        ChunkCase{"CapitalMouseOnly", "N: Name=\"Mouse\"\nP: Phys=isa0060\nH: Handlers=event2\n", 0, 0},
        // Both paths in one chunk count once as each kind.
        ChunkCase{"BothPaths", "P: Phys=isa0060 Phys=usb-1\nH: Handlers=mouse0\n", 1, 1},
        // A capital I between path and handler puts them in different chunks.
        ChunkCase{"SplitBetweenPathAndHandler", "P: Phys=usb-1\nU: Uniq=ID\nH: Handlers=mouse0\n", 0, 0},
        // A capital I cuts the virtual marker off from the path and handler, which then count.
        ChunkCase{"SplitAfterVirtual", "N: Name=\"Virtual Input\"\nP: Phys=usb-1\nH: Handlers=mouse0\n", 1, 0},
        ChunkCase{"NoFinalI", "P: Phys=isa0060\nH: Handlers=mouse0", 0, 1},
        ChunkCase{"TwoUsbMice", "P: Phys=usb-1\nH: Handlers=mouse0\n\nI: P: Phys=usb-2\nH: Handlers=mouse1\n", 2, 0}),
    [](const ::testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

// The list is read in blocks up to 16 MiB, as no kernel list comes near that: a directory
// (whose seek end is 9.2e18) raised std::length_error, and a file's whole size was taken in
// memory at once.
TEST_F(MouseComponentTest, ListIsReadInBoundedBlocks) {
  ScratchDirectory scratch;
  EXPECT_EQ(ScanInputDeviceList(scratch.Path().c_str()), 0);
  const std::string mouse = "I: Bus=0003\nP: Phys=usb-1\nH: Handlers=mouse0\n\n";
  // A mouse in the first 16 MiB counts; one after 100 MiB of nothing is not read.
  const std::string list = scratch.Write("devices", "header\n" + mouse);
  ASSERT_EQ(truncate(list.c_str(), off_t{100} << 20), 0);
  std::ofstream(list, std::ios::binary | std::ios::app) << "\n" << mouse;
  EXPECT_EQ(ScanInputDeviceList(list.c_str()), 1);
  EXPECT_EQ(usb_mouse_count, 1);
}

TEST_F(MouseComponentTest, RepeatedScansDoNotAccumulate) {
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(ScanInputDeviceList(Fixture("desktop-mac-emulation.txt").c_str()), 2);
    EXPECT_EQ(usb_mouse_count, 1);
    EXPECT_EQ(ps2_mouse_count, 1);
  }
}

TEST_F(MouseComponentTest, DevicesCarryTheKindAndTheDeviceFile) {
  MouseIdFromList(component->GetDevices(), Fixture("desktop-mac-emulation.txt").c_str());
  ASSERT_EQ(component->GetDevices().size(), 2u);
  Device* usb = component->FindDevice("mouse0");
  ASSERT_NE(usb, nullptr);
  XmlObject element(usb->ID(false));
  EXPECT_EQ(element.GetAttributeValue(xmldef::caption, ""), "Mouse");
  EXPECT_EQ(element.GetAttributeValue(xmldef::description, ""), "USB Mouse");
  const XmlObject* type = element.FindFirstMatch(xmldef::property, "@name='Mousetype'");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->GetAttributeValue(xmldef::value, ""), "USB Mouse");
  const XmlObject* file = element.FindFirstMatch(xmldef::property, "@name='device'");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetAttributeValue(xmldef::value, ""), "/dev/mouse");
  EXPECT_EQ(element.FindFirstMatch(xmldef::property, "@name='irq'"), nullptr);
}

}  // namespace
