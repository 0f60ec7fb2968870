/*
 * Finds the largest viewable top-level window of the default X display and sends it two XTest
 * clicks placed by fractions of its size. Waiting polls the server until such a window exists;
 * clicking then opens a connection of its own and measures the window afresh, so no state passes
 * from one step to the other. Each connection closes when its handle leaves scope.
 */
#include "PointerClicker.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <memory>
#include <optional>
#include <thread>

namespace {
struct Area {
  int x, y, width, height;
};

using DisplayHandle = std::unique_ptr<Display, int (*)(Display*)>;

DisplayHandle Open() { return DisplayHandle(XOpenDisplay(nullptr), XCloseDisplay); }

// The largest viewable top-level window, when it is big enough to be the test window.
std::optional<Area> TestWindow(Display* display) {
  Window root = DefaultRootWindow(display), parent, *children = nullptr;
  unsigned int count = 0;
  std::optional<Area> best;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return best;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    if (attributes.width < 400 || attributes.height < 300) continue;
    // The comparison is strict, so of two windows with equal area the one listed first stays.
    if (!best || attributes.width * attributes.height > best->width * best->height)
      best = Area{attributes.x, attributes.y, attributes.width, attributes.height};
  }
  if (children) XFree(children);
  return best;
}

void ClickAt(Display* display, int x, int y, unsigned int button) {
  // Screen -1 means the one the pointer is on. Xlib buffers requests: without the flush, the pause
  // could pass before the server saw the motion.
  XTestFakeMotionEvent(display, -1, x, y, 0);
  XFlush(display);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  XTestFakeButtonEvent(display, button, True, 0);
  XFlush(display);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  XTestFakeButtonEvent(display, button, False, 0);
  XFlush(display);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
}  // namespace

bool PointerClicker::WaitForWindow(std::chrono::seconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The server resets when its last client leaves and refuses connections meanwhile.
  DisplayHandle display = Open();
  while (!display || !TestWindow(display.get())) {
    // Tested after a look at the display, so even a zero timeout gets one try.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!display) display = Open();
  }
  // Give the toolkit a moment to draw and to accept input on the new window.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return true;
}

bool PointerClicker::Click() {
  DisplayHandle display = Open();
  if (!display) return false;
  std::optional<Area> window = TestWindow(display.get());
  if (!window) return false;
  const int border = 30;
  int x = window->x + border, y = window->y + border;
  int width = window->width - 2 * border, height = window->height - 2 * border;
  // The fractions are the centres of the first and last of five columns and three rows. A 660 x
  // 560 window at 0,0 leaves 600 x 500 inside the border, so the clicks land at 90,113 and
  // 570,446.
  ClickAt(display.get(), x + width / 10, y + height / 6, 1);
  ClickAt(display.get(), x + width * 9 / 10, y + height * 5 / 6, 3);
  return true;
}

bool PointerClicker::ClickWhenShown(std::chrono::seconds timeout) { return WaitForWindow(timeout) && Click(); }
