#pragma once
// Notes every top-level window the X server maps, with the moment its notice arrived, on a
// thread and an X connection of its own: a moment is never late for being read late.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

typedef struct _XDisplay Display;

class MapWatcher {
 public:
  using Clock = std::chrono::steady_clock;
  struct Mapped {
    unsigned long window;
    Clock::time_point at;
  };

  MapWatcher();
  ~MapWatcher();
  MapWatcher(const MapWatcher&) = delete;
  MapWatcher& operator=(const MapWatcher&) = delete;

  bool Connected() const { return display_ != nullptr; }
  // The next window mapped after the one returned before.
  std::optional<Mapped> NextMapped(std::chrono::milliseconds timeout);
  // Waits until the window is unmapped or destroyed.
  bool WaitGone(unsigned long window, std::chrono::milliseconds timeout);
  // The process that holds the window, by the _NET_WM_PID its toolkit set; 0 when unknown.
  pid_t HolderOf(unsigned long window);

 private:
  void Watch();

  Display* display_ = nullptr;  // the watching thread's
  Display* queries_ = nullptr;  // the caller's
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Mapped> mapped_;
  std::set<unsigned long> gone_;
  bool stop_ = false;
  std::thread thread_;
};
