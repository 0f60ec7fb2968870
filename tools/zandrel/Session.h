#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Library.h"

// One component's life in the library, in the order the library expects: translator,
// Initialize, SetCallback, commands, Uninitialize.
class Session {
 public:
  struct Settings {
    std::string localeDir;
    std::string stateFile;  // "" for none
    bool debug = false;
    Library::Callback callback = nullptr;
  };

  // Initialises the component; errors the library raises pass to the caller.
  Session(Library& library, const Settings& settings);
  // Uninitialises without saving when Close was not called (after an error).
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sends one command from the main thread and returns a copy of the reply, whose buffer is
  // released at once. Errors the library raises pass to the caller.
  std::string Execute(const std::string& command);
  // Sends a command from a second thread, but only while the main thread is inside Execute
  // (a cancel for a running test); nullopt when it is not.
  std::optional<std::string> ExecuteBeside(const std::string& command);
  // Saves the component to the state file, when one was given, and uninitialises it. A save
  // that failed is told by the library in an event-log entry (EventHandler::FailedSave).
  void Close();

  // An exported int of the library; null when it has none by that name.
  const int* Variable(const char* name) const { return library_.Variable(name); }
  // Why the state file gave no component, so that a fresh one started; "" when it did, or
  // when there was none to restore.
  const std::string& Unrestored() const { return unrestored_; }
  // The name the component was given: the library's file name.
  const std::string& ComponentName() const { return componentName_; }

 private:
  void FreeReplies(int count);
  // Uninitialises without saving.
  void Discard();

  Library& library_;
  std::string stateFile_;
  std::string componentName_;
  std::string unrestored_;
  bool open_ = true;
  // The library pushes every reply on one stack and frees the top one. A reply to a command
  // sent beside a running one may lie above or below the running command's reply, so every
  // buffer is released only on the main thread, after both replies have been copied.
  std::mutex stackMutex_;
  bool inside_ = false;
  int pendingBeside_ = 0;
};

// The XML text of an element with the given attributes, escaped.
std::string XmlElement(const std::string& tag,
                       const std::vector<std::pair<std::string, std::string>>& attributes);
