// A stand-in component library for zandrel's tests: it answers with what the test puts in the
// environment and checks that the front end releases every reply buffer exactly once.
//   ZANDREL_FAKE_REPLY  the reply to every command but the cancel ("THROW": raise instead,
//                       "NULL": return a null reply)
//   ZANDREL_FAKE_EVENT  a text sent through the callback before each reply
//   ZANDREL_FAKE_RUN    "wait": a run-test command waits (up to 30 s) for a cancel-test command;
//                       "window": it sends the progress events of an open window, a second apart
//   ZANDREL_FAKE_INIT   "THROW": Initialize raises
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {
std::mutex stackMutex;
std::vector<char*> replies;
std::vector<char*> callbackReplies;
char* (*callback)(const char*) = nullptr;
std::atomic<bool> cancelRequested{false};

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

char* Push(std::vector<char*>& stack, const std::string& text) {
  char* buffer = new char[text.size() + 1];
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  std::lock_guard<std::mutex> lock(stackMutex);
  stack.push_back(buffer);
  return buffer;
}

void Pop(std::vector<char*>& stack) {
  std::lock_guard<std::mutex> lock(stackMutex);
  if (stack.empty()) {
    std::fprintf(stderr, "fake: released a reply that was never returned\n");
    return;
  }
  delete[] stack.back();
  stack.pop_back();
}

void Notify(const std::string& text) {
  if (!callback) {
    std::fprintf(stderr, "fake: no callback registered\n");
    return;
  }
  delete[] callback(text.c_str());
}

bool Starts(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }
}  // namespace

extern "C" {
// The time limit of an open window, as the real component exports it.
__attribute__((visibility("default"))) int mouseTestTimeoutSeconds = 120;

void InitializeTCTranslator(const char*) {}

void Initialize(const char*) {
  if (Environment("ZANDREL_FAKE_INIT") == "THROW") throw std::runtime_error("the fake refuses to start");
}

void Uninitialize(const char*) {
  std::lock_guard<std::mutex> lock(stackMutex);
  if (!replies.empty()) std::fprintf(stderr, "fake: %zu replies not released\n", replies.size());
  if (!callbackReplies.empty()) std::fprintf(stderr, "fake: callback reply not released\n");
}

char* SetCallback(char* (*function)(const char*)) {
  callback = function;
  return Push(callbackReplies, "<diagOutput type=\"setCallback\" status=\"Success\"/>");
}

void FreeLastSetCallbackResult() { Pop(callbackReplies); }

char* ExecuteXMLCommand(const char* command) {
  if (Starts(command, "<cancelTest")) {
    cancelRequested = true;
    return Push(replies, "<diagOutput type=\"cancelTest\" status=\"Success\"/>");
  }
  std::string event = Environment("ZANDREL_FAKE_EVENT");
  if (!event.empty()) Notify(event);
  std::string reply = Environment("ZANDREL_FAKE_REPLY");
  if (reply == "THROW") throw std::runtime_error("the fake raised");
  if (reply == "NULL") {
    // A null reply is still pushed: the front end releases it like any other.
    std::lock_guard<std::mutex> lock(stackMutex);
    replies.push_back(nullptr);
    return nullptr;
  }
  if (!reply.empty()) return Push(replies, reply);
  if (Starts(command, "<id"))
    return Push(replies, "<idResult><device name=\"fake0\" caption=\"Fake\"><test name=\"check\"/></device></idResult>");
  if (Starts(command, "<runTest") && Environment("ZANDREL_FAKE_RUN") == "wait") {
    Notify("<diagUpdate device=\"fake0\" test=\"check\" percentComplete=\"0\" currentState=\"running\"/>");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!cancelRequested && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Answer a little later, so that the cancel's reply is released first when that is wrong.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return Push(replies, cancelRequested ? "<testResult device=\"fake0\" test=\"check\" currentState=\"canceled\"/>"
                                         : "<testResult device=\"fake0\" test=\"check\" currentState=\"passed\"/>");
  }
  if (Starts(command, "<runTest") && Environment("ZANDREL_FAKE_RUN") == "window") {
    for (const char* update :
         {"percentComplete=\"10\" OperationCaption=\"Press and release the left and the right mouse button\"",
          "percentComplete=\"50\" OperationCaption=\"Left button done; press and release the right mouse button\"",
          "percentComplete=\"50\" OperationCaption=\"\""}) {
      Notify(std::string("<diagUpdate device=\"fake0\" test=\"check\" currentState=\"running\" ") + update + "/>");
      std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    }
  }
  return Push(replies, "<testResult device=\"fake0\" test=\"check\" currentState=\"passed\"/>");
}

void FreeLastExecuteXMLCommandResult() { Pop(replies); }
}
