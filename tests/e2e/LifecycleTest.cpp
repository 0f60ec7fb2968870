/*
 * Takes one component through its life as a front end would: refused before initialization, then
 * initialized, given commands, saved, unloaded and restored. Each test that needs a running
 * component calls Initialize, then RegisterCallback, and only then sends commands through `fe`.
 * Replies are checked as raw text or parsed into the fixture's document, while events are
 * collected by `fe` and read back as elements.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "e2e/FrontEnd.h"

namespace {

class Lifecycle : public FrontEndTest {
 protected:
  // A pugi::xml_node is only a handle into its document, so this member has to outlive the nodes a
  // test holds.
  pugi::xml_document doc;
};

TEST_F(Lifecycle, BeforeInitializeEveryReplyIsTheUninitializedError) {
  EXPECT_FALSE(fe.IsInitialized());
  pugi::xml_node reply = Root(doc, fe.Execute("<getDiagVersion/>"));
  EXPECT_STREQ(reply.name(), "error");
  EXPECT_STREQ(reply.attribute("key").value(), "Uninitialized Test Component");
  EXPECT_STREQ(Root(doc, fe.RegisterCallback()).attribute("key").value(), "Uninitialized Test Component");
}

TEST_F(Lifecycle, RepliesAreReleasedLastInFirstOut) {
  fe.Initialize(Init("libzandrel.so"));
  fe.RegisterCallback();
  char* first = fe.executeXMLCommand("<getDiagVersion/>");
  // The upper-case spelling must get the same reply, so command names are matched without regard
  // to case.
  char* second = fe.executeXMLCommand("<GETDIAGVERSION/>");
  // The texts are equal, so only the pointers can show that each outstanding reply has its own
  // buffer.
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>");
  EXPECT_STREQ(second, first);
  fe.freeLastExecuteXMLCommandResult();  // releases `second`
  EXPECT_STREQ(first, "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>");
  fe.freeLastExecuteXMLCommandResult();
  fe.freeLastExecuteXMLCommandResult();  // nothing left: harmless
}

TEST_F(Lifecycle, SavedComponentIsRestoredUnderTheNewName) {
  fe.Initialize(Init("first.so"));
  EXPECT_TRUE(fe.IsInitialized());
  EXPECT_STREQ(Root(doc, fe.RegisterCallback()).attribute("status").value(), "Success");
  const std::string identified = fe.Execute("<id/>");
  fe.Uninitialize(Save().c_str());
  EXPECT_FALSE(fe.IsInitialized());
  ASSERT_EQ(access(state.c_str(), R_OK), 0);

  fe.Initialize(Init("second.so"));
  fe.RegisterCallback();
  // Drops what arrived up to here, so the first entry checked below stems from the commands that
  // follow.
  fe.ClearReceived();
  // The restored devices answer a cancel: they came back from the file.
  pugi::xml_node cancel = Root(doc, fe.Execute("<cancelTest device=\"mouse0\" test=\"pointerTest\"/>"));
  EXPECT_STREQ(cancel.name(), "diagOutput");
  EXPECT_STREQ(cancel.attribute("type").value(), "cancelTest");
  // Entries now carry the name given by the later Initialize.
  fe.Execute("<catalog/>");
  pugi::xml_document events;
  auto entries = fe.ReceivedElements(events, "diagEvent");
  ASSERT_FALSE(entries.empty());
  EXPECT_STREQ(entries.front().attribute("component").value(), "second.so");
  // The whole texts are compared: neither the restore nor the change from first.so to second.so
  // may alter the identification.
  EXPECT_EQ(fe.Execute("<id/>"), identified);
}

TEST_F(Lifecycle, MalformedCommandRaisesOutOfTheEntryPoint) {
  fe.Initialize(Init("libzandrel.so"));
  fe.RegisterCallback();
  try {
    fe.executeXMLCommand("<runTest device=");
    FAIL() << "no error raised";
  } catch (const std::exception& error) {
    // The framework's error is a std::exception, so a front end can catch it without our headers.
    EXPECT_STREQ(error.what(), "Invalid XML");
  }
  // The refused command must leave the component usable for the next one.
  EXPECT_EQ(fe.Execute("<getDiagVersion/>"), "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>");
}

TEST_F(Lifecycle, CatalogueAndIdentificationThroughTheExportedFunctions) {
  fe.InitializeTranslator(nullptr);
  fe.Initialize(Init("libzandrel.so"));
  fe.RegisterCallback();
  pugi::xml_node catalog = Root(doc, fe.Execute("<catalog/>"));
  EXPECT_STREQ(catalog.name(), "catResult");
  // The catalogue is asked for before any identification and names the kind, "mouse"; the
  // identification below names the device found, "mouse0".
  pugi::xml_node mouse = catalog.child("device");
  EXPECT_STREQ(mouse.attribute("name").value(), "mouse");
  EXPECT_STREQ(mouse.attribute("class").value(), "mouseDevice");
  EXPECT_STREQ(mouse.attribute("category").value(), "Input Devices|Mouse");
  EXPECT_FALSE(mouse.next_sibling());
  pugi::xml_node test = mouse.child("test");
  EXPECT_STREQ(test.attribute("name").value(), "pointerTest");
  EXPECT_STREQ(test.find_child_by_attribute("parameter", "name", "retries").attribute("defaultValue").value(), "0");

  // Parsing into `doc` again discards the catalogue, so `mouse` and `test` must not be used from
  // here on.
  pugi::xml_node id = Root(doc, fe.Execute("<id/>"));
  EXPECT_STREQ(id.name(), "idResult");
  ASSERT_TRUE(id.child("device"));
  EXPECT_STREQ(id.child("device").attribute("name").value(), "mouse0");
  EXPECT_TRUE(id.child("device").find_child_by_attribute("test", "name", "pointerTest"));
}

}  // namespace
