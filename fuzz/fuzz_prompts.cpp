// Prompt answers: the front end answers every prompt with the fuzz input (null when empty),
// to each way a test can ask and to the pointer test's start prompt.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "FuzzSession.h"
#include "component/TestComponent.h"
#include "framework/XmlObject.h"
#include "prompt/ConcurrentPrompt.h"
#include "test/Test.h"

namespace {

// An interactive test whose body asks in every form a test has.
class PromptingTest : public Test {
 public:
  explicit PromptingTest(Device* device) : Test("promptingTest", device) { interactive = true; }
  PromptingTest(const PromptingTest& other) = default;
  void CopyFromPointer(const Persistent*) override {}
  const char* GetRealClassName() const override { return "PromptingTest"; }
  Persistent* CreateCopy() const override { return new PromptingTest(*this); }

  bool DoRun(const XmlObject&) override {
    const std::string text = PromptUserText("Which one?", {"First", "Second"}, "button", "500", "200");
    const int listed = PromptUser("How many?", {"None", "One", "Two"}, "button", "500", "200");
    const int convenience = PromptUser("Ready?", "OK", "", "Cancel", "");
    ConcurrentPrompt* led = startSuperLEDPrompt();
    while (!led->IsFinished()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    const std::string kind = SuperLEDResponseString(led);
    return !text.empty() && listed >= 0 && convenience >= 0 && !kind.empty();
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSession::PrepareProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzSession session;
  FuzzSession::AnswerPrompts("<answer value=\"0\"/>");
  if (!FuzzSession::Execute("<id/>")) std::abort();
  FuzzSession::AnswerPrompts(std::string(reinterpret_cast<const char*>(data), size));

  PromptingTest test(pTestComponent.load()->FindDevice("mouse0"));
  // Outside a run an answer that is not XML raises, as the prompt operations do.
  try {
    test.DoRun(XmlObject("<runTest/>"));
  } catch (const std::exception&) {
  }
  // Inside a run every answer ends in a result element.
  XmlObject command("<runTest device=\"mouse0\" test=\"promptingTest\" retries=\"1\"/>");
  FuzzSession::RequireXml(test.Run(command), "prompting test result");
  std::string reply;
  FuzzSession::Execute("<runTest device=\"mouse0\" test=\"pointerTest\" retries=\"0\"/>", &reply);
  if (reply.find("<testResult") == std::string::npos) std::abort();
  FuzzSession::AnswerPrompts("<answer value=\"0\"/>");
  return 0;
}
