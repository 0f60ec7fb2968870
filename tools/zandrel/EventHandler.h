#pragma once
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CancelWatcher;
class WindowLine;
class XmlNode;

// The library's one callback: progress events and event-log entries become lines on standard
// error; prompts are asked there and answered from standard input (or with a fixed answer).
class EventHandler {
 public:
  // answer: the option to choose at every prompt without asking; nullopt to ask.
  // window: the terminal line that the open window's progress events keep current.
  EventHandler(std::optional<int> answer, WindowLine& window);
  ~EventHandler();
  EventHandler(const EventHandler&) = delete;
  EventHandler& operator=(const EventHandler&) = delete;

  // The watcher of the running test, which an unanswerable prompt cancels; null for none.
  void Attach(CancelWatcher* watcher) { watcher_ = watcher; }
  // True once a prompt did not offer the fixed answer: a usage error, whatever the run gave.
  bool AnswerRefused() const { return answerRefused_; }
  // Registered with the library; may be entered from several threads at once.
  static char* Callback(const char* text);
  // The reason the library gave in its failed-save entry, once one came.
  std::optional<std::string> FailedSave() const;

 private:
  char* Handle(const char* text);
  char* Prompt(const XmlNode& prompt);
  // The chosen option, or nullopt when input ended or the run was canceled meanwhile.
  std::optional<int> Ask(const std::vector<std::string>& captions);

  static EventHandler* instance;
  std::optional<int> answer_;
  WindowLine& window_;
  std::atomic<CancelWatcher*> watcher_{nullptr};
  std::atomic<bool> answerRefused_{false};
  // One prompt reads standard input at a time.
  std::mutex promptMutex_;
  mutable std::mutex failedSaveMutex_;
  std::optional<std::string> failedSave_;
};
