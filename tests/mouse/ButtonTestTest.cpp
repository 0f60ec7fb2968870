/*
 * Checks the button test as a front end meets it: where it is offered, how it survives a save and
 * restore, and what it answers when a device has no event node. The tests share the fixture's
 * component, which first gets a recorded device list and then an identification command with
 * discovery set to devices; after that they read the reply, a restored copy or the reply of a run.
 * That order is needed, as the devices and their tests come from the identification.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MouseFixture.h"
#include "device/Device.h"
#include "framework/xmldef.h"
#include "mouse/mousexml.h"
#include "support/ScopedEnvironment.h"
#include "test/Test.h"

namespace {

// Gives the whole test element as text so that two can be compared in full, or an empty string
// when the device doesn't offer that test.
std::string TestElement(const XmlObject& device, const char* name) {
  const XmlObject* test = device.FindFirstMatch(xmldef::test, std::string("@name='") + name + "'");
  return test ? test->GetXmlString() : "";
}

// Changes the first match only and returns the text as it was if there is none.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Offered beside the pointer test, with its flags and its retries parameter, on the devices
// of the identification by devices only.
TEST_F(MouseComponentTest, TheButtonTestIsOfferedOnlyOnTheDevicesOfTheIdentificationByDevices) {
  component->SetDevicesList(Fixture("laptop-receiver-touchpad.txt"));
  const XmlObject reply(component->ExecuteXMLCommand("<id discovery=\"devices\"/>"));
  // A fixed count keeps the loop from passing over an empty reply: the list's keyboard gets no
  // device, its mouse and touchpad do.
  ASSERT_EQ(reply.GetChildren().size(), 2u);
  for (const XmlObject& device : reply.GetChildren()) {
    const std::string pointer = TestElement(device, mousexml::pointerTest);
    ASSERT_FALSE(pointer.empty());
    // The expected element is the pointer test's own with three attributes swapped, so a
    // difference in anything else, such as flags or parameters, shows up.
    std::string expected = Replaced(pointer, "name=\"pointerTest\"", "name=\"buttonTest\"");
    expected = Replaced(expected, "caption=\"Mouse Pointer Test\"", "caption=\"Mouse Button Test\"");
    expected = Replaced(expected, "description=\"Verifies that the mouse ball and buttons function properly\"",
                        "description=\"Verifies that every button of the device and its movement work\"");
    EXPECT_EQ(TestElement(device, mousexml::buttonTest), expected);
  }

  for (const char* command : {"<id/>", "<catalog/>"}) {
    const XmlObject other(component->ExecuteXMLCommand(command));
    for (const XmlObject& device : other.GetChildren())
      EXPECT_EQ(TestElement(device, mousexml::buttonTest), "") << command;
  }
}

TEST_F(MouseComponentTest, TheButtonTestPersistsAsItsOwnClass) {
  component->SetDevicesList(Fixture("laptop-receiver-touchpad.txt"));
  component->ExecuteXMLCommand("<id discovery=\"devices\"/>");
  const std::unique_ptr<TestComponent> restored = SavedAndRestored("button-test-state-");
  ASSERT_NE(restored, nullptr);
  // The lookup of the test below writes ::Test because inside a fixture's body plain Test finds
  // GoogleTest's base class first.
  Device* device = restored->FindDevice("mouse0");
  ASSERT_NE(device, nullptr);
  ::Test* test = device->FindTest(mousexml::buttonTest);
  ASSERT_NE(test, nullptr);
  EXPECT_STREQ(test->GetRealClassName(), "ButtonTest");
  EXPECT_EQ(test->GetCaption(), "Mouse Button Test");
}

// An old kernel lists pointing devices without an event node: there is nothing to read. The
// button test cannot start; the pointer test runs its window as for any mouse and says it
// cannot tell which device clicked (here it then fails for want of a display).
TEST_F(MouseComponentTest, ADeviceWithoutAnEventNode) {
  const ScopedEnvironment noDisplay("DISPLAY", nullptr);
  component->SetDevicesList(Fixture("laptop-glidepoint.txt"));
  component->ExecuteXMLCommand("<id discovery=\"devices\"/>");
  const auto run = [this](const char* test) {
    XmlObject command("<runTest device=\"mouse1\" test=\"" + std::string(test) + "\" retries=\"0\"/>");
    return XmlObject(component->RunTest(command));
  };
  const XmlObject button = run("buttonTest");
  ASSERT_NE(button.FindFirstMatch(xmldef::error, ""), nullptr) << button.GetXmlString();
  EXPECT_EQ(button.FindFirstMatch(xmldef::error, "")->GetAttributeValue(xmldef::key, ""), "Mouse test not set up");
  EXPECT_NE(button.GetXmlString().find("the device has no event node"), std::string::npos) << button.GetXmlString();

  const XmlObject pointer = run("pointerTest");
  EXPECT_NE(pointer.GetXmlString().find("<output>This window cannot tell which device clicked (the device has no "
                                        "event node): use only 'AlpsPS/2 ALPS GlidePoint'</output>"),
            std::string::npos)
      << pointer.GetXmlString();
  // Reaching the display error shows that the missing node did not stop the pointer test before it
  // tried its window.
  EXPECT_NE(pointer.GetXmlString().find("cannot open display"), std::string::npos) << pointer.GetXmlString();
}

}  // namespace
