/*
 * Drives one component through the library, from initialisation in the constructor to
 * uninitialisation in Close or the destructor. Execute marks the time a command runs with inside_,
 * and ExecuteBeside gets through from another thread only during that time. The two share
 * stackMutex_ and the count pendingBeside_, by which Execute releases the reply buffers of both.
 */
#include "Session.h"

#include <stdexcept>

#include "Console.h"
#include "Texts.h"
#include "XmlNode.h"

std::string XmlElement(const std::string& tag,
                       const std::vector<std::pair<std::string, std::string>>& attributes) {
  return XmlNode(tag, attributes).Written();
}

Session::Session(Library& library, const Settings& settings)
    : library_(library), stateFile_(settings.stateFile), componentName_(library.FileName()) {
  library_.InitializeTCTranslator(settings.localeDir.c_str());
  library_.Initialize(XmlElement("init", {{"persistentFilename", settings.stateFile},
                                          {"debugEnabled", settings.debug ? "1" : "0"},
                                          {"component", componentName_},
                                          {"reportRestore", "1"}})
                          .c_str());
  // Its reply tells of a state file that could not be restored.
  const char* reply = library_.SetCallback(settings.callback);
  if (reply)
    unrestored_ = XmlNode::Parse(reply).ChildWith("warning", "key", "Persistence file not restored").Content();
  // unrestored_ holds its own copy of the text by now, so the reply can go.
  library_.FreeLastSetCallbackResult();
}

Session::~Session() {
  if (open_) Discard();
}

void Session::Discard() {
  // Cleared before the call, so that an Uninitialize that throws is not tried again by the
  // destructor.
  open_ = false;
  try {
    library_.Uninitialize(nullptr);
  } catch (const std::exception& error) {
    Console::Message(error.what());
  } catch (...) {
  }
}

std::string Session::Execute(const std::string& command) {
  {
    // Held only for the flag: kept during the command, it would block ExecuteBeside until the
    // command had ended.
    std::lock_guard<std::mutex> lock(stackMutex_);
    inside_ = true;
  }
  char* reply = nullptr;
  try {
    reply = library_.ExecuteXMLCommand(command.c_str());
  } catch (...) {
    // Nothing was pushed for this command; replies sent beside it still are.
    std::lock_guard<std::mutex> lock(stackMutex_);
    inside_ = false;
    FreeReplies(pendingBeside_);
    throw;
  }
  std::lock_guard<std::mutex> lock(stackMutex_);
  std::string text = reply ? reply : "";
  inside_ = false;
  // One buffer for this command and one for each sent beside it: after one cancel pendingBeside_
  // is 1 and two are freed.
  FreeReplies(1 + pendingBeside_);
  return text;
}

std::optional<std::string> Session::ExecuteBeside(const std::string& command) {
  // Held until the reply is copied: Execute needs the same lock before it frees.
  std::lock_guard<std::mutex> lock(stackMutex_);
  if (!inside_) return std::nullopt;
  char* reply = library_.ExecuteXMLCommand(command.c_str());
  ++pendingBeside_;
  return std::string(reply ? reply : "");
}

void Session::FreeReplies(int count) {
  for (int i = 0; i < count; ++i) library_.FreeLastExecuteXMLCommandResult();
  pendingBeside_ = 0;
}

void Session::Close() {
  if (stateFile_.empty()) {
    Discard();
    return;
  }
  try {
    library_.Uninitialize(XmlElement("uninit", {{"persistentFilename", stateFile_}}).c_str());
    open_ = false;
  } catch (...) {
    // The save failed and left the component loaded: still destroy it, then report.
    Discard();
    throw;
  }
}
