/*
 * Watches the root window on a thread of its own and lets callers wait for what it saw. Watch
 * reads display_ and, under mutex_, fills mapped_ and gone_, then wakes NextMapped and WaitGone
 * through changed_. HolderOf asks the server over queries_, so the running thread keeps display_
 * to itself.
 */
#include "MapWatcher.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

MapWatcher::MapWatcher() : display_(XOpenDisplay(nullptr)), queries_(XOpenDisplay(nullptr)) {
  if (display_ == nullptr || queries_ == nullptr) return;
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  // The server has the selection once this returns, so windows mapped after construction are not
  // missed.
  XSync(display_, False);
  thread_ = std::thread([this] { Watch(); });
}

MapWatcher::~MapWatcher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  if (thread_.joinable()) thread_.join();
  if (display_ != nullptr) XCloseDisplay(display_);
  if (queries_ != nullptr) XCloseDisplay(queries_);
}

void MapWatcher::Watch() {
  pollfd connection{ConnectionNumber(display_), POLLIN, 0};
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
    }
    // XPending comes first because Xlib may already hold events that a poll of the socket would
    // not show. The 20 ms limit lets stop_ be noticed while nothing happens.
    if (XPending(display_) == 0) {
      poll(&connection, 1, 20);
      continue;
    }
    XEvent event;
    XNextEvent(display_, &event);
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    if (event.type == MapNotify && !event.xmap.override_redirect)
      mapped_.push_back({event.xmap.window, now});
    else if (event.type == UnmapNotify)
      gone_.insert(event.xunmap.window);
    else if (event.type == DestroyNotify)
      gone_.insert(event.xdestroywindow.window);
    else
      continue;
    changed_.notify_all();
  }
}

std::optional<MapWatcher::Mapped> MapWatcher::NextMapped(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!changed_.wait_for(lock, timeout, [this] { return !mapped_.empty(); })) return std::nullopt;
  const Mapped next = mapped_.front();
  mapped_.pop_front();
  return next;
}

bool MapWatcher::WaitGone(unsigned long window, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Entries stay in gone_, so for a window that went before the call this returns at once.
  return changed_.wait_for(lock, timeout, [&] { return gone_.count(window) != 0; });
}

pid_t MapWatcher::HolderOf(unsigned long window) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  pid_t pid = 0;
  if (XGetWindowProperty(queries_, window, XInternAtom(queries_, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                         &type, &format, &items, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands over format 32 items as longs, even where a long has 64 bits.
    if (type == XA_CARDINAL && format == 32 && items == 1) pid = static_cast<pid_t>(*reinterpret_cast<long*>(data));
    XFree(data);
  }
  return pid;
}
