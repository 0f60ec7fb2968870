#include "FuzzSession.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "component/EntryPoints.h"
#include "support/ConformingParser.h"

namespace {

// The callback may be entered from a concurrent prompt's thread.
std::mutex answerMutex;
std::string promptAnswer = "<answer value=\"0\"/>";

}  // namespace

void FuzzSession::PrepareProcess() {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
}

FuzzSession::FuzzSession(const std::string& initialization) {
  Initialize(initialization.c_str());
  char* reply = SetCallback(&FuzzSession::Callback);
  RequireXml(reply, "SetCallback reply");
  FreeLastSetCallbackResult();
}

FuzzSession::~FuzzSession() { Uninitialize(nullptr); }

bool FuzzSession::Execute(const std::string& command, std::string* reply) {
  char* buffer = nullptr;
  bool raised = false;
  // On a thread with a small stack, as some hosts give one (musl's default is 128 KiB): the
  // nesting limit must hold there too.
  auto call = [&] {
    try {
      buffer = ExecuteXMLCommand(command.c_str());
    } catch (const std::exception&) {
      raised = true;
    }
  };
  pthread_attr_t attributes;
  pthread_t thread;
  if (pthread_attr_init(&attributes) != 0 || pthread_attr_setstacksize(&attributes, 256 * 1024) != 0) std::abort();
  auto run = [](void* argument) -> void* {
    (*static_cast<decltype(call)*>(argument))();
    return nullptr;
  };
  if (pthread_create(&thread, &attributes, run, &call) != 0 || pthread_join(thread, nullptr) != 0) std::abort();
  pthread_attr_destroy(&attributes);
  if (raised) return false;
  const std::string text = buffer == nullptr ? "" : buffer;
  FreeLastExecuteXMLCommandResult();
  RequireXml(text, "reply");
  if (reply != nullptr) *reply = text;
  return true;
}

void FuzzSession::AnswerPrompts(const std::string& answer) {
  std::lock_guard<std::mutex> lock(answerMutex);
  promptAnswer = answer;
}

void FuzzSession::RequireXml(const std::string& text, const char* what) {
  if (text.empty()) return;
  // expat checks every character and name, as the front ends' parsers do.
  const std::string error = ConformingParserError(text);
  if (error.empty()) return;
  std::fprintf(stderr, "%s is not one XML 1.0 element (%s): %s\n", what, error.c_str(), text.c_str());
  std::abort();
}

char* FuzzSession::Callback(const char* text) {
  RequireXml(text, "event");
  if (std::strncmp(text, "<diagPrompt", 11) != 0) return nullptr;
  std::string answer;
  {
    std::lock_guard<std::mutex> lock(answerMutex);
    answer = promptAnswer;
  }
  if (answer.empty()) return nullptr;
  // The component takes the buffer over and releases it with delete[].
  char* buffer = new char[answer.size() + 1];
  std::memcpy(buffer, answer.c_str(), answer.size() + 1);
  return buffer;
}
