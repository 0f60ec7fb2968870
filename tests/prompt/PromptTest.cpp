#include <gtest/gtest.h>

#include "framework/NorvError.h"
#include "framework/xmldef.h"
#include "prompt/Prompt.h"
#include "prompt/PromptingTest.h"
#include "support/Doubles.h"

namespace {

// Answers with a fixed text and records the test's state at the moment of asking.
class ObservingPrompt : public Prompt {
 public:
  // ::Test is the framework's class, not gtest's. deleted refers to a counter in the test case,
  // which must outlive this object.
  ObservingPrompt(const ::Test& test, int& deleted) : test(test), deleted(deleted) {}
  ~ObservingPrompt() override { ++deleted; }
  std::string GetPromptResponse(std::string request) override {
    requests.push_back(request);
    // Read here, inside the question, as the state is back to running once PromptUser returns.
    statusWhileAsking = test.GetStatus();
    return "<answer value=\"1\"/>";
  }
  void WriteEventLog(std::string, std::string text) override { logged.push_back(text); }

  std::vector<std::string> requests;
  std::vector<std::string> logged;
  std::string statusWhileAsking;

 private:
  const ::Test& test;
  int& deleted;
};

class Prompts : public ::testing::Test {
 protected:
  Prompts() {
    device.SetCaption("USB Mouse");
    test.caption = "Pointer Test";
  }
  // The one prompt request sent so far, parsed.
  XmlObject Request() {
    std::vector<XmlObject> requests = RecordingCallback::Elements(xmldef::diagPrompt);
    // A case that prompts twice must reset the recording in between.
    EXPECT_EQ(requests.size(), 1u);
    // The count check does not stop the case, so an empty list needs its own way out.
    return requests.empty() ? XmlObject() : requests[0];
  }
  std::vector<std::string> OptionCaptions() {
    std::vector<std::string> captions;
    // The local keeps the parsed request alive through the loop.
    const XmlObject request = Request();
    for (const XmlObject& option : request.GetChildren()) captions.push_back(option.GetAttributeValue("caption", "?"));
    return captions;
  }

  LoadedFakeComponent component;
  FakeDevice device{"mouse0", false};
  PromptingTest test{"pointer", &device};
};

TEST_F(Prompts, ConvenienceFormWithOneOptionSendsExactlyIt) {
  test.PromptUser("Press", "OK", "", "", "");
  // Index 1, as the prompt is the second text the callback receives.
  EXPECT_EQ(RecordingCallback::Texts().at(1),
            "<diagPrompt test=\"pointer\" device=\"mouse0\" type=\"button\" width=\"500\" height=\"200\" loop=\"0\" "
            "recordNum=\"0\">Press<option caption=\"OK\"/></diagPrompt>");
  std::vector<XmlObject> log = RecordingCallback::Elements("diagEvent");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].GetAttributeValue(xmldef::caption, ""), "Test Prompts User");
  EXPECT_EQ(log[0].GetAttributeValue(xmldef::description, ""), "USB Mouse - Pointer Test;Press");
}

TEST_F(Prompts, ConvenienceFormSkipsEmptyOptionsAfterTheFirst) {
  test.PromptUser("Pick", "A", "", "C", "");
  EXPECT_EQ(OptionCaptions(), (std::vector<std::string>{"A", "C"}));
  RecordingCallback::Reset();
  // The first option goes out even when empty, while later empty ones are dropped, so this call
  // gives two options.
  test.PromptUser("Pick", "", "B", "", "");
  EXPECT_EQ(OptionCaptions(), (std::vector<std::string>{"", "B"}));
}

class TrySuffix : public Prompts, public ::testing::WithParamInterface<std::pair<int, const char*>> {};

TEST_P(TrySuffix, LaterTriesNameTheTryInTheText) {
  ::Test::RunState run = test.GetRunState();
  run.currentTry = GetParam().first;
  test.SetRunState(run);
  test.PromptUser("Press", "OK", "", "", "");
  EXPECT_EQ(Request().GetContent(), GetParam().second);
}

// Tries 0 and 1 leave the text alone; from 2 on the number is appended.
INSTANTIATE_TEST_SUITE_P(Tries, TrySuffix,
                         ::testing::Values(std::make_pair(0, "Press"), std::make_pair(1, "Press"),
                                           std::make_pair(2, "Press (try #2)"), std::make_pair(5, "Press (try #5)")));

TEST_F(Prompts, TestWithoutDeviceNamesNoDevice) {
  // With no device, its name and caption are replaced by fixed texts. The test's own caption was
  // not set, so its name, orphan, appears.
  PromptingTest orphan("orphan", nullptr);
  orphan.PromptUser("Press", "OK", "", "", "");
  EXPECT_EQ(Request().GetAttributeValue(xmldef::device, ""), "no device name");
  EXPECT_EQ(RecordingCallback::Elements("diagEvent").at(0).GetAttributeValue(xmldef::description, ""),
            "no device caption - orphan;Press");
}

struct TitleCase {
  bool superLed;
  bool blankTitle;
  const char* title;  // null: no title attribute
};

class TitleCaption : public Prompts, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TitleCaption, BlankTitleWinsOverSuperLed) {
  test.superLedTest = GetParam().superLed;
  test.blankPromptTitle = GetParam().blankTitle;
  test.PromptUser("Press", "OK", "", "", "");
  XmlObject request = Request();
  if (GetParam().title == nullptr)
    EXPECT_FALSE(request.HasAttribute(xmldef::titleCaption));
  else
    EXPECT_EQ(request.GetAttributeValue(xmldef::titleCaption, "?"), GetParam().title);
  // The title, when there is one, comes last; without it the list ends at recordNum.
  EXPECT_EQ(request.GetAttributes().back().first, GetParam().title == nullptr ? xmldef::recordNum : xmldef::titleCaption);
}

// Two spaces stand as the title whenever blankTitle is set, with or without superLed.
INSTANTIATE_TEST_SUITE_P(Flags, TitleCaption,
                         ::testing::Values(TitleCase{false, false, nullptr}, TitleCase{true, false, "Super LED Test"},
                                           TitleCase{false, true, "  "}, TitleCase{true, true, "  "}));

TEST_F(Prompts, SuperLedOptionsCarryTheTableRowsHotKeysAndImages) {
  test.superLedTest = true;
  // Two more than the table's twelve rows, to run past its end. Hot key and image follow the
  // position and not the caption: x in row 1 still gets h.
  std::vector<std::string> items(14, "x");
  items[0] = "Keyboard";
  test.PromptUser("Which?", items, "button", "500", "200");
  const XmlObject request = Request();
  const std::vector<XmlObject>& options = request.GetChildren();
  ASSERT_EQ(options.size(), 14u);
  EXPECT_EQ(options[0].GetXmlString(), "<option caption=\"Keyboard\" hotkey=\"k\" image=\"kbDevice.BMP\"/>");
  EXPECT_EQ(options[1].GetXmlString(), "<option caption=\"x\" hotkey=\"h\" image=\"HDSCSI.BMP\"/>");
  EXPECT_EQ(options[11].GetXmlString(), "<option caption=\"x\" hotkey=\"m\" image=\"cdrom.BMP\"/>");
  // Past the twelve table rows there is nothing to take.
  EXPECT_EQ(options[12].GetXmlString(), "<option caption=\"x\"/>");
  EXPECT_EQ(options[13].GetXmlString(), "<option caption=\"x\"/>");
}

TEST_F(Prompts, WithoutSuperLedOptionsHaveOnlyACaption) {
  test.PromptUser("Press", "OK", "Cancel", "", "");
  const XmlObject request = Request();
  ASSERT_EQ(request.GetChildren().size(), 2u);
  for (const XmlObject& option : request.GetChildren()) EXPECT_EQ(option.GetAttributes().size(), 1u);
}

struct AnswerCase {
  const char* answer;  // what the front end returns; "" stands for null
  const char* text;
  int number;
};

class Answer : public Prompts, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answer, IsTheValueAttributeOfTheReply) {
  RecordingCallback::Reset(GetParam().answer);
  EXPECT_EQ(test.PromptUserText("Pick", {"A", "B", "C"}, "button", "500", "200"), GetParam().text);
  // Asks again with the same reply. The number is taken from the leading digits, so 12abc gives
  // 12, and yes or a missing value gives 0.
  EXPECT_EQ(test.PromptUser("Pick", {"A", "B", "C"}, "button", "500", "200"), GetParam().number);
  EXPECT_EQ(test.GetStatus(), xmldef::running);
}

INSTANTIATE_TEST_SUITE_P(Replies, Answer,
                         ::testing::Values(AnswerCase{"<answer value=\"2\"/>", "2", 2},
                                           AnswerCase{"<answer value=\"12abc\"/>", "12abc", 12},
                                           AnswerCase{"<answer value=\"yes\"/>", "yes", 0},
                                           AnswerCase{"<answer/>", "", 0}, AnswerCase{"", "", 0}));

TEST_F(Prompts, UnparsableAnswerRaisesAndLeavesTheTestWaiting) {
  RecordingCallback::Reset("not xml");
  EXPECT_THROW(test.PromptUser("Press", "OK", "", "", ""), NorvError);
  // The error leaves PromptUser before the state is set back to running.
  EXPECT_EQ(test.GetStatus(), xmldef::waitingForPrompt);
}

TEST_F(Prompts, MissingCallbackRaisesItsError) {
  component->SetCallback(nullptr);
  try {
    test.PromptUser("Press", "OK", "", "", "");
    FAIL() << "no error";
  } catch (const NorvError& error) {
    EXPECT_EQ(error.GetCaption(), "Event callback not registered!");
  }
}

TEST_F(Prompts, NonInteractiveTestMayNotPrompt) {
  test.interactive = false;
  try {
    test.PromptUser("Press", "OK", "", "", "");
    FAIL() << "no error";
  } catch (const NorvError& error) {
    EXPECT_EQ(error.GetCaption(), "Invalid Prompt: test is not interactive");
  }
  // Refused before the log event too, so the callback has received nothing.
  EXPECT_TRUE(RecordingCallback::Texts().empty());
}

TEST(PromptsWithoutComponent, AnswerEmptyAtOnce) {
  // Uses no fixture, since Prompts would load a component; with one still loaded here the checks
  // below would not test this case.
  ASSERT_EQ(pTestComponent, nullptr);
  PromptingTest test("pointer", nullptr);
  EXPECT_EQ(test.PromptUserText("Press", {"OK"}, "button", "500", "200"), "");
  EXPECT_EQ(test.PromptUser("Press", "OK", "", "", ""), 0);
}

TEST_F(Prompts, SwitchedPromptSendsTheLaterPromptsAndIsDeletedWithTheTest) {
  // Declared outside the block because the last prompt is deleted as own is destroyed and still
  // counts.
  int deleted = 0;
  {
    PromptingTest own("own", &device);
    auto* first = new ObservingPrompt(own, deleted);
    EXPECT_EQ(own.SwitchPrompt(first), first);
    auto* second = new ObservingPrompt(own, deleted);
    // The test owns its prompt, so switching deletes the one replaced.
    own.SwitchPrompt(second);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(own.SwitchPrompt(second), second);  // the current one again changes nothing
    EXPECT_EQ(deleted, 1);

    EXPECT_EQ(own.PromptUser("Press", "OK", "", "", ""), 1);
    EXPECT_EQ(second->requests.size(), 1u);
    EXPECT_EQ(second->logged, std::vector<std::string>{"USB Mouse - own;Press"});
    EXPECT_EQ(second->statusWhileAsking, xmldef::waitingForPrompt);
    EXPECT_EQ(own.GetStatus(), xmldef::running);
    // Request and log text both went to second, so the recording callback saw neither.
    EXPECT_TRUE(RecordingCallback::Texts().empty());
  }
  EXPECT_EQ(deleted, 2);
}

TEST_F(Prompts, RunCommandSetsLoopRecordAndSuperLedOfThePrompt) {
  // Run calls body after taking loop, recordNum and superLedTest from the command. The outcome of
  // the run is not compared, just the request sent from inside it.
  test.body = [](PromptingTest& t, const XmlObject&) { return t.PromptUser("Press", "OK", "", "", "") == 0; };
  XmlObject command("<runTest loop=\"5\" recordNum=\"6\" superLedTest=\"1\"/>");
  test.Run(command);
  XmlObject request = Request();
  EXPECT_EQ(request.GetAttributeValue(xmldef::loop, ""), "5");
  EXPECT_EQ(request.GetAttributeValue(xmldef::recordNum, ""), "6");
  EXPECT_EQ(request.GetAttributeValue(xmldef::titleCaption, ""), "Super LED Test");
}

}  // namespace
