/*
 * Drives prompts that wait for their answer on a thread of their own while the test carries on.
 * GatedCallback plays the front end: it stores the request in the global gate, wakes WaitForPrompt
 * and blocks until Open supplies an answer, so a case can look at the prompt before and after.
 * Opening the gate first makes the answer immediate. The final test uses a callback that does not
 * wait for a gate, so that prompts, progress events and callback changes overlap.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/StringUtil.h"
#include "framework/xmldef.h"
#include "prompt/ConcurrentPrompt.h"
#include "prompt/PromptingTest.h"
#include "prompt/SuperLEDPrompt.h"
#include "support/Doubles.h"

namespace {

// A front end whose prompt answers wait until the case opens the gate.
struct Gate {
  // Guards prompts, open and answer; changed signals both a new prompt and the opening.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> prompts;
  bool open = false;
  std::string answer;
};
Gate gate;

char* GatedCallback(const char* text) {
  std::unique_lock<std::mutex> lock(gate.mutex);
  // Elements other than prompts get no answer and must not block.
  if (XmlObject(text).GetTag() != xmldef::diagPrompt) return nullptr;
  gate.prompts.emplace_back(text);
  gate.changed.notify_all();
  // Waiting releases the mutex, so Open can get in; if the gate is open already, it returns at
  // once. The lock is held again when answer is read.
  gate.changed.wait(lock, [] { return gate.open; });
  return stringdup(gate.answer);
}

class ConcurrentPrompts : public ::testing::Test {
 protected:
  ConcurrentPrompts() {
    {
      // gate outlives each test, so what the last one left is cleared before the callback can run.
      std::lock_guard<std::mutex> lock(gate.mutex);
      gate.prompts.clear();
      gate.open = false;
    }
    component->SetCallback(&GatedCallback);
    test->superLedTest = true;
  }
  // Runs before the members are destroyed: test's destructor waits for its prompts, and a closed
  // gate would hold it forever.
  ~ConcurrentPrompts() override { Open("<answer/>"); }

  XmlObject WaitForPrompt() {
    std::unique_lock<std::mutex> lock(gate.mutex);
    EXPECT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(10), [] { return !gate.prompts.empty(); }));
    // Reads the first prompt without removing it, so a later call returns it again. After a
    // timeout of ten seconds the element is empty.
    return gate.prompts.empty() ? XmlObject() : XmlObject(gate.prompts.front());
  }
  static void Open(const std::string& answer) {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.answer = answer;
    gate.open = true;
    gate.changed.notify_all();
  }
  static bool WaitFinished(const ConcurrentPrompt& prompt) {
    // Polls up to 1000 times with 10 ms between, about ten seconds, then reports the state as it
    // is.
    for (int i = 0; i < 1000 && !prompt.IsFinished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return prompt.IsFinished();
  }

  // Members die in reverse order, so test goes first, while device and component are still there
  // for its prompt threads.
  LoadedFakeComponent component;
  FakeDevice device{"dev", false};
  std::unique_ptr<PromptingTest> test = std::make_unique<PromptingTest>("led", &device);
};

TEST_F(ConcurrentPrompts, SuperLedPromptReturnsBeforeTheAnswer) {
  ConcurrentPrompt* prompt = test->startSuperLEDPrompt();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(test->concurrentPrompts, std::vector<ConcurrentPrompt*>{prompt});

  XmlObject request = WaitForPrompt();
  EXPECT_FALSE(prompt->IsFinished());
  // Until an answer arrives the result is -1, distinct from row 0, and gives no caption.
  EXPECT_EQ(prompt->GetResult(), -1);
  EXPECT_EQ(test->SuperLEDResponseString(prompt), "");
  EXPECT_EQ(request.GetContent(), "Select the device that its LED is blinking");
  EXPECT_EQ(request.GetAttributeValue(xmldef::type, ""), "button");
  EXPECT_EQ(request.GetAttributeValue(xmldef::width, ""), "500");
  EXPECT_EQ(request.GetAttributeValue(xmldef::height, ""), "200");
  EXPECT_EQ(request.GetAttributeValue(xmldef::titleCaption, ""), "Super LED Test");

  const std::vector<XmlObject>& options = request.GetChildren();
  const SuperLEDPrompt table;
  ASSERT_EQ(options.size(), 12u);
  for (std::size_t row = 0; row < options.size(); ++row) {
    EXPECT_EQ(options[row].GetAttributeValue(xmldef::caption, ""), table.GetCaptions()[row]);
    EXPECT_EQ(options[row].GetAttributeValue(xmldef::hotkey, ""), table.GetHotKeys()[row]);
    EXPECT_EQ(options[row].GetAttributeValue(xmldef::image, ""), table.GetImages()[row]);
  }
  EXPECT_EQ(options.front().GetXmlString(), "<option caption=\"Keyboard\" hotkey=\"k\" image=\"kbDevice.BMP\"/>");
  EXPECT_EQ(options.back().GetXmlString(), "<option caption=\"Combo Drive\" hotkey=\"m\" image=\"cdrom.BMP\"/>");

  Open("<answer value=\"7\"/>");
  ASSERT_TRUE(WaitFinished(*prompt));
  EXPECT_EQ(prompt->GetResult(), 7);
  EXPECT_EQ(test->SuperLEDResponseString(prompt), "Green Power LED");
  EXPECT_EQ(test->GetStatus(), xmldef::running);
}

class LedAnswer : public ConcurrentPrompts, public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(LedAnswer, SelectsTheRowOfThatNumber) {
  Open(std::string("<answer value=\"") + GetParam().first + "\"/>");
  ConcurrentPrompt* prompt = test->startSuperLEDPrompt();
  ASSERT_TRUE(WaitFinished(*prompt));
  EXPECT_EQ(test->SuperLEDResponseString(prompt), GetParam().second);
}

// Rows count from 0 to 11; 12 is one past the last and gives an empty caption.
INSTANTIATE_TEST_SUITE_P(Rows, LedAnswer,
                         ::testing::Values(std::make_pair("0", "Keyboard"), std::make_pair("1", "Hard Drive"),
                                           std::make_pair("7", "Green Power LED"), std::make_pair("8", "Red Power LED"),
                                           std::make_pair("11", "Combo Drive"), std::make_pair("12", "")));

TEST_F(ConcurrentPrompts, GenericPromptPassesItsSettingsThrough) {
  // The fixture switches this on; left so, the request would carry a title and hot keys.
  test->superLedTest = false;
  Open("<answer value=\"1\"/>");
  ConcurrentPrompt* prompt = test->ConcurrentPromptUser("Which?", {"Yes", "No"}, "list", "300", "100");
  ASSERT_TRUE(WaitFinished(*prompt));
  EXPECT_EQ(prompt->GetResult(), 1);
  EXPECT_EQ(WaitForPrompt().GetXmlString(),
            "<diagPrompt test=\"led\" device=\"dev\" type=\"list\" width=\"300\" height=\"100\" loop=\"0\" "
            "recordNum=\"0\">Which?<option caption=\"Yes\"/><option caption=\"No\"/></diagPrompt>");
}

// A prompt that cannot be sent still finishes, without an answer.
TEST_F(ConcurrentPrompts, FailedPromptFinishesWithoutAnswer) {
  test->interactive = false;
  ConcurrentPrompt* prompt = test->startSuperLEDPrompt();
  ASSERT_TRUE(WaitFinished(*prompt));
  EXPECT_EQ(prompt->GetResult(), -1);
  EXPECT_EQ(test->SuperLEDResponseString(prompt), "");
}

// The prompt's thread calls into the test, so destroying the test waits for the answer
// and then deletes the prompt.
TEST_F(ConcurrentPrompts, DestroyingTheTestWaitsForAnOpenPrompt) {
  test->startSuperLEDPrompt();
  // Makes sure the prompt is blocked in the callback before the destruction starts.
  WaitForPrompt();
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    test.reset();
    destroyed = true;
  });
  // Gives the destroyer time to finish if it did not wait; a destructor that does wait passes
  // however the threads are scheduled.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(destroyed);
  Open("<answer value=\"2\"/>");
  destroyer.join();
  EXPECT_TRUE(destroyed);
}

}  // namespace

namespace {

// Makes every thread created meanwhile ask for a stack no machine can give.
class NoThreadsCanStart {
 public:
  NoThreadsCanStart() {
    // The default attributes belong to the whole process, so they are kept here and put back by
    // the destructor. std::thread takes its stack size from them.
    pthread_getattr_default_np(&saved);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    // 1 << 46 bytes is 64 TiB.
    pthread_attr_setstacksize(&huge, std::size_t(1) << 46);
    pthread_setattr_default_np(&huge);
    pthread_attr_destroy(&huge);
  }
  ~NoThreadsCanStart() {
    pthread_setattr_default_np(&saved);
    pthread_attr_destroy(&saved);
  }

 private:
  pthread_attr_t saved;
};

TEST_F(ConcurrentPrompts, PromptWhoseThreadCannotStartFinishesUnanswered) {
  Open("<answer value=\"3\"/>");
  ConcurrentPrompt* prompt = nullptr;
  {
    NoThreadsCanStart noThreads;
    prompt = test->startSuperLEDPrompt();
  }
  ASSERT_TRUE(WaitFinished(*prompt));
  // The result is -1 and not 3, though the gate is open: no answer ever reached this prompt.
  EXPECT_EQ(prompt->GetResult(), -1);
}

}  // namespace

namespace {

// Records the state of every progress event and answers every prompt at once.
std::mutex progressMutex;
std::vector<std::string> progressStates;

char* AnsweringCallback(const char* text) {
  XmlObject element(text);
  if (element.GetTag() == xmldef::diagPrompt) return stringdup("<answer value=\"0\"/>");
  if (element.GetTag() == xmldef::diagUpdate) {
    std::lock_guard<std::mutex> lock(progressMutex);
    progressStates.push_back(element.GetAttributeValue(xmldef::currentState, ""));
  }
  return nullptr;
}

// The prompt's thread changes the test's state while the run sends progress events, which
// read it, and the front end sets its callback again from a third thread: every event
// carries a whole state.
TEST(ConcurrentPromptStatus, ProgressEventsDuringAPromptCarryWholeStates) {
  LoadedFakeComponent component;
  component->SetCallback(&AnsweringCallback);
  FakeDevice device{"dev", false};
  PromptingTest test("status", &device);
  test.body = [](PromptingTest& self, const XmlObject&) {
    // Each round keeps sending progress until its prompt is answered, so reads of the state
    // overlap the changes the prompt makes to it.
    for (int round = 0; round < 200; ++round) {
      ConcurrentPrompt* prompt = self.ConcurrentPromptUser("Which?", {"Yes"}, "button", "500", "200");
      while (!prompt->IsFinished()) self.SetProgress(round, 200);
    }
    return true;
  };
  {
    std::lock_guard<std::mutex> lock(progressMutex);
    progressStates.clear();
  }
  std::atomic<bool> ran{false};
  std::thread resetter([&] {
    while (!ran) component->SetCallback(&AnsweringCallback);
  });
  XmlObject command("<runTest retries=\"0\"/>");
  EXPECT_EQ(XmlObject(test.Run(command)).GetAttributeValue(xmldef::currentState, ""), xmldef::passed);
  // Ends the resetter's loop; joining before this would wait forever.
  ran = true;
  resetter.join();
  std::lock_guard<std::mutex> lock(progressMutex);
  // An event may catch the test running, waiting for its prompt or already passed; a mix of two of
  // these would be a torn read.
  for (const std::string& state : progressStates)
    ASSERT_TRUE(state == xmldef::running || state == xmldef::waitingForPrompt || state == xmldef::passed) << state;
}

}  // namespace
