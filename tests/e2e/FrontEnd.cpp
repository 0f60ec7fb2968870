/*
 * Binds the tests to the built library: the single process-wide object resolves the exported
 * functions by name when first asked for, and later calls go through the stored pointers. Events
 * come back through OnEvent, a plain function that reaches the same object through Get(). The
 * mutex guards the record of events and the answer function, since tests send commands from
 * several threads.
 */
#include "e2e/FrontEnd.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

FrontEnd& FrontEnd::Get() {
  static FrontEnd frontEnd;
  return frontEnd;
}

// RTLD_NOW makes an unresolvable function fail here instead of at its first call; RTLD_LOCAL keeps
// the library's symbols out of later lookups, so they are reached through Symbol.
FrontEnd::FrontEnd() : handle(dlopen(ZANDREL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {
  if (handle == nullptr) {
    error = dlerror();
    return;
  }
  initialize = reinterpret_cast<void (*)(const char*)>(Symbol("Initialize"));
  uninitialize = reinterpret_cast<void (*)(const char*)>(Symbol("Uninitialize"));
  isInitialized = reinterpret_cast<bool (*)()>(Symbol("IsInitialized"));
  initializeTranslator = reinterpret_cast<void (*)(const char*)>(Symbol("InitializeTCTranslator"));
  executeXMLCommand = reinterpret_cast<char* (*)(const char*)>(Symbol("ExecuteXMLCommand"));
  freeLastExecuteXMLCommandResult = reinterpret_cast<void (*)()>(Symbol("FreeLastExecuteXMLCommandResult"));
  setCallback = reinterpret_cast<char* (*)(Callback)>(Symbol("SetCallback"));
  freeLastSetCallbackResult = reinterpret_cast<void (*)()>(Symbol("FreeLastSetCallbackResult"));
  answer = [](const std::string&) { return std::string("<answer value=\"0\"/>"); };
}

void* FrontEnd::Symbol(const char* name) const { return handle == nullptr ? nullptr : dlsym(handle, name); }

std::string FrontEnd::Execute(const std::string& command) {
  char* reply = executeXMLCommand(command.c_str());
  // The copy must be made before the next line frees the buffer. A null reply reads as an empty
  // string.
  std::string copy = reply == nullptr ? "" : reply;
  freeLastExecuteXMLCommandResult();
  return copy;
}

std::string FrontEnd::RegisterCallback() {
  char* reply = setCallback(&FrontEnd::OnEvent);
  std::string copy = reply == nullptr ? "" : reply;
  freeLastSetCallbackResult();
  return copy;
}

std::vector<std::string> FrontEnd::Received() {
  std::lock_guard<std::mutex> lock(mutex);
  return received;
}

std::vector<XmlNode> FrontEnd::ReceivedElements(const std::string& tag) {
  std::vector<XmlNode> found;
  for (const std::string& text : Received())
    if (XmlNode parsed = XmlNode::Parse(text); parsed.Name() == tag) found.push_back(std::move(parsed));
  return found;
}

void FrontEnd::ClearReceived() {
  std::lock_guard<std::mutex> lock(mutex);
  received.clear();
}

void FrontEnd::AnswerPrompts(std::function<std::string(const std::string&)> newAnswer) {
  std::lock_guard<std::mutex> lock(mutex);
  answer = std::move(newAnswer);
}

char* FrontEnd::OnEvent(const char* text) {
  FrontEnd& self = Get();
  std::function<std::string(const std::string&)> answer;
  {
    std::lock_guard<std::mutex> lock(self.mutex);
    self.received.emplace_back(text);
    // Copied under the lock but called after it is released: an answer may wait for a command on
    // another thread, whose own events need this mutex.
    answer = self.answer;
  }
  if (std::strncmp(text, "<diagPrompt", 11) != 0) return nullptr;
  const std::string reply = answer(text);
  if (reply.empty()) return nullptr;
  // The component takes the buffer over and releases it with delete[].
  char* buffer = new char[reply.size() + 1];
  // The extra byte carries the terminating NUL.
  std::memcpy(buffer, reply.c_str(), reply.size() + 1);
  return buffer;
}

void FrontEndTest::SetUp() {
  ASSERT_TRUE(fe.Loaded()) << fe.LoadError();
  fe.Uninitialize(nullptr);
  fe.ClearReceived();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Tests of one suite in one process share this path, so the file is removed before and after
  // each.
  state = std::string(::testing::TempDir()) + "zandrel-" + info->test_suite_name() + "-" + std::to_string(getpid());
  std::remove(state.c_str());
}

void FrontEndTest::TearDown() {
  fe.Uninitialize(nullptr);
  std::remove(state.c_str());
}

XmlNode Root(const std::string& text) { return XmlNode::Parse(text); }
