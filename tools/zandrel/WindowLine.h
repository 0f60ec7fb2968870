#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// While the pointer test window is open, one line at the foot of a terminal says what to press,
// what has been done and how many seconds are left, kept current each second. Nothing of it
// when standard error is not a terminal: there the progress events are lines like any other.
class WindowLine {
 public:
  // timeLimit: the library's limit for an open window in seconds, read when a window opens;
  // null when the library exports none (no countdown then).
  explicit WindowLine(const int* timeLimit);
  ~WindowLine();
  WindowLine(const WindowLine&) = delete;
  WindowLine& operator=(const WindowLine&) = delete;

  // False when standard error is not a terminal; Show and Hide then do nothing.
  bool Active() const { return active_; }
  // The window is open and asks for this; the countdown starts when a window opens.
  void Show(const std::string& caption);
  // The window closed or the run ended: the line goes.
  void Hide();

 private:
  void Tick();
  // The line for the caption and the time left; called with mutex_ held.
  std::string Line() const;

  const int* timeLimit_;
  bool active_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string caption_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::thread ticker_;
};
