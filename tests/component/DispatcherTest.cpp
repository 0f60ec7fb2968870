// The dispatcher, the event channel and the routing of device commands.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "component/TestComponent.h"
#include "framework/NorvError.h"
#include "framework/XmlObject.h"
#include "support/Doubles.h"
#include "support/ScriptedTest.h"

namespace {

// A component whose catalogue and identification are scripted and which records its hooks.
class ScriptedComponent : public FakeComponent {
 public:
  // Samples the flag and the number of texts the callback has received before the scripted body
  // runs, because that body may throw. A test can then tell what the dispatcher did ahead of the
  // call.
  std::string Catalog() override {
    flagDuringCatalog = CatalogInProcess();
    entriesAtCall = RecordingCallback::Texts().size();
    return catalog ? catalog() : FakeComponent::Catalog();
  }
  // The count is taken before delegating, so anything logged afterwards cannot be mistaken for an
  // earlier entry.
  std::string ID() override {
    entriesAtCall = RecordingCallback::Texts().size();
    return FakeComponent::ID();
  }
  // Both hooks keep the serialized text rather than the element, so a test can compare it after
  // the command and its parsed tree are gone.
  void DiagRunBegin(const XmlObject& run) override { begun.push_back(run.GetXmlString()); }
  void DiagRunEnd(const XmlObject& run) override { ended.push_back(run.GetXmlString()); }

  // Left empty, the base class answers; a test may set a body that throws to reach the error path.
  std::function<std::string()> catalog;
  bool flagDuringCatalog = false;
  // Counts callback texts of whatever tag, not just diagEvent elements.
  std::size_t entriesAtCall = 0;
  std::vector<std::string> begun;
  std::vector<std::string> ended;
};

// Replaces the action with a counter, so a test can see whether a command was routed to this
// device.
class CountingDevice : public FakeDevice {
 public:
  using FakeDevice::FakeDevice;
  void DeviceAction(XmlObject&) override { ++actions; }
  int actions = 0;
};

class Dispatcher : public ::testing::Test {
 protected:
  // Points the global at the member component for the length of a test and remembers the earlier
  // value. The device is reachable both through the component's set and through `device`, which
  // gives access to its counter.
  Dispatcher() : previous(pTestComponent) {
    pTestComponent = &component;
    component.SetComponentName("comp");
    RecordingCallback::Reset();
    RecordingCallback::Install(component);
    device = new CountingDevice("dev0", false);
    component.GetDevices().insert(device);
  }
  // The body runs before the members are destroyed, so the global stops pointing at `component`
  // while that object still exists.
  ~Dispatcher() override { pTestComponent = previous; }

  // Calls the component directly instead of the exported function, so the reply is a plain string
  // and there is no reply stack to release.
  std::string Execute(const std::string& command) { return component.ExecuteXMLCommand(command); }
  static std::vector<XmlObject> Entries() { return RecordingCallback::Elements("diagEvent"); }

  ScriptedComponent component;
  CountingDevice* device;
  TestComponent* previous;
};

TEST_F(Dispatcher, CommandNamesMatchWhateverTheirCase) {
  struct Case {
    const char* command;
    const char* reply;
  };
  // The third row also shows that attributes and text content on the command leave the version
  // reply unchanged.
  const Case cases[] = {
      {"<getDiagVersion/>", "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>"},
      {"<GETDIAGVERSION/>", "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>"},
      {"<GetDiagversion component=\"x.so\">text</GetDiagversion>", "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>"},
      {"<CATALOG/>", "<catResult/>"},
      {"<Id/>", "<idResult/>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Execute(c.command), c.reply) << c.command;
}

TEST_F(Dispatcher, UnknownCommandAnswersInvalidCommandAndLogsOneError) {
  EXPECT_EQ(Execute("<getDiagVersions/>"), "<error errorCode=\"\" key=\"Invalid Command\">getDiagVersions</error>");
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  // The description is code, " - ", key, ";" and content. The code is empty here, so the text
  // starts with the separator.
  EXPECT_EQ(entries[0].GetXmlString(),
            "<diagEvent component=\"comp\" caption=\"Error\" description=\" - Invalid Command;getDiagVersions\"/>");
}

TEST_F(Dispatcher, ErrorEntryJoinsCodeKeyAndContent) {
  component.catalog = []() -> std::string {
    // The second and third arguments end up joined by a space as the content, "two three", while
    // the cross reference supplies the code "mouseDevice:ID".
    NorvError error("Broken", "two", "three");
    error.CrossReference("mouseDevice", "ID");
    throw error;
  };
  EXPECT_EQ(Execute("<catalog/>"), "<error errorCode=\"mouseDevice:ID\" key=\"Broken\">two three</error>");
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].GetAttributeValue("caption", ""), "Building Catalog");
  EXPECT_EQ(entries[1].GetAttributeValue("caption", ""), "Error");
  EXPECT_EQ(entries[1].GetAttributeValue("description", ""), "mouseDevice:ID - Broken;two three");
}

// The flag must be cleared on each way out: a normal return, an error turned into a reply, and an
// error that leaves the dispatcher. A flag left set would make later callers believe a build is
// still running.
TEST_F(Dispatcher, CatalogueFlagIsSetOnlyWhileTheCatalogueIsBuilt) {
  EXPECT_EQ(Execute("<catalog/>"), "<catResult/>");
  EXPECT_TRUE(component.flagDuringCatalog);
  EXPECT_EQ(component.entriesAtCall, 1u);  // "Building Catalog" came first
  EXPECT_FALSE(component.CatalogInProcess());

  component.catalog = []() -> std::string { throw NorvError("Broken", "", ""); };
  Execute("<catalog/>");
  EXPECT_FALSE(component.CatalogInProcess());

  component.SetCallback(nullptr);  // now even the error reply fails, and the error leaves
  EXPECT_THROW(Execute("<catalog/>"), NorvError);
  EXPECT_FALSE(component.CatalogInProcess());
}

TEST_F(Dispatcher, IdentificationLogsDiscoveryStartedFirst) {
  EXPECT_EQ(Execute("<id/>"), "<idResult/>");
  EXPECT_EQ(component.entriesAtCall, 1u);
  const auto entries = Entries();
  // One entry at the time of the call and still one afterwards: the entry came before ID() and
  // nothing was logged after it.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].GetXmlString(),
            "<diagEvent component=\"comp\" caption=\"Device Discovery Started\" description=\"\"/>");
}

TEST_F(Dispatcher, WithoutCallbackTheErrorPassesOut) {
  component.SetCallback(nullptr);
  try {
    Execute("<id/>");
    FAIL() << "no error";
  } catch (const NorvError& error) {
    // The caption shows that the error comes from the event channel, which the identification
    // needs for its first log entry.
    EXPECT_EQ(error.GetCaption(), "Event callback not registered!");
  }
}

TEST_F(Dispatcher, ActionAndDiagnosticRunCommandsAnswerEmpty) {
  struct Case {
    const char* command;
    int actions;
    std::vector<std::string> begun;
    std::vector<std::string> ended;
  };
  // Hooks run when the command contains a diagRun element; without one the command still answers
  // empty. The last row nests run 8 inside another element ahead of run 9: the search goes down in
  // document order and stops at the first match, so the hook sees 8 alone.
  const Case cases[] = {
      {"<deviceAction device=\"ghost\"/>", 0, {}, {}},
      {"<deviceAction/>", 0, {}, {}},
      {"<deviceAction device=\"dev0\"/>", 1, {}, {}},
      {"<diagRunBegin/>", 0, {}, {}},
      {"<diagRunBegin><diagRun id=\"7\"/></diagRunBegin>", 0, {"<diagRun id=\"7\"/>"}, {}},
      {"<diagRunEnd/>", 0, {}, {}},
      {"<diagRunEnd><x><diagRun id=\"8\"/></x><diagRun id=\"9\"/></diagRunEnd>", 0, {}, {"<diagRun id=\"8\"/>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // The rows share one fixture, so counters and records are cleared to keep each expectation
    // independent of the row before.
    device->actions = 0;
    component.begun.clear();
    component.ended.clear();
    EXPECT_EQ(Execute(c.command), "");
    EXPECT_EQ(device->actions, c.actions);
    EXPECT_EQ(component.begun, c.begun);
    EXPECT_EQ(component.ended, c.ended);
  }
  // Even the rows with an unknown or absent device log nothing.
  EXPECT_TRUE(Entries().empty());
}

TEST_F(Dispatcher, RoutedCommandsAnswerMissingDevicesAndTests) {
  struct Case {
    const char* command;
    const char* reply;
    int errorEntries;  // only errors that reach the dispatcher are logged
  };
  // Attributes missing from the command come back empty, as the bare runTest shows. The two cancel
  // rows differ: an unknown device is answered inside a testResult without a log entry, while an
  // unknown test on a known device reaches the dispatcher, which logs it and answers with a bare
  // error.
  const Case cases[] = {
      {"<runTest device=\"ghost\" test=\"t1\" component=\"lib.so\"/>",
       "<testResult device=\"ghost\" test=\"t1\" component=\"lib.so\" currentState=\"failed\">"
       "<error errorCode=\"frontEnd:frontEnd\" key=\"Device not found\">ghost</error></testResult>",
       0},
      {"<runTest/>",
       "<testResult device=\"\" test=\"\" component=\"\" currentState=\"failed\">"
       "<error errorCode=\"frontEnd:frontEnd\" key=\"Device not found\"/></testResult>",
       0},
      {"<runTest device=\"dev0\" test=\"t9\" component=\"lib.so\"/>",
       "<testResult device=\"dev0\" test=\"t9\" component=\"lib.so\" currentState=\"failed\">"
       "<error errorCode=\"frontEnd:frontEnd\" key=\"Test not found\">t9</error></testResult>",
       0},
      {"<runDiagnosis device=\"ghost\" component=\"lib.so\"/>",
       "<diagOutput type=\"diagnosisResult\" component=\"lib.so\" device=\"ghost\" currentState=\"failed\">"
       "<error errorCode=\"frontEnd:frontEnd\" key=\"Device not found\">ghost</error></diagOutput>",
       0},
      {"<cancelTest device=\"ghost\" test=\"t1\" component=\"lib.so\"/>",
       "<testResult device=\"ghost\" test=\"t1\" component=\"lib.so\">"
       "<error errorCode=\"\" key=\"Device not found\">ghost</error></testResult>",
       0},
      {"<cancelTest device=\"dev0\" test=\"t9\" component=\"lib.so\"/>",
       "<error errorCode=\"\" key=\"Test not found\">t9</error>", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Forgets the entries of the previous row, so the count below belongs to this command.
    RecordingCallback::Reset();
    EXPECT_EQ(Execute(c.command), c.reply);
    EXPECT_EQ(static_cast<int>(Entries().size()), c.errorEntries);
  }
}

TEST_F(Dispatcher, CancelOfAHeldTestConfirmsWithItsLoopAndRecord) {
  auto* test = new ScriptedTest("t1", device);
  device->AddTest(test);
  // The run has returned before the cancel is sent. The cancel carries neither loop nor recordNum,
  // so the 3 and 4 in its reply must come from this earlier command.
  Execute("<runTest device=\"dev0\" test=\"t1\" loop=\"3\" recordNum=\"4\"/>");
  // Makes sure the flag checked at the end was set by the cancel and not by the run.
  ASSERT_FALSE(test->IsCanceled());
  RecordingCallback::Reset();
  EXPECT_EQ(Execute("<cancelTest device=\"dev0\" test=\"t1\"/>"),
            "<diagOutput loop=\"3\" recordNum=\"4\" type=\"cancelTest\" status=\"Success\"/>");
  EXPECT_TRUE(test->IsCanceled());
  EXPECT_TRUE(RecordingCallback::Texts().empty());
}

TEST_F(Dispatcher, EventLogEntryCarriesNameCaptionAndDescriptionInOrder) {
  component.WriteEventLog("Cap", "a \"b\" <c>");
  const auto texts = RecordingCallback::Texts();
  ASSERT_EQ(texts.size(), 1u);
  // Comparing the whole text fixes the attribute order as well as the escaping of quotes and angle
  // brackets.
  EXPECT_EQ(texts[0], "<diagEvent component=\"comp\" caption=\"Cap\" description=\"a &quot;b&quot; &lt;c&gt;\"/>");
}

TEST_F(Dispatcher, EventNotificationReturnsTheFrontEndsAnswer) {
  EXPECT_EQ(component.SendEventNotification("<ping/>"), "");  // a null answer
  // Sets the next answer and also clears the recorded texts, which is why a single ping is
  // expected below although two were sent.
  RecordingCallback::Reset("<answer value=\"2\"/>");
  EXPECT_EQ(component.SendEventNotification("<ping/>"), "<answer value=\"2\"/>");  // released by us
  EXPECT_EQ(RecordingCallback::Texts(), std::vector<std::string>{"<ping/>"});
}

}  // namespace
