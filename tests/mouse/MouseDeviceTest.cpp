/*
 * Checks that a mouse device and its pointer test survive being saved and restored, and describe
 * themselves in XML as expected. The restoring cases write an object to a temporary file, let an
 * input stream build a new one from it, and examine that by saving it again or by parsing its XML;
 * the other cases parse the XML directly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/xmldef.h"
#include "mouse/MouseDevice.h"
#include "mouse/PointerTest.h"
#include "mouse/mousexml.h"
#include "persist/Streams.h"
#include "MouseFixture.h"

namespace {

// A mouse device with every field set, as only a restored one can have them.
class FilledMouse : public MouseDevice {
 public:
  // All values differ, so two fields swapped on reading would show in the second save.
  FilledMouse() : MouseDevice(mousexml::mouse) {
    irq = "12";
    emulate3Buttons = "yes";
    deviceFile = "/dev/psaux";
    fullName = "PS/2 Mouse";
    extraText = "extra";
    protocol = "IMPS/2";
    extraNumber = -7;
    baudRate = "1200";
    sampleRate = "100";
    resolution = "400";
    emulate3Timeout = "50";
  }
};

// The process id keeps parallel test processes apart; within one process, files needed together
// must take different stems.
std::string TempPath(const char* stem) {
  return std::string(::testing::TempDir()) + stem + std::to_string(getpid());
}

// The empty braces are the end-of-stream iterator. A file that cannot be opened gives an empty
// vector.
std::vector<char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The file counts as saved only once close() has succeeded. ASSERT_TRUE leaves just this function,
// so the calling test goes on after a failure.
void Save(const Persistent& object, const std::string& path) {
  optstream out(path.c_str());
  out << &object;
  ASSERT_TRUE(out.close());
}

std::vector<std::string> PropertyNames(const XmlObject& element) {
  std::vector<std::string> names;
  for (const XmlObject& child : element.GetChildren())
    if (child.GetTag() == xmldef::property) names.push_back(child.GetAttributeValue(xmldef::name, ""));
  return names;
}

// Eleven fields are set and nine properties appear: extraText and extraNumber have none, so
// comparing the two files is what covers them.
TEST_F(MouseComponentTest, RestoredDeviceShowsNinePropertiesInDisplayOrderAndKeepsAllFields) {
  const std::string first = TempPath("mouse-a");
  const std::string second = TempPath("mouse-b");
  FilledMouse filled;
  Save(filled, first);

  iptstream in(first.c_str());
  Device* restored = nullptr;
  in >> restored;
  // The object is read through a Device pointer, so the cast shows that the right derived class
  // was created; null fails here too.
  ASSERT_NE(dynamic_cast<MouseDevice*>(restored), nullptr);
  Save(*restored, second);
  EXPECT_EQ(Bytes(first), Bytes(second));  // extraText and extraNumber came back too

  XmlObject element(restored->ID(false));
  EXPECT_EQ(PropertyNames(element),
            (std::vector<std::string>{"irq", "XEMU3", "XMousetype", "Mousetype", "device", "BaudRate",
                                      "SampleRate", "Resolution", "Emulate3Timeout"}));
  const XmlObject* irq = element.FindFirstMatch(xmldef::property, "@name='irq'");
  ASSERT_NE(irq, nullptr);
  EXPECT_EQ(irq->GetAttributeValue(xmldef::caption, ""), "IRQ Number");
  EXPECT_EQ(irq->GetAttributeValue(xmldef::value, ""), "12");
  delete restored;
  std::remove(first.c_str());
  std::remove(second.c_str());
}

TEST_F(MouseComponentTest, DescribingTwiceKeepsOnePointerTest) {
  MouseDevice device(mousexml::mouse);
  // The second ID() call below puts a fresh pointer test in place of this one's. ::Test needs its
  // scope because plain Test means the gtest class inside a test body.
  device.ID(false);
  ::Test* firstTest = device.FindTest(mousexml::pointerTest);
  XmlObject element(device.ID(false));
  ASSERT_EQ(device.GetTests().size(), 1u);
  // The old pointer is only compared, never followed, since the device no longer holds that test.
  EXPECT_NE(device.GetTests().front(), firstTest);
  EXPECT_EQ(element.GetAttributeValue(xmldef::class_x, ""), "mouseDevice");
  EXPECT_EQ(element.GetAttributeValue(xmldef::category, ""), "Input Devices|Mouse");
  EXPECT_EQ(element.GetAttributeValue(xmldef::diagnosable, ""), "0");
  // The test's description is the last child; a device without fields shows no property.
  ASSERT_EQ(element.GetChildren().size(), 1u);
  EXPECT_EQ(element.GetChildren().back().GetTag(), xmldef::test);
}

TEST_F(MouseComponentTest, PointerTestDescribesItselfWithoutRetriesByDefault) {
  MouseDevice device(mousexml::mouse);
  PointerTest test(&device);
  XmlObject description(test.GetXmlString());
  EXPECT_EQ(description.GetAttributeValue(xmldef::name, ""), "pointerTest");
  EXPECT_EQ(description.GetAttributeValue(xmldef::caption, ""), "Mouse Pointer Test");
  EXPECT_EQ(description.GetAttributeValue(xmldef::description, ""),
            "Verifies that the mouse ball and buttons function properly");
  // The loop checks all rows on one line, so the attribute name is streamed to tell which one
  // failed.
  const std::pair<const char*, const char*> flags[] = {
      {xmldef::interactive, "1"}, {xmldef::requiresMedia, "0"}, {xmldef::requiresEquipment, "0"},
      {xmldef::quick, "1"},       {xmldef::complete, "1"},      {xmldef::requiresWindow, "0"},
      {xmldef::localOnly, "0"},   {xmldef::singleThread, "1"},  {xmldef::destructive, "0"},
      {xmldef::romTest, "0"},     {xmldef::fieldtest, "1"}};
  for (const auto& [attribute, value] : flags) EXPECT_EQ(description.GetAttributeValue(attribute, ""), value) << attribute;
  const XmlObject* retries = description.FindFirstMatch(xmldef::parameter, "@name='retries'");
  ASSERT_NE(retries, nullptr);
  EXPECT_EQ(retries->GetAttributeValue(xmldef::defaultValue, ""), "0");
  EXPECT_TRUE(test.LocksDevice());
}

TEST_F(MouseComponentTest, RestoredPointerTestTakesItsAttributesFromTheFile) {
  const std::string path = TempPath("pointer");
  {
    // The device is declared first so that it outlives the test pointing to it; both are gone
    // before the file is read.
    MouseDevice device(mousexml::mouse);
    PointerTest test(&device);
    Save(test, path);
  }
  iptstream in(path.c_str());
  ::Test* restored = nullptr;
  Persistent* object = nullptr;
  in >> object;
  restored = dynamic_cast<PointerTest*>(object);
  ASSERT_NE(restored, nullptr);
  XmlObject description(restored->GetXmlString());
  EXPECT_EQ(description.GetAttributeValue(xmldef::caption, ""), "Mouse Pointer Test");
  EXPECT_EQ(description.GetAttributeValue(xmldef::interactive, ""), "1");
  // The device has to be fetched while the test still exists.
  Device* device = restored->GetDevice();
  delete restored;
  delete device;  // written with the test, owned by nobody else here
  std::remove(path.c_str());
}

}  // namespace
