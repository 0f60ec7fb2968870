// The component object: its device set, lookups, copies and the identification of a set.
#include <gtest/gtest.h>

#include <string>

#include "component/TestComponent.h"
#include "framework/NorvError.h"
#include "framework/XmlObject.h"
#include "support/Doubles.h"

namespace {

TEST(ComponentObject, NewComponentIsEmpty) {
  FakeComponent component;
  EXPECT_EQ(component.BeginDevices(), component.EndDevices());
  EXPECT_EQ(component.GetComponentName(), "");
  EXPECT_FALSE(component.CatalogInProcess());
  EXPECT_THROW(component.SendEventNotification("<x/>"), NorvError);  // no callback
}

// A lookup hands back the very pointer that was inserted, and null for a name the set does not
// hold.
TEST(ComponentObject, FindDeviceReturnsTheHeldObjectUntilPurged) {
  FakeComponent component;
  auto* mouse = new FakeDevice("mouse2", false);
  component.GetDevices().insert(mouse);
  component.GetDevices().insert(new FakeDevice("mouse10", false));
  EXPECT_EQ(component.FindDevice("mouse2"), mouse);
  EXPECT_EQ(component.FindDevice("mouse3"), nullptr);
  // Differs from a held name only in case, so the match must be case-sensitive.
  EXPECT_EQ(component.FindDevice("Mouse2"), nullptr);
  component.PurgeDevices();
  EXPECT_EQ(component.FindDevice("mouse2"), nullptr);
  EXPECT_EQ(component.BeginDevices(), component.EndDevices());
}

TEST(ComponentObject, CopyOwnsCopiesOfTheDevices) {
  // Made on the heap so that it can be destroyed before the copy is examined.
  auto* source = new FakeComponent;
  source->SetComponentName("lib.so");
  source->SetCallback(&RecordingCallback::Callback);
  auto* mouse = new FakeDevice("mouse0", false);
  mouse->SetCaption("Mouse");
  source->GetDevices().insert(mouse);
  FakeComponent copy(*source);
  Device* copied = copy.FindDevice("mouse0");
  ASSERT_NE(copied, nullptr);
  // A shared pointer here would leave the copy with a dangling device once the source is deleted.
  EXPECT_NE(copied, mouse);
  delete source;
  EXPECT_EQ(copied->GetCaption(), "Mouse");  // still alive: the copy owns it
  EXPECT_EQ(copy.GetComponentName(), "lib.so");
  // Empties the record first, so the one text counted below can only come from the copy, which
  // shows that the callback was copied too.
  RecordingCallback::Reset();
  copy.SendEventNotification("<x/>");
  EXPECT_EQ(RecordingCallback::Texts().size(), 1u);
}

// The devices come from the set passed in, not from the component's own.
TEST(ComponentObject, QueryAllAppendsOneElementPerDeviceOfTheGivenSet) {
  LoadedFakeComponent component;
  XmlObject reply;
  reply.SetTag("idResult");
  DeviceSet empty;
  component->QueryAll(reply, empty);
  EXPECT_EQ(reply.GetXmlString(), "<idResult/>");

  DeviceSet others;
  // These live on the stack, so neither the set nor QueryAll may delete them.
  FakeDevice b("b1", false), a("a1", false);
  // Inserted in reverse on purpose: the reply must list a1 before b1, whatever the order of
  // insertion.
  others.insert(&b);
  others.insert(&a);
  component->QueryAll(reply, others);
  ASSERT_EQ(reply.GetChildren().size(), 2u);
  EXPECT_EQ(reply.GetChildren()[0].GetAttributeValue("name", ""), "a1");
  EXPECT_EQ(reply.GetChildren()[1].GetAttributeValue("name", ""), "b1");
}

}  // namespace
