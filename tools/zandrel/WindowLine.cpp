/*
 * Draws one status line from two sides: callers change the caption, and a ticker thread redraws
 * the countdown, both under one mutex that also guards shown_.
 */
#include "WindowLine.h"

#include <unistd.h>

#include "Console.h"
#include "Texts.h"

WindowLine::WindowLine(const int* timeLimit) : timeLimit_(timeLimit), active_(isatty(STDERR_FILENO) == 1) {}

WindowLine::~WindowLine() { Hide(); }

void WindowLine::Show(const std::string& caption) {
  if (!active_) return;
  std::unique_lock<std::mutex> lock(mutex_);
  caption_ = caption;
  if (!shown_) {
    shown_ = true;
    // Set only when the line goes from hidden to shown, so a new caption keeps the running
    // countdown.
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimit_ ? *timeLimit_ : 0);
    if (timeLimit_) ticker_ = std::thread(&WindowLine::Tick, this);
  }
  Console::Status(Line());
}

void WindowLine::Hide() {
  std::thread ticker;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!shown_) return;
    shown_ = false;
    // Joined only after unlocking, because Tick needs the mutex to see shown_ cleared and return.
    ticker = std::move(ticker_);
    Console::Status("");
  }
  changed_.notify_all();
  if (ticker.joinable()) ticker.join();
}

void WindowLine::Tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Redraw as each whole second passes, until the window closes.
  auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (shown_) {
    if (changed_.wait_until(lock, next, [this] { return !shown_; })) break;
    Console::Status(Line());
    // Stepped from the last target, so drawing delays do not add up.
    next += std::chrono::seconds(1);
  }
}

std::string WindowLine::Line() const {
  std::string line = "[window] " + caption_;
  if (!timeLimit_) return line;
  // Rounded up: 9.2 s left shows as 10, and 0 only from the deadline on.
  auto left = std::chrono::ceil<std::chrono::seconds>(deadline_ - std::chrono::steady_clock::now()).count();
  return line + " - " + Subst(Text("%s s left"), std::to_string(left < 0 ? 0 : left));
}
