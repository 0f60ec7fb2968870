/*
 * Checks how the component answers a catalogue command and an identification, and what the factory
 * function builds. Identification reads its input from fixture files, and the replies are XML
 * strings that are parsed and checked child by child. The fixture's callback records the texts the
 * component sends during a case, which lets logged events be counted.
 */
#include <gtest/gtest.h>

#include <string>

#include "component/EntryPoints.h"
#include "device/Device.h"
#include "framework/xmldef.h"
#include "mouse/MouseTestComponent.h"
#include "mouse/mousexml.h"
#include "MouseFixture.h"

namespace {

// Two mice are identified first, so a catalogue built from the known devices would show two
// children with numbered names such as mouse0 instead of one plain mouse.
TEST_F(MouseComponentTest, CatalogueHoldsOneTemplateMouseNamedWithoutNumber) {
  // Devices already known must not change the template's name.
  component->IdentifyFrom(Fixture("desktop-mac-emulation.txt").c_str());
  XmlObject reply(component->ExecuteXMLCommand("<catalog/>"));
  EXPECT_EQ(reply.GetTag(), xmldef::catResult);
  ASSERT_EQ(reply.GetChildren().size(), 1u);
  const XmlObject& mouse = reply.GetChildren().front();
  EXPECT_EQ(mouse.GetTag(), xmldef::device);
  EXPECT_EQ(mouse.GetAttributeValue(xmldef::name, ""), "mouse");
  EXPECT_EQ(mouse.GetAttributeValue(xmldef::caption, ""), "Mouse");
  EXPECT_EQ(mouse.GetAttributeValue(xmldef::description, ""), "Device");
  EXPECT_EQ(mouse.GetAttributeValue(xmldef::category, ""), "Input Devices|Mouse");
  ASSERT_EQ(mouse.GetChildren().size(), 1u);
  EXPECT_EQ(mouse.GetChildren().front().GetAttributeValue(xmldef::name, ""), "pointerTest");
  EXPECT_EQ(component->GetDevices().size(), 2u);  // the catalogue leaves the set alone
  EXPECT_FALSE(component->CatalogInProcess());
}

TEST_F(MouseComponentTest, IdentificationListsUsbBeforePs2AndReplacesTheDevices) {
  // If the second run added to the first, its devices could not be called mouse0 and mouse1 again.
  // Each run finds two mice, which gives the 2 x 2 = 4 events counted at the end.
  const std::string first = component->IdentifyFrom(Fixture("laptop-receiver-touchpad.txt").c_str());
  const std::string second = component->IdentifyFrom(Fixture("laptop-receiver-touchpad.txt").c_str());
  EXPECT_EQ(first, second);
  EXPECT_NE(component->FindDevice("mouse0"), nullptr);

  XmlObject reply(second);
  EXPECT_EQ(reply.GetTag(), xmldef::idResult);
  ASSERT_EQ(reply.GetChildren().size(), 2u);
  EXPECT_EQ(reply.GetChildren()[0].GetAttributeValue(xmldef::name, ""), "mouse0");
  EXPECT_EQ(reply.GetChildren()[0].GetAttributeValue(xmldef::description, ""), "USB Mouse");
  EXPECT_EQ(reply.GetChildren()[1].GetAttributeValue(xmldef::name, ""), "mouse1");
  EXPECT_EQ(reply.GetChildren()[1].GetAttributeValue(xmldef::description, ""), "PS/2 Mouse");
  for (const XmlObject& device : reply.GetChildren()) {
    const XmlObject* test = device.FindFirstMatch(xmldef::test, "@name='pointerTest'");
    ASSERT_NE(test, nullptr);
  }
  // Each identified device is logged once per identification.
  EXPECT_EQ(Sent("diagEvent").size(), 4u);
}

TEST_F(MouseComponentTest, FactoryIgnoresItsText) {
  TestComponent* a = CreateTestComponent("<init a=\"1\"/>");
  TestComponent* b = CreateTestComponent("anything");
  EXPECT_STREQ(a->GetRealClassName(), "MouseTestComponent");
  EXPECT_STREQ(b->GetRealClassName(), "MouseTestComponent");
  EXPECT_EQ(a->GetComponentName(), b->GetComponentName());
  // Equal iterators mean that a new component holds no devices.
  EXPECT_EQ(a->BeginDevices(), a->EndDevices());
  // TearDown deletes only the fixture's own component, so these two are deleted here.
  delete a;
  delete b;
}

}  // namespace
