// The device element of the catalogue and the identification, and its event-log entry.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/Device.h"
#include "device/Property.h"
#include "framework/NorvError.h"
#include "framework/XmlObject.h"
#include "support/Doubles.h"
#include "support/ScriptedDiagnosis.h"

namespace {

// A device whose own part of the element is scripted and which counts its hooks.
class ElementDevice : public FakeDevice {
 public:
  // Passing false keeps the name exactly as given, so the expected XML can contain mouse0 without
  // a number being worked out.
  explicit ElementDevice(const std::string& name) : FakeDevice(name, false) {}
  void Initialize() override { ++initializeCalls; }
  void Uninitialize() override { ++uninitializeCalls; }
  void DoID(XmlObject& element, bool catalogue) override {
    // Keeping the flag lets a test tell from outside which mode ID() handed down.
    catalogueSeen = catalogue;
    // Calling an empty std::function throws, so a test that sets no script simply gets an element
    // with nothing added.
    if (doId) doId(element);
  }
  void SetClassName(const std::string& text) { className = text; }

  std::function<void(XmlObject&)> doId;
  int initializeCalls = 0;
  int uninitializeCalls = 0;
  bool catalogueSeen = false;
};

class DeviceElement : public ::testing::Test {
 protected:
  static std::vector<XmlObject> Entries() { return RecordingCallback::Elements("diagEvent"); }

  // The component is declared before the device, so it is in place before the device is built and
  // is still there when the device is destroyed.
  LoadedFakeComponent component;
  ElementDevice device{"mouse0"};
};

TEST_F(DeviceElement, BareDeviceHasFourAttributesAndIsNotDiagnosable) {
  device.SetCaption("Mouse");
  EXPECT_EQ(device.ID(false),
            "<device name=\"mouse0\" class=\"device\" caption=\"Mouse\" description=\"Device\" diagnosable=\"0\"/>");
}

// The attribute set in DoID comes before diagnosable in the output, so diagnosable is added only
// after DoID has returned. Interfaces keep the order in which they were added.
TEST_F(DeviceElement, ChildrenComeFromDoIdThenPropertiesThenInterfaces) {
  device.doId = [](XmlObject& element) {
    element.SetAttribute("category", "pointing");
    XmlObject probe;
    probe.SetTag("probe");
    element.AddObject(probe);
  };
  device.AddProperty(new Property("irq", "IRQ", "12"));
  device.AddInterface("bus0", "Bus", "PS/2", parent);
  device.AddInterface("b", "B", "", child);
  device.AddInterface("s", "S", "", sibling);
  // The value 3 is none of the three roles used above. The interface is still listed, but without
  // a role attribute.
  device.AddInterface("x", "X", "", static_cast<InterfaceRole>(3));
  // Holding one diagnosis is enough to turn diagnosable from 0 to 1; the diagnosis itself does not
  // appear among the children.
  device.AddDiagnosis(new ScriptedDiagnosis("d1", &device));
  EXPECT_EQ(device.ID(false),
            "<device name=\"mouse0\" class=\"device\" caption=\"Device\" description=\"Device\" "
            "category=\"pointing\" diagnosable=\"1\"><probe/><property name=\"irq\" caption=\"IRQ\" value=\"12\"/>"
            "<interface name=\"bus0\" caption=\"Bus\" description=\"PS/2\" role=\"parent\"/>"
            "<interface name=\"b\" caption=\"B\" description=\"\" role=\"child\"/>"
            "<interface name=\"s\" caption=\"S\" description=\"\" role=\"sibling\"/>"
            "<interface name=\"x\" caption=\"X\" description=\"\"/></device>");
}

TEST_F(DeviceElement, DiscoveryIsLoggedUnderCaptionOrName) {
  struct Case {
    const char* caption;
    const char* description;
    const char* line;
  };
  // The label is the caption, or the name if the caption is empty. The description follows after a
  // dash unless it is empty or already contained in the caption, so "USB Mouse" with "Mouse" gives
  // just "USB Mouse".
  const Case cases[] = {
      {"Mouse", "Device", "Mouse - Device"},
      {"", "", "mouse0"},
      {"", "Device", "mouse0 - Device"},
      {"Mouse", "", "Mouse"},
      {"Mouse", "Mouse", "Mouse"},
      {"USB Mouse", "Mouse", "USB Mouse"},  // a description inside the caption is not repeated
  };
  for (const Case& c : cases) {
    // The recorder keeps entries from earlier rows, so it is cleared to let each row expect
    // exactly one.
    RecordingCallback::Reset();
    device.SetCaption(c.caption);
    device.SetDescription(c.description);
    device.ID(false);
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].GetAttributeValue("caption", ""), "Device Discovered");
    EXPECT_EQ(entries[0].GetAttributeValue("description", ""), c.line) << c.caption << "|" << c.description;
  }
}

// The same device is asked twice, so the counters after the second call show what identification
// alone added: one Initialize and one Uninitialize.
TEST_F(DeviceElement, OnlyIdentificationInitializesTheDevice) {
  device.ID(true);
  EXPECT_TRUE(device.catalogueSeen);
  EXPECT_EQ(device.initializeCalls, 0);
  EXPECT_EQ(device.uninitializeCalls, 0);
  EXPECT_EQ(Entries().size(), 1u);  // logged in catalogue mode too

  device.ID(false);
  EXPECT_FALSE(device.catalogueSeen);
  EXPECT_EQ(device.initializeCalls, 1);
  EXPECT_EQ(device.uninitializeCalls, 1);
}

// The throw comes from DoID after it has added the probe. What was added before stays, while the
// property and the diagnosable attribute, which come later, are missing although the device holds
// a property and a diagnosis.
TEST_F(DeviceElement, FrameworkErrorBecomesTheLastChildAndEndsTheElement) {
  // A class name other than the default shows that the part of the error code before the colon is
  // the device's class.
  device.SetClassName("special");
  device.AddProperty(new Property("irq", "IRQ", "12"));
  device.AddDiagnosis(new ScriptedDiagnosis("d1", &device));
  device.doId = [](XmlObject& element) {
    XmlObject probe;
    probe.SetTag("probe");
    element.AddObject(probe);
    throw NorvError("Broken", "why", "");
  };
  EXPECT_EQ(device.ID(false),
            "<device name=\"mouse0\" class=\"special\" caption=\"Device\" description=\"Device\"><probe/>"
            "<error errorCode=\"special:ID\" key=\"Broken\">why</error></device>");
  // A device whose identification ended in an error is not logged as discovered.
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(device.initializeCalls, 1);
  EXPECT_EQ(device.uninitializeCalls, 0);
}

// Only NorvError is turned into an error element; a std::runtime_error leaves ID() unchanged.
TEST_F(DeviceElement, OtherExceptionsPassToTheCaller) {
  device.doId = [](XmlObject&) { throw std::runtime_error("not ours"); };
  EXPECT_THROW(device.ID(false), std::runtime_error);
}

}  // namespace
