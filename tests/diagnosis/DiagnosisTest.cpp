// Diagnoses: their records, the frame of a run, and their persisted fields.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/Device.h"
#include "framework/NorvError.h"
#include "framework/XmlObject.h"
#include "persist/Streams.h"
#include "support/ConformingParser.h"
#include "support/Doubles.h"
#include "support/ScratchDirectory.h"
#include "support/ScriptedDiagnosis.h"
#include "diagnosis/DiagnosisCatalogue.h"

namespace {

// Shared objects for the record and run tests. The component is named comp and the device mouse0,
// as the expected XML repeats; tests without a component are plain TESTs that first assert
// pTestComponent is null.
class Diagnoses : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(InstallDiagnosisCatalogue());
  }
  Diagnoses() {
    component->SetComponentName("comp");
    result.SetTag("diagnosisResult");
  }

  // Declaration order matters: members are built from top to bottom and destroyed in reverse, so
  // device exists before the diagnosis that is given its address and outlives it.
  LoadedFakeComponent component;
  FakeDevice device{"mouse0", false};
  FakeDevice port{"port1", false};
  ScriptedDiagnosis diagnosis{"d1", &device};
  XmlObject result;
};

TEST_F(Diagnoses, RecordsAreAppendedInOrderWithTheirShapes) {
  // The first pointer replaces the device and the second adds a subDevice. Null and null give
  // device mouse0, null and port add subDevice port1, and port and null give device port1 with no
  // subDevice.
  diagnosis.AddAction(result, "reseat", "Reseat the plug", nullptr, nullptr);
  diagnosis.AddAction(result, "reseat", "Reseat the plug", nullptr, &port);
  diagnosis.AddAction(result, "replace", "Replace", &port, nullptr);
  diagnosis.AddInfo(result, "All fine", nullptr);
  diagnosis.AddInfo(result, "Port fine", &port);
  // Both arguments go through the catalogue here, the key included: Check it becomes Pruefen and
  // Now becomes Jetzt. AddError differs, as it leaves its key as given.
  diagnosis.AddWarning(result, "Check it", "Now");
  diagnosis.AddFormattedTextFile(result, "report.txt");
  const std::vector<std::string> expected = {
      "<deviceAction caption=\"Reseat the plug\" component=\"comp\" device=\"mouse0\"><reseat/></deviceAction>",
      "<deviceAction caption=\"Reseat the plug\" component=\"comp\" device=\"mouse0\" subDevice=\"port1\">"
      "<reseat/></deviceAction>",
      "<deviceAction caption=\"Replace\" component=\"comp\" device=\"port1\"><replace/></deviceAction>",
      "<info component=\"comp\" device=\"mouse0\" caption=\"All fine\"/>",
      "<info component=\"comp\" device=\"port1\" caption=\"Port fine\"/>",
      "<warning key=\"Pruefen\">Jetzt</warning>",
      "<formattedTextFile filename=\"report.txt\"/>",
  };
  std::vector<std::string> records;
  for (const XmlObject& record : result.GetChildren()) records.push_back(record.GetXmlString());
  EXPECT_EQ(records, expected);
  EXPECT_FALSE(diagnosis.ErrorAdded());
}

// The action is written as a tag: an action text that is no XML name made the whole reply one
// that front ends' parsers reject.
TEST_F(Diagnoses, ActionThatIsNoXmlNameStillGivesAnXmlReply) {
  diagnosis.AddAction(result, "Replace the mouse", "Replace", nullptr, nullptr);
  // A digit may stand inside an XML name but not first, so besides the underscore for the space
  // one is put in front: 2nd try becomes _2nd_try.
  diagnosis.AddAction(result, "2nd try", "Again", nullptr, nullptr);
  const std::string reply = result.GetXmlString();
  EXPECT_EQ(ConformingParserError(reply), "") << reply;
  EXPECT_NE(reply.find("<Replace_the_mouse/>"), std::string::npos) << reply;
  EXPECT_NE(reply.find("<_2nd_try/>"), std::string::npos) << reply;
}

TEST_F(Diagnoses, AddErrorTranslatesTheDetailAndCrossReferences) {
  // One text serves as key and detail, so the output shows which of them is translated: the key
  // stays Cable loose while the element's text becomes Kabel lose.
  diagnosis.AddError(result, "Cable loose", "Cable loose", nullptr);
  EXPECT_TRUE(diagnosis.ErrorAdded());
  ASSERT_EQ(result.GetChildren().size(), 1u);
  EXPECT_EQ(result.GetChildren()[0].GetXmlString(),
            "<error errorCode=\"device:d1\" key=\"Cable loose\">Kabel lose</error>");
}

// The run's result: identifying attributes, the body's records, and any failure last.
class DiagnosisRun : public Diagnoses {
 protected:
  static std::vector<std::string> Children(const XmlObject& element) {
    std::vector<std::string> texts;
    for (const XmlObject& child : element.GetChildren()) texts.push_back(child.GetXmlString());
    return texts;
  }
  static std::vector<std::string> AttributeNames(const XmlObject& element) {
    std::vector<std::string> names;
    for (const auto& attribute : element.GetAttributes()) names.push_back(attribute.first);
    return names;
  }
  // The names differ from those of the fixture: a result holding comp or mouse0 took them from the
  // objects, while one holding cmdDevice fell back to the command.
  XmlObject command{"<runDiagnosis device=\"cmdDevice\" component=\"cmdComponent\"/>"};
};

TEST_F(DiagnosisRun, PassingBodyKeepsItsRecordsAndVerdict) {
  diagnosis.body = [](ScriptedDiagnosis& self, XmlObject&, XmlObject& out) {
    self.AddInfo(out, "one", nullptr);
    self.AddInfo(out, "two", nullptr);
    out.SetAttribute("currentState", "passed");
  };
  const XmlObject run = diagnosis.Run(command);
  EXPECT_EQ(run.GetTag(), "diagnosisResult");
  EXPECT_EQ(AttributeNames(run),
            (std::vector<std::string>{"component", "device", "diagnosis", "currentState", "testTime"}));
  EXPECT_EQ(run.GetAttributeValue("component", ""), "comp");
  EXPECT_EQ(run.GetAttributeValue("device", ""), "mouse0");
  EXPECT_EQ(run.GetAttributeValue("diagnosis", ""), "d1");
  EXPECT_EQ(run.GetAttributeValue("currentState", ""), "passed");
  // The value can differ from run to run, so only its shape is checked, as in 00:00:01.250.
  // regex_match accepts no extra text around it.
  EXPECT_TRUE(std::regex_match(run.GetAttributeValue("testTime", ""), std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d)")));
  EXPECT_EQ(Children(run).size(), 2u);
}

TEST_F(DiagnosisRun, EveryKindOfFailureEndsAsOneErrorRecordAndFailed) {
  struct Case {
    const char* what;
    std::function<void()> raise;
    const char* error;
  };
  // The first two types carry their own key and detail, and the error code names the device. The
  // others become Quillon internal error, with device, diagnosis and, where one can be read, the
  // message joined by commas; the thrown 42 has no text, so its detail ends after d1.
  const Case cases[] = {
      {"framework error", [] { throw NorvError("Cable", "loose", ""); },
       "<error errorCode=\"device:d1\" key=\"Cable\">loose</error>"},
      {"front-end error", [] { throw FrontendError("Bad input", "x"); },
       "<error errorCode=\"device:d1\" key=\"Bad input\">x</error>"},
      {"C string", [] { throw "boom"; },
       "<error errorCode=\"frontEnd:frontEnd\" key=\"Quillon internal error\">mouse0, d1, boom</error>"},
      {"string object", [] { throw std::string("bang"); },
       "<error errorCode=\"frontEnd:frontEnd\" key=\"Quillon internal error\">mouse0, d1, bang</error>"},
      {"standard exception", [] { throw std::runtime_error("oops"); },
       "<error errorCode=\"frontEnd:frontEnd\" key=\"Quillon internal error\">mouse0, d1, oops</error>"},
      {"unrelated type", [] { throw 42; },
       "<error errorCode=\"frontEnd:frontEnd\" key=\"Quillon internal error\">mouse0, d1</error>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The body succeeds part-way before it throws. The record added earlier must survive in front
    // of the error, and the passed verdict must be replaced by failed.
    diagnosis.body = [&c](ScriptedDiagnosis& self, XmlObject&, XmlObject& out) {
      self.AddInfo(out, "before", nullptr);
      out.SetAttribute("currentState", "passed");
      c.raise();
    };
    // The same diagnosis object runs for every case, so a record kept from the previous run would
    // show up as an extra child here.
    const XmlObject run = diagnosis.Run(command);
    EXPECT_EQ(AttributeNames(run),
              (std::vector<std::string>{"component", "device", "diagnosis", "currentState", "testTime"}));
    EXPECT_EQ(run.GetAttributeValue("currentState", ""), "failed");
    EXPECT_EQ(Children(run), (std::vector<std::string>{
                                 "<info component=\"comp\" device=\"mouse0\" caption=\"before\"/>", c.error}));
  }
}

TEST_F(DiagnosisRun, WithoutDeviceTheBodyNeverRuns) {
  // With a null device the name falls back to the command's cmdDevice, while the component still
  // comes from the loaded one.
  ScriptedDiagnosis orphan("d2", nullptr);
  const XmlObject run = orphan.Run(command);
  EXPECT_EQ(orphan.runs, 0);
  EXPECT_EQ(run.GetAttributeValue("component", ""), "comp");
  EXPECT_EQ(run.GetAttributeValue("device", ""), "cmdDevice");
  EXPECT_EQ(run.GetAttributeValue("currentState", ""), "failed");
  EXPECT_EQ(Children(run),
            std::vector<std::string>{"<error errorCode=\"frontEnd:frontEnd\" key=\"Device not found\"/>"});
}

TEST(DiagnosisRunWithoutComponent, TakesTheComponentFromTheCommand) {
  // A component left behind by an earlier test could supply the name and hide the fallback to the
  // command, so stop at once.
  ASSERT_EQ(pTestComponent, nullptr);
  FakeDevice device("mouse0", false);
  ScriptedDiagnosis diagnosis("d1", &device);
  XmlObject named("<runDiagnosis component=\"cmdComponent\"/>");
  EXPECT_EQ(diagnosis.Run(named).GetAttributeValue("component", "?"), "cmdComponent");
  XmlObject unnamed("<runDiagnosis/>");
  // The default of ? tells an empty attribute from an absent one: component must be written with
  // an empty value, not left out.
  EXPECT_EQ(diagnosis.Run(unnamed).GetAttributeValue("component", "?"), "");
}

TEST(DiagnosisRecordsWithoutComponentOrDevice, LeaveTheMissingNamesEmpty) {
  ASSERT_EQ(pTestComponent, nullptr);
  ScriptedDiagnosis orphan("d1", nullptr);
  XmlObject result;
  orphan.AddInfo(result, "seen", nullptr);
  orphan.AddError(result, "Lost", "", nullptr);
  ASSERT_EQ(result.GetChildren().size(), 2u);
  EXPECT_EQ(result.GetChildren()[0].GetXmlString(), "<info component=\"\" device=\"\" caption=\"seen\"/>");
  EXPECT_EQ(result.GetChildren()[1].GetXmlString(), "<error errorCode=\":d1\" key=\"Lost\"/>");
}

TEST(DiagnosisPersistence, KeepsNameDeviceCaptionAndDescriptionButNotTheErrorMark) {
  ScratchDirectory scratch;
  const std::string file = scratch.File("device.dat");
  {
    FakeDevice device("mouse0", false);
    auto* diagnosis = new ScriptedDiagnosis("d1", &device, nullptr, "First", "Looks at the cable");
    XmlObject ignored;
    // Sets the error mark before saving; without it the last check would pass even if the mark
    // were persisted.
    diagnosis->AddError(ignored, "x", "", nullptr);
    device.AddDiagnosis(diagnosis);
    optstream out(file.c_str());
    out << static_cast<const Persistent*>(&device);
    // Closing inside this scope finishes the file before it is read, and checking the result makes
    // a failed write stop here rather than look like a fault of loading.
    ASSERT_TRUE(out.close());
  }
  iptstream in(file.c_str());
  std::unique_ptr<Persistent> root(in.ReadRoot());
  auto* device = dynamic_cast<FakeDevice*>(root.get());
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->GetDiagnoses().size(), 1u);
  auto* restored = dynamic_cast<ScriptedDiagnosis*>(device->GetDiagnoses()[0]);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->GetName(), "d1");
  EXPECT_EQ(restored->GetDevice(), device);
  EXPECT_EQ(restored->GetCaption(), "First");
  EXPECT_EQ(restored->GetDescription(), "Looks at the cable");
  EXPECT_FALSE(restored->ErrorAdded());
}

}  // namespace
