#include "xsupport/XClicker.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

std::vector<Window> Children(Display* display, Window parent) {
  Window root = 0, up = 0, *list = nullptr;
  unsigned int count = 0;
  std::vector<Window> children;
  if (XQueryTree(display, parent, &root, &up, &list, &count) && list != nullptr) {
    children.assign(list, list + count);
    XFree(list);
  }
  return children;
}

bool Viewable(Display* display, Window window, XWindowAttributes& attributes) {
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// GTK 2 gives every button an input-only window over it.
void CollectButtons(Display* display, Window window, std::vector<Window>& buttons) {
  for (Window child : Children(display, window)) {
    XWindowAttributes attributes;
    if (!Viewable(display, child, attributes)) continue;
    if (attributes.c_class == InputOnly && attributes.width > 20 && attributes.height > 20)
      buttons.push_back(child);
    else
      CollectButtons(display, child, buttons);
  }
}

template <class Done>
bool Poll(std::chrono::milliseconds timeout, Done done) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

}  // namespace

XClicker::XClicker() : display(XOpenDisplay(nullptr)) {}

XClicker::~XClicker() {
  if (display != nullptr) XCloseDisplay(display);
}

unsigned long XClicker::FindTopLevel() {
  for (Window child : Children(display, DefaultRootWindow(display))) {
    XWindowAttributes attributes;
    if (Viewable(display, child, attributes) && attributes.c_class == InputOutput && attributes.width > 100)
      return child;
  }
  return 0;
}

bool XClicker::WaitForPictures(std::chrono::milliseconds timeout, ScreenPoint& left, ScreenPoint& right) {
  if (display == nullptr) return false;
  return Poll(timeout, [&] {
    Window top = FindTopLevel();
    if (top == 0) return false;
    std::vector<Window> buttons;
    CollectButtons(display, top, buttons);
    if (buttons.size() != 2) return false;
    std::vector<ScreenPoint> centres;
    for (Window button : buttons) {
      XWindowAttributes attributes;
      XGetWindowAttributes(display, button, &attributes);
      int x = 0, y = 0;
      Window ignored;
      XTranslateCoordinates(display, button, DefaultRootWindow(display), attributes.width / 2,
                            attributes.height / 2, &x, &y, &ignored);
      centres.push_back({x, y});
    }
    std::sort(centres.begin(), centres.end(), [](ScreenPoint a, ScreenPoint b) { return a.x < b.x; });
    left = centres[0];
    right = centres[1];
    return true;
  });
}

bool XClicker::WaitForNoWindow(std::chrono::milliseconds timeout) {
  return display != nullptr && Poll(timeout, [&] { return FindTopLevel() == 0; });
}

bool XClicker::TopLevelSize(int& width, int& height) {
  Window top = display == nullptr ? 0 : FindTopLevel();
  XWindowAttributes attributes;
  if (top == 0 || !XGetWindowAttributes(display, top, &attributes)) return false;
  width = attributes.width;
  height = attributes.height;
  return true;
}

void XClicker::Press(ScreenPoint at, int button) {
  XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XSync(display, False);
}

void XClicker::Release(ScreenPoint at, int button) {
  XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XSync(display, False);
}

void XClicker::Click(ScreenPoint at, int button) {
  Press(at, button);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Release(at, button);
}

bool XClicker::CloseTopLevel() {
  Window top = display == nullptr ? 0 : FindTopLevel();
  if (top == 0) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = top;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, top, False, NoEventMask, &event);
  XSync(display, False);
  return true;
}

bool XClicker::Screenshot(const std::string& pngPath) {
  const std::string command = "import -window root '" + pngPath + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}
