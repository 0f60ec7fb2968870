// A device's side of a test run and a cancel: lookup, bracketing hooks and the two log entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/Device.h"
#include "framework/NorvError.h"
#include "framework/XmlObject.h"
#include "support/Doubles.h"
#include "support/ScriptedTest.h"
#include "support/TestCatalogue.h"

namespace {

// Records its hooks, and the test's body, with the number of log entries written so far.
class RunDevice : public FakeDevice {
 public:
  explicit RunDevice(const std::string& name) : FakeDevice(name, false) {}
  void Initialize() override { Record("Initialize"); }
  void Uninitialize() override { Record("Uninitialize"); }
  void Record(const std::string& step) {
    // The number after the colon is the count of diagEvent entries at that moment, which puts the
    // hooks and the log on one timeline. "Run:1" means the body ran after the first entry and
    // before the second.
    steps.push_back(step + ":" + std::to_string(RecordingCallback::Elements("diagEvent").size()));
  }
  std::vector<std::string> steps;
};

class DeviceRun : public ::testing::Test {
 protected:
  // Titles are translated, the end state included.
  static void SetUpTestSuite() {
    // "Test" and "passed" are separate catalogue entries, and the finishing title is put together
    // from both, giving "Pruefung bestanden".
    ASSERT_TRUE(InstallTestCatalogue("zandrel-device-tests", {{"Test Started", "Pruefung begonnen"},
                                                              {"Test", "Pruefung"},
                                                              {"passed", "bestanden"}}));
  }
  DeviceRun() {
    device.SetCaption("Mouse");
    // The test is created here but handed to the device by AddTest below; the member is only a way
    // to reach it, so the fixture never deletes it.
    test = new ScriptedTest("pointer", &device, "Pointer Test");
    test->outputText = "all buttons";
    // The body records into the same list as the hooks, so its place between them can be checked.
    // Returning true lets the run end as passed.
    test->body = [this](const XmlObject&) {
      device.Record("Run");
      return true;
    };
    device.AddTest(test);
  }
  static std::vector<XmlObject> Entries() { return RecordingCallback::Elements("diagEvent"); }
  // Caption and description are joined with a bar so that one comparison covers both and a failure
  // prints both.
  static std::string Describe(const XmlObject& entry) {
    return entry.GetAttributeValue("caption", "") + "|" + entry.GetAttributeValue("description", "");
  }

  LoadedFakeComponent component;
  RunDevice device{"mouse0"};
  ScriptedTest* test;
};

// The expected order is start entry, Initialize, body, Uninitialize, finishing entry. All three
// steps carry the count 1, so the first entry precedes Initialize and the second follows
// Uninitialize.
TEST_F(DeviceRun, RunIsBracketedByHooksAndTwoEntries) {
  XmlObject command("<runTest device=\"mouse0\" test=\"pointer\"/>");
  const std::string reply = device.RunTest(command);
  // The reply is parsed again so that the finishing entry can be compared with the text the run
  // itself produced.
  const XmlObject result(reply);
  EXPECT_EQ(result.GetTag(), "testResult");
  ASSERT_EQ(result.GetAttributeValue("currentState", ""), "passed");
  EXPECT_EQ(device.steps, (std::vector<std::string>{"Initialize:1", "Run:1", "Uninitialize:1"}));
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(Describe(entries[0]), "Pruefung begonnen|Mouse - Pointer Test");
  // The entry carries the result element's own text, not its output child.
  EXPECT_EQ(Describe(entries[1]), "Pruefung bestanden|Mouse - Pointer Test;" + result.GetContent());
  // The assertion guards the next line, which dereferences the pointer found here.
  ASSERT_NE(result.FindFirstMatch("output", ""), nullptr);
  EXPECT_EQ(result.FindFirstMatch("output", "")->GetContent(), "all buttons");
}

TEST_F(DeviceRun, LabelsFallBackToNames) {
  device.SetCaption("");
  // This test has neither a title nor output text. The log therefore shows its name, and the
  // finishing entry ends in a semicolon with nothing after it.
  auto* bare = new ScriptedTest("bare", &device);
  device.AddTest(bare);
  // The command names no device; RunTest is called on the device directly and needs only the test
  // attribute.
  XmlObject command("<runTest test=\"bare\"/>");
  device.RunTest(command);
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(Describe(entries[0]), "Pruefung begonnen|mouse0 - bare");
  EXPECT_EQ(Describe(entries[1]), "Pruefung bestanden|mouse0 - bare;");
}

TEST_F(DeviceRun, MissingTestRaisesTestNotFoundBeforeAnythingRuns) {
  struct Case {
    const char* command;
    const char* error;
  };
  // The first row differs from the existing test only in its capital letter, so the lookup is case
  // sensitive. With no test attribute the name is empty and the error element has no content.
  const Case cases[] = {
      {"<runTest test=\"Pointer\"/>", "<error errorCode=\"frontEnd:frontEnd\" key=\"Test not found\">Pointer</error>"},
      {"<runTest/>", "<error errorCode=\"frontEnd:frontEnd\" key=\"Test not found\"/>"},
  };
  for (const Case& c : cases) {
    XmlObject command(c.command);
    // The error is caught by hand because its XML is checked as well as its type. ADD_FAILURE,
    // unlike FAIL, lets the remaining rows run.
    try {
      device.RunTest(command);
      ADD_FAILURE() << "no error for " << c.command;
    } catch (const NorvError& error) {
      EXPECT_EQ(error.GetXml(), c.error);
    }
  }
  // The lookup fails before the start entry and before Initialize, so neither a hook nor a
  // callback text may be recorded.
  EXPECT_TRUE(device.steps.empty());
  EXPECT_TRUE(RecordingCallback::Texts().empty());
}

TEST_F(DeviceRun, CancelSetsTheRequestQuietlyOrRaisesForAMissingTest) {
  // The test is not running at this point; the request is simply noted on it and nothing is
  // reported through the callback.
  device.CancelTest(XmlObject("<cancelTest test=\"pointer\"/>"));
  EXPECT_TRUE(test->IsCanceled());
  EXPECT_TRUE(RecordingCallback::Texts().empty());
  try {
    device.CancelTest(XmlObject("<cancelTest test=\"other\"/>"));
    FAIL() << "no error";
  } catch (const NorvError& error) {
    // The key and content are formed as for RunTest, but the error code is empty here instead of
    // naming the front end.
    EXPECT_EQ(error.GetXml(), "<error errorCode=\"\" key=\"Test not found\">other</error>");
  }
}

}  // namespace
