// A device's diagnosis command: every diagnosis in turn, merged records, verdict and progress.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "device/Device.h"
#include "diagnosis/DiagnosisCatalogue.h"
#include "framework/XmlObject.h"
#include "support/Doubles.h"
#include "support/ScriptedDiagnosis.h"

namespace {

// Each test drives a device through RunDiagnosis and reads the outcome from two places: the
// returned result element and the texts the recording callback has collected. The device sits in
// the component, so the routed command can find it by name.
class DeviceDiagnosisRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InstallDiagnosisCatalogue()); }
  DeviceDiagnosisRun() {
    // The fixture keeps only a plain pointer and never deletes the device, which is handed to the
    // component's set just below.
    device = new FakeDevice("mouse0", false);
    device->SetCaption("Mouse");
    component->GetDevices().insert(device);
    component->SetComponentName("comp");
  }

  // A diagnosis that adds one info record naming itself and sets the verdict, if any.
  void AddDiagnosis(const std::string& name, std::optional<std::string> verdict, const std::string& caption = "") {
    // The script captures the verdict by value, because it runs long after this method has
    // returned.
    device->AddDiagnosis(new ScriptedDiagnosis(
        name, device,
        [verdict](ScriptedDiagnosis& self, XmlObject&, XmlObject& result) {
          // The record's caption is the name of the diagnosis, which lets a test read the order of
          // the runs from the merged records.
          self.AddInfo(result, self.GetName(), nullptr);
          // Without a value the attribute is not set by the script at all, which is different from
          // setting it to an empty text.
          if (verdict) result.SetAttribute("currentState", *verdict);
        },
        caption));
  }
  // Later diagnoses go to a new device in the component, captioned like the first.
  void UseFreshDevice(const std::string& name) {
    // Diagnoses pile up on a device, so table rows need a new one to keep earlier diagnoses out of
    // their verdict and percentages.
    device = new FakeDevice(name, false);
    device->SetCaption("Mouse");
    component->GetDevices().insert(device);
  }
  XmlObject Run() {
    XmlObject command("<runDiagnosis component=\"comp\"/>");
    return XmlObject(device->RunDiagnosis(command));
  }
  static std::vector<std::string> Percentages() {
    std::vector<std::string> percentages;
    // Only progress updates are picked out, in the order they were sent; log entries recorded in
    // between are ignored.
    for (const XmlObject& update : RecordingCallback::Elements("diagUpdate"))
      percentages.push_back(update.GetAttributeValue("percentComplete", ""));
    return percentages;
  }

  LoadedFakeComponent component;
  FakeDevice* device;
};

TEST_F(DeviceDiagnosisRun, DeviceWithoutDiagnosesPassesSilently) {
  const XmlObject result = Run();
  EXPECT_EQ(result.GetTag(), "diagnosisResult");
  // The count is asserted first because the attributes are then read by index, which also fixes
  // their order.
  ASSERT_EQ(result.GetAttributes().size(), 4u);
  EXPECT_EQ(result.GetAttributes()[0], (std::pair<std::string, std::string>{"device", "mouse0"}));
  EXPECT_EQ(result.GetAttributes()[1], (std::pair<std::string, std::string>{"caption", "Diagnose %n fuer Mouse (100%)"}));
  EXPECT_EQ(result.GetAttributes()[2], (std::pair<std::string, std::string>{"currentState", "passed"}));
  EXPECT_EQ(result.GetAttributes()[3].first, "testTime");
  // The time differs from run to run, so only its shape is checked: two digits each for the first
  // three parts and three after the dot.
  EXPECT_TRUE(std::regex_match(result.GetAttributes()[3].second, std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d)")));
  EXPECT_TRUE(result.GetChildren().empty());
  // With nothing to run there is no progress update either, although the caption already says
  // 100%.
  EXPECT_TRUE(RecordingCallback::Texts().empty());
}

TEST_F(DeviceDiagnosisRun, CaptionFallsBackToTheName) {
  device->SetCaption("");
  EXPECT_EQ(Run().GetAttributeValue("caption", ""), "Diagnose %n fuer mouse0 (100%)");
}

TEST_F(DeviceDiagnosisRun, VerdictFollowsTheSingleVerdicts) {
  using Verdicts = std::vector<std::optional<std::string>>;
  struct Case {
    Verdicts verdicts;
    const char* overall;
  };
  // A device passes only if each verdict is exactly "passed". Unavailable outranks failed wherever
  // it stands, and a later pass does not lift it. A missing verdict or a differently written one,
  // such as "Passed", counts as failed.
  const Case cases[] = {
      {{"passed", "passed"}, "passed"},
      {{"passed", "failed"}, "failed"},
      {{"failed", "unavailable"}, "unavailable"},
      {{"unavailable", "passed"}, "unavailable"},
      {{"passed", std::nullopt}, "failed"},  // no verdict is not a pass
      {{"Passed"}, "failed"},
      {{"passed"}, "passed"},
  };
  int index = 0;
  for (const Case& c : cases) {
    UseFreshDevice("case" + std::to_string(index++));
    int n = 0;
    // The names must differ within a device, since adding a second diagnosis with the same name
    // would replace the first.
    for (const auto& verdict : c.verdicts) AddDiagnosis("d" + std::to_string(n++), verdict);
    EXPECT_EQ(Run().GetAttributeValue("currentState", ""), c.overall) << c.overall;
  }
}

TEST_F(DeviceDiagnosisRun, ProgressIsReportedAfterEachDiagnosis) {
  struct Case {
    int count;
    std::vector<std::string> percentages;
  };
  // Percentages are rounded down: with seven diagnoses the fourth gives 400 / 7 = 57.1, so 57, and
  // the sixth gives 85.7, so 85. The last is exactly 100.
  const Case cases[] = {
      {1, {"100"}},
      {3, {"33", "66", "100"}},
      {7, {"14", "28", "42", "57", "71", "85", "100"}},
  };
  for (const Case& c : cases) {
    UseFreshDevice("count" + std::to_string(c.count));
    for (int i = 0; i < c.count; ++i) AddDiagnosis("d" + std::to_string(i), "passed");
    // Updates from the previous row are dropped so that the list holds those of this run alone.
    RecordingCallback::Reset();
    Run();
    EXPECT_EQ(Percentages(), c.percentages) << c.count;
  }
}

TEST_F(DeviceDiagnosisRun, RecordsMergeInOrderBetweenStartAndFinishEntries) {
  // Only the first diagnosis has a caption, so its log entries say "First" while those of the
  // second fall back to the name d2.
  AddDiagnosis("d1", "passed", "First");
  AddDiagnosis("d2", "passed");
  const XmlObject result = Run();
  std::vector<std::string> children;
  for (const XmlObject& child : result.GetChildren()) children.push_back(child.GetXmlString());
  EXPECT_EQ(children, (std::vector<std::string>{"<info component=\"comp\" device=\"mouse0\" caption=\"d1\"/>",
                                                "<info component=\"comp\" device=\"mouse0\" caption=\"d2\"/>"}));
  // The full list of texts fixes the order: start entry, finish entry, then the update. One of two
  // done gives 50, and the second diagnosis starts only after that update.
  EXPECT_EQ(RecordingCallback::Texts(),
            (std::vector<std::string>{
                "<diagEvent component=\"comp\" caption=\"Diagnosis Started\" description=\"Mouse - First\"/>",
                "<diagEvent component=\"comp\" caption=\"Diagnosis Finished\" description=\"Mouse - First\"/>",
                "<diagUpdate device=\"mouse0\" percentComplete=\"50\"/>",
                "<diagEvent component=\"comp\" caption=\"Diagnosis Started\" description=\"Mouse - d2\"/>",
                "<diagEvent component=\"comp\" caption=\"Diagnosis Finished\" description=\"Mouse - d2\"/>",
                "<diagUpdate device=\"mouse0\" percentComplete=\"100\"/>",
            }));
}

TEST_F(DeviceDiagnosisRun, RoutedCommandAnswersWithTheDeviceResult) {
  AddDiagnosis("d1", "failed");
  // Here the command enters through the component, which picks the device by the device attribute;
  // the other tests call the device directly.
  const XmlObject reply(component->ExecuteXMLCommand("<runDiagnosis device=\"mouse0\" component=\"comp\"/>"));
  EXPECT_EQ(reply.GetTag(), "diagnosisResult");
  EXPECT_EQ(reply.GetAttributeValue("currentState", ""), "failed");
  // The single child is the info record of d1, so the records survive the routing as well as the
  // verdict.
  EXPECT_EQ(reply.GetChildren().size(), 1u);
}

}  // namespace
