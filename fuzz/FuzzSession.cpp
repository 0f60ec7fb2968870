#include "FuzzSession.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include <pugixml.hpp>

#include "component/EntryPoints.h"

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
  try {
    buffer = ExecuteXMLCommand(command.c_str());
  } catch (const std::exception&) {
    return false;
  }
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
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
  if (parsed && document.first_child() == document.last_child() && document.document_element()) return;
  std::fprintf(stderr, "%s is not one XML element (%s): %s\n", what, parsed.description(), text.c_str());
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
