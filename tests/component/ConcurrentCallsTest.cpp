// Two front-end threads at once: a cancel while the run-test call is still inside.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "component/EntryPoints.h"
#include "framework/StringUtil.h"
#include "framework/XmlObject.h"
#include "support/Doubles.h"
#include "support/ScriptedTest.h"
#include "util/Eventually.h"

namespace {

class ConcurrentCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    Initialize("<init/>");
    SetCallback(&RecordingCallback::Callback);
    FreeLastSetCallbackResult();
    RecordingCallback::Reset();
  }
  void TearDown() override {
    Uninitialize(nullptr);
    while (!executeXMLCommandResultStack.empty()) FreeLastExecuteXMLCommandResult();
  }
};

TEST_F(ConcurrentCalls, ReplyStacksSurviveCallsFromSeveralThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 500; ++i) {
        ExecuteXMLCommand("<getDiagVersion/>");
        FreeLastExecuteXMLCommandResult();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(executeXMLCommandResultStack.empty());
}

TEST_F(ConcurrentCalls, CancelFromASecondThreadStopsTheRunningTest) {
  auto* device = new FakeDevice("mouse0", false);
  pTestComponent.load()->GetDevices().insert(device);
  auto* test = new ScriptedTest("waits", device);
  std::atomic<bool> started{false};
  test->body = [test, &started](const XmlObject&) {
    started = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!test->IsCanceled() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
  };
  device->AddTest(test);

  std::string runReply;
  std::thread run([&runReply] {
    runReply = ExecuteXMLCommand("<runTest device=\"mouse0\" test=\"waits\" retries=\"0\"/>");
  });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string cancelReply = ExecuteXMLCommand("<cancelTest device=\"mouse0\" test=\"waits\"/>");
  run.join();

  EXPECT_EQ(XmlObject(cancelReply).GetAttributeValue("status", ""), "Success");
  EXPECT_EQ(XmlObject(runReply).GetAttributeValue("currentState", ""), "canceled");
  EXPECT_EQ(executeXMLCommandResultStack.size(), 2u);
}

std::atomic<bool> runReturned{false};
// What the callback does on the first prompt, on the prompt's own thread.
void (*onThePrompt)() = nullptr;

// Answers prompts; on the first, once the run that asked has returned, does `onThePrompt`.
char* AfterTheRunCallback(const char* text) {
  if (XmlObject(text).GetTag() != "diagPrompt") return nullptr;
  while (!runReturned) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  onThePrompt();
  return stringdup("<answer value=\"0\"/>");
}

// Runs a test that asks through a concurrent prompt and returns at once: the prompt outlives
// the run, and its callback does `action` after the run has returned.
void RunAConcurrentPromptsTest(void (*action)(), bool* destroyed) {
  auto* device = new FakeDevice("dev0", false);
  pTestComponent.load()->GetDevices().insert(device);
  auto* test = new ScriptedTest("asks", device);
  test->interactive = true;
  test->destroyed = destroyed;
  test->body = [test](const XmlObject&) {
    test->ConcurrentPromptUser("Which?", {"Yes"}, "button", "500", "200");
    return true;
  };
  device->AddTest(test);
  runReturned = false;
  onThePrompt = action;
  SetCallback(&AfterTheRunCallback);
  FreeLastSetCallbackResult();
  ExecuteXMLCommand("<runTest device=\"dev0\" test=\"asks\" retries=\"0\"/>");
  FreeLastExecuteXMLCommandResult();
  runReturned = true;
}

std::atomic<bool> unloadedFromThePrompt{false};

// A concurrent prompt's callback unloads the component after the run that started it has
// returned: the prompt's thread is the component's last user, and cannot destroy it, since
// the destruction waits for that very thread. The next call into the library does.
TEST_F(ConcurrentCalls, UnloadFromAConcurrentPromptsCallbackDestroysTheComponentLater) {
  bool destroyed = false;
  unloadedFromThePrompt = false;
  RunAConcurrentPromptsTest(
      [] {
        Uninitialize(nullptr);
        unloadedFromThePrompt = true;
      },
      &destroyed);
  ASSERT_TRUE(Eventually([] { return unloadedFromThePrompt.load(); }));
  EXPECT_FALSE(IsInitialized());
  EXPECT_TRUE(Eventually([&destroyed] {
    ExecuteXMLCommand("<getDiagVersion/>");
    FreeLastExecuteXMLCommandResult();
    return destroyed;
  }));
}

std::string identificationFromThePrompt;
std::atomic<bool> identifiedFromThePrompt{false};  // the reply is written

// An open concurrent prompt belongs to its test, whose run may have returned: an identification
// would free the test under the prompt's thread (the callback sending it is on that thread).
TEST_F(ConcurrentCalls, IdentificationWhileAConcurrentPromptIsOpenIsRefused) {
  identifiedFromThePrompt = false;
  RunAConcurrentPromptsTest(
      [] {
        identificationFromThePrompt = ExecuteXMLCommand("<id/>");
        FreeLastExecuteXMLCommandResult();
        identifiedFromThePrompt = true;
      },
      nullptr);
  ASSERT_TRUE(Eventually([] {
    ExecuteXMLCommand("<getDiagVersion/>");
    FreeLastExecuteXMLCommandResult();
    return identifiedFromThePrompt.load();
  }));
  EXPECT_EQ(XmlObject(identificationFromThePrompt).GetAttributeValue("key", ""), "Devices in use")
      << identificationFromThePrompt;
}

}  // namespace
