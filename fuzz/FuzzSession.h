#pragma once
#include <string>

// One loaded component for one fuzz input, driven through the exported functions as a front
// end drives it, with a callback that answers prompts; unloaded unsaved at the end.
class FuzzSession {
 public:
  // Once per process: no X display, so a pointer test run fails at once instead of opening
  // a window.
  static void PrepareProcess();

  explicit FuzzSession(const std::string& initialization = "<init component=\"libzandrel.so\"/>");
  ~FuzzSession();
  FuzzSession(const FuzzSession&) = delete;
  FuzzSession& operator=(const FuzzSession&) = delete;

  // Sends one command from a thread with a 256 KiB stack and releases its reply. A command the
  // XML parser rejects raises NorvError out of the entry point, as it does for a front end:
  // false then.
  static bool Execute(const std::string& command, std::string* reply = nullptr);
  // Prompts are answered with this text (null when empty), other events with null.
  static void AnswerPrompts(const std::string& answer);
  // Aborts unless the text is empty or one well-formed XML 1.0 element.
  static void RequireXml(const std::string& text, const char* what);

 private:
  static char* Callback(const char* text);
};
