/*
 * Checks the XML that a test object produces: the events it sends as its state changes and the
 * result elements that its finishing methods return. All cases but the last use one fixture with a
 * loaded fake component, so events sent by the object can be read back through RecordingCallback.
 * The methods are called directly and not through a run, so a case sets up progress, output or an
 * error record itself before it asks for the result.
 */
#include <gtest/gtest.h>

#include "framework/NorvError.h"
#include "framework/xmldef.h"
#include "support/Doubles.h"
#include "test/ScriptedTest.h"

namespace {

class Results : public ::testing::Test {
 protected:
  // Declared first so that the component is there before the device and the test are built and
  // outlives both, as members are destroyed in reverse order.
  LoadedFakeComponent component;
  FakeDevice device{"dev", false};
  ScriptedTest test{"probe", &device};
};

// The percentage is done * 100 / total in whole unsigned numbers: 1 of 3 gives 100 / 3 = 33. A
// total of 0 is answered with 100 whatever done is.
struct ProgressCase {
  unsigned int done;
  unsigned int total;
  int percent;
};

class Progress : public Results, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(Progress, SetsThePercentageAndSendsAnEvent) {
  test.SetProgress(GetParam().done, GetParam().total);
  EXPECT_EQ(test.GetPercentComplete(), GetParam().percent);
  std::vector<XmlObject> events = RecordingCallback::Elements(xmldef::diagUpdate);
  // This must be an assert, since the next line indexes the first event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].GetAttributeValue(xmldef::percentComplete, ""), std::to_string(GetParam().percent));
}

INSTANTIATE_TEST_SUITE_P(Arithmetic, Progress,
                         ::testing::Values(ProgressCase{1, 3, 33}, ProgressCase{0, 0, 100}, ProgressCase{5, 0, 100},
                                           ProgressCase{7, 7, 100},
                                           // 5 000 000 000 wraps to 705 032 704 before the division.
                                           ProgressCase{50000000, 100, 7050327}));

// Elements are compared as exact text, so the order of attributes and the presence of empty ones
// count. Without a device the attribute is left out, not written empty.
TEST_F(Results, EventElementStartsWithTheDeviceOnlyWhenThereIsOne) {
  test.SetOperationCaption("Seeking");
  EXPECT_EQ(RecordingCallback::Texts().at(0),
            "<diagUpdate device=\"dev\" test=\"probe\" percentComplete=\"0\" currentState=\"\" loop=\"0\" "
            "recordNum=\"0\" OperationCaption=\"Seeking\"/>");
  ScriptedTest orphan("orphan", nullptr);
  EXPECT_EQ(orphan.CreateEventObject(xmldef::testResult).GetXmlString(),
            "<testResult test=\"orphan\" percentComplete=\"0\" currentState=\"\" loop=\"0\" recordNum=\"0\" "
            "OperationCaption=\"\"/>");
}

// Building a result takes the collected output with it. The second result still has its output
// child, but an empty one.
TEST_F(Results, ResultTakenTwiceCarriesTheOutputOnlyOnce) {
  test.output << "hello";
  XmlObject first = test.GetTestResult();
  XmlObject second = test.GetTestResult();
  ASSERT_EQ(first.GetChildren().size(), 1u);
  EXPECT_EQ(first.GetChildren()[0].GetTag(), xmldef::output);
  EXPECT_EQ(first.GetChildren()[0].GetContent(), "hello");
  ASSERT_EQ(second.GetChildren().size(), 1u);
  EXPECT_EQ(second.GetChildren()[0].GetContent(), "");
  EXPECT_EQ(first.GetAttributes().back().first, xmldef::testTime);
}

TEST_F(Results, ClearOutputKeepsOnlyWhatFollows) {
  // The long text comes first so that a clear that merely moved the write position back would
  // show: "ab" would then be followed by 4998 leftover x characters.
  test.output << std::string(5000, 'x');
  test.ClearOutput();
  test.output << "ab";
  EXPECT_EQ(test.GetTestResult().GetChildren()[0].GetContent(), "ab");
}

TEST_F(Results, BlockedResultHasEmptyOutputAndZeroPercent) {
  // Leaves 50 percent and some output behind, both of which the blocked result must drop.
  test.SetProgress(1, 2);
  test.output << "left over";
  XmlObject blocked(test.Block());
  EXPECT_EQ(blocked.GetAttributeValue(xmldef::currentState, ""), xmldef::blocked);
  EXPECT_EQ(blocked.GetAttributeValue(xmldef::percentComplete, ""), "0");
  EXPECT_EQ(blocked.GetChildren().at(0).GetContent(), "");
}

TEST_F(Results, AbortKeepsThePercentageAndSendsNothing) {
  test.SetProgress(2, 5);
  // SetProgress has sent an event of its own, so the record is emptied to leave just what Abort
  // sends.
  RecordingCallback::Reset();
  XmlObject canceled(test.Abort());
  EXPECT_EQ(canceled.GetAttributeValue(xmldef::currentState, ""), xmldef::canceled);
  EXPECT_EQ(canceled.GetAttributeValue(xmldef::percentComplete, ""), "40");
  EXPECT_TRUE(RecordingCallback::Texts().empty());
}

TEST_F(Results, FailWithoutRecordAddsMissingErrorDescription) {
  XmlObject failed(test.Fail());
  std::vector<XmlObject*> errors = failed.FindObjects(xmldef::error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]->GetXmlString(), "<error errorCode=\"\" key=\"Missing Error Description\"/>");
  EXPECT_EQ(failed.GetAttributeValue(xmldef::percentComplete, ""), "100");
  // Not made the test's record: a later result has none.
  EXPECT_EQ(test.GetTestResult().FindFirstMatch(xmldef::error, ""), nullptr);
}

// The content joins the description, the error text and the processor note with ", ". An empty
// part is skipped together with its separator, so two empty strings leave "Ran on CPU 3" alone.
struct RecordCase {
  const char* deviceDescription;
  const char* errorText;
  const char* content;
};

class ErrorRecord : public Results, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(ErrorRecord, ContentJoinsDescriptionTextAndProcessor) {
  device.SetDescription(GetParam().deviceDescription);
  ::Test::RunState run = test.GetRunState();
  run.cpu = 3;
  test.SetRunState(run);
  NorvError error("Broken", GetParam().errorText, "");
  // The two names become the errorCode attribute, joined by a colon as "A:B".
  error.CrossReference("A", "B");
  test.SetErrorObject(error);
  XmlObject failed(test.Fail());
  std::vector<XmlObject*> errors = failed.FindObjects(xmldef::error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]->GetAttributeValue(xmldef::key, ""), "Broken");
  EXPECT_EQ(errors[0]->GetAttributeValue(xmldef::errorCode, ""), "A:B");
  EXPECT_EQ(errors[0]->GetContent(), GetParam().content);
}

INSTANTIATE_TEST_SUITE_P(Table, ErrorRecord,
                         ::testing::Values(RecordCase{"Mouse on port 1", "detail", "Mouse on port 1, detail, Ran on CPU 3"},
                                           RecordCase{"Mouse on port 1", "", "Mouse on port 1, Ran on CPU 3"},
                                           RecordCase{"", "detail", "detail, Ran on CPU 3"},
                                           RecordCase{"", "", "Ran on CPU 3"}));

// The device's name goes into the content ahead of the test's name and is skipped when there is no
// device. No run has taken place, so the processor is still 0.
TEST_F(Results, HandleErrorNamesDeviceAndTest) {
  XmlObject withDevice(test.HandleError("boom"));
  EXPECT_EQ(withDevice.FindFirstMatch(xmldef::error, "")->GetXmlString(),
            "<error errorCode=\"frontEnd:frontEnd\" key=\"Quillon internal error\">Device, dev, probe, boom, Ran on CPU "
            "0</error>");
  ScriptedTest orphan("orphan", nullptr);
  XmlObject withoutDevice(orphan.HandleError("boom"));
  EXPECT_EQ(withoutDevice.FindFirstMatch(xmldef::error, "")->GetContent(), "orphan, boom, Ran on CPU 0");
  EXPECT_EQ(withoutDevice.GetAttributeValue(xmldef::currentState, ""), xmldef::failed);
}

TEST(ResultsWithoutComponent, StateChangesAndNothingIsSent) {
  // The case means nothing if a component is still loaded, so that is ruled out first. Begin and
  // Pass must then change the state without anything to send events through.
  ASSERT_EQ(pTestComponent, nullptr);
  ScriptedTest test("probe", nullptr);
  test.Begin();
  EXPECT_EQ(test.GetStatus(), xmldef::running);
  XmlObject passed(test.Pass());
  EXPECT_EQ(passed.GetAttributeValue(xmldef::percentComplete, ""), "100");
}

}  // namespace
