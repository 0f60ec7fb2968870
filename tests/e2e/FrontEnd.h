#pragma once
// Drives the built library exactly as a diagnostics front end does: dlopen, the exported
// functions, a callback that records every text and answers prompts with char arrays, and
// every reply released with its FreeLast function.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "zandrel/XmlNode.h"

class FrontEnd {
 public:
  using Callback = char* (*)(const char*);

  // The library stays loaded for the whole test program, as in a front end.
  static FrontEnd& Get();

  bool Loaded() const { return handle != nullptr; }
  std::string LoadError() const { return error; }
  void* Symbol(const char* name) const;

  void Initialize(const std::string& xml) { initialize(xml.c_str()); }
  void Uninitialize(const char* xml) { uninitialize(xml); }
  bool IsInitialized() { return isInitialized(); }
  // Sends one command and returns a copy of its reply; the buffer is released.
  std::string Execute(const std::string& command);
  std::string RegisterCallback();
  void InitializeTranslator(const char* setting) { initializeTranslator(setting); }

  // What the callback received, in order.
  std::vector<std::string> Received();
  // Those of the tag, as expat reads them.
  std::vector<XmlNode> ReceivedElements(const std::string& tag);
  void ClearReceived();
  // How prompts are answered: the returned text goes back to the component (null when empty).
  void AnswerPrompts(std::function<std::string(const std::string& request)> answer);

  // Hands one event to the recording callback, for a test's own callback that does more.
  char* Forward(const char* text) { return OnEvent(text); }

  // Raw entry points for the tests of buffers and ownership.
  char* (*executeXMLCommand)(const char*) = nullptr;
  void (*freeLastExecuteXMLCommandResult)() = nullptr;
  char* (*setCallback)(Callback) = nullptr;
  void (*freeLastSetCallbackResult)() = nullptr;

 private:
  FrontEnd();
  static char* OnEvent(const char* text);

  void* handle = nullptr;
  std::string error;
  void (*initialize)(const char*) = nullptr;
  void (*uninitialize)(const char*) = nullptr;
  bool (*isInitialized)() = nullptr;
  void (*initializeTranslator)(const char*) = nullptr;

  std::mutex mutex;
  std::vector<std::string> received;
  std::function<std::string(const std::string&)> answer;
};

// A test that loads and unloads the component through the front end, with a persistence file
// of its own.
class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Init(const std::string& component = "libzandrel.so") const {
    return "<init persistentFilename=\"" + state + "\" component=\"" + component + "\"/>";
  }
  std::string Save() const { return "<uninit persistentFilename=\"" + state + "\"/>"; }

  FrontEnd& fe = FrontEnd::Get();
  std::string state;
};

// A reply's root element; the empty element when it is not XML.
XmlNode Root(const std::string& text);
