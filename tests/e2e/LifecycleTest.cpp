/*
 * Follows a component through loading, saving, restoring and unloading, and checks who owns a
 * reply and how errors come out. The fixture starts each test unloaded, with no recorded events
 * and no state file, so a test calls Initialize itself when it needs a component. Init and Save
 * name the same file, which is how state passes from one component to the next.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "e2e/FrontEnd.h"

namespace {

class Lifecycle : public FrontEndTest {
 protected:
};

// Relies on SetUp having unloaded the component, because the library itself stays loaded between
// tests.
TEST_F(Lifecycle, BeforeInitializeEveryReplyIsTheUninitializedError) {
  EXPECT_FALSE(fe.IsInitialized());
  XmlNode reply = Root(fe.Execute("<getDiagVersion/>"));
  EXPECT_EQ(reply.Name(), "error");
  EXPECT_EQ(reply.Attribute("key"), "Uninitialized Test Component");
  EXPECT_EQ(Root(fe.RegisterCallback()).Attribute("key"), "Uninitialized Test Component");
}

TEST_F(Lifecycle, RepliesAreReleasedLastInFirstOut) {
  fe.Initialize(Init("libzandrel.so"));
  fe.RegisterCallback();
  // The raw entry point is used because Execute would free each reply at once, and here two must
  // be alive together.
  char* first = fe.executeXMLCommand("<getDiagVersion/>");
  char* second = fe.executeXMLCommand("<GETDIAGVERSION/>");
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>");
  EXPECT_STREQ(second, first);
  fe.freeLastExecuteXMLCommandResult();  // releases `second`
  // Reading the first reply again shows that the free above released only the second.
  EXPECT_STREQ(first, "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>");
  fe.freeLastExecuteXMLCommandResult();
  fe.freeLastExecuteXMLCommandResult();  // nothing left: harmless
}

TEST_F(Lifecycle, SavedComponentIsRestoredUnderTheNewName) {
  fe.Initialize(Init("first.so"));
  EXPECT_TRUE(fe.IsInitialized());
  EXPECT_EQ(Root(fe.RegisterCallback()).Attribute("status"), "Success");
  // Identifying comes before saving, so that the file holds devices; the reply is kept for the
  // comparison at the end.
  const std::string identified = fe.Execute("<id/>");
  fe.Uninitialize(Save().c_str());
  EXPECT_FALSE(fe.IsInitialized());
  ASSERT_EQ(access(state.c_str(), R_OK), 0);

  fe.Initialize(Init("second.so"));
  fe.RegisterCallback();
  // Drops what the first component sent, so the first entry found below comes from the restored
  // one.
  fe.ClearReceived();
  // The restored devices answer a cancel: they came back from the file.
  XmlNode cancel = Root(fe.Execute("<cancelTest device=\"mouse0\" test=\"pointerTest\"/>"));
  EXPECT_EQ(cancel.Name(), "diagOutput");
  EXPECT_EQ(cancel.Attribute("type"), "cancelTest");
  // Entries now carry the name given by the later Initialize.
  fe.Execute("<catalog/>");
  auto entries = fe.ReceivedElements("diagEvent");
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front().Attribute("component"), "second.so");
  EXPECT_EQ(fe.Execute("<id/>"), identified);
}

TEST_F(Lifecycle, MalformedCommandRaisesOutOfTheEntryPoint) {
  fe.Initialize(Init("libzandrel.so"));
  fe.RegisterCallback();
  try {
    // Called directly, as the exception leaves no reply to release.
    fe.executeXMLCommand("<runTest device=");
    FAIL() << "no error raised";
  } catch (const std::exception& error) {
    // The framework's error is a std::exception, so a front end can catch it without our headers.
    EXPECT_STREQ(error.what(), "Invalid XML");
  }
  // The failed command must leave the component able to answer the next one.
  EXPECT_EQ(fe.Execute("<getDiagVersion/>"), "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>");
}

TEST_F(Lifecycle, CatalogueAndIdentificationThroughTheExportedFunctions) {
  fe.InitializeTranslator(nullptr);
  fe.Initialize(Init("libzandrel.so"));
  fe.RegisterCallback();
  XmlNode catalog = Root(fe.Execute("<catalog/>"));
  EXPECT_EQ(catalog.Name(), "catResult");
  XmlNode mouse = catalog.Child("device");
  EXPECT_EQ(mouse.Attribute("name"), "mouse");
  EXPECT_EQ(mouse.Attribute("class"), "mouseDevice");
  EXPECT_EQ(mouse.Attribute("category"), "Input Devices|Mouse");
  EXPECT_EQ(catalog.Children("device").size(), 1u);
  XmlNode test = mouse.Child("test");
  EXPECT_EQ(test.Attribute("name"), "pointerTest");
  EXPECT_EQ(test.ChildWith("parameter", "name", "retries").Attribute("defaultValue"), "0");

  XmlNode id = Root(fe.Execute("<id/>"));
  EXPECT_EQ(id.Name(), "idResult");
  // Stops here when no device was identified. The catalogue names the kind, "mouse", while
  // identification names the instance, "mouse0", which is the name run and cancel commands use.
  ASSERT_TRUE(id.Child("device"));
  EXPECT_EQ(id.Child("device").Attribute("name"), "mouse0");
  EXPECT_TRUE(id.Child("device").ChildWith("test", "name", "pointerTest"));
}

}  // namespace
