/*
 * Finds a client's window on the X server by its pixels, sends it pointer and key input through
 * XTest, and notices when it goes. WaitForPictures repeats its look until FindTopLevel and
 * FindPictures both succeed, then hands the window to Watch, which keeps its ID for one later
 * WaitForGone. CloseTopLevel sets up the same watch before it asks the window to close. The
 * waiting methods look with X errors ignored, since a window may disappear between two requests.
 */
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

// The list is copied so that Xlib's memory can be freed here; a failed query gives an empty
// vector. Siblings come bottom-most first.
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

struct Box {
  // The inverted start values let the first Add set all four edges: after Add(10, 20) left and
  // right are both 10. Centre has a meaning only once a pixel was added, so FindPictures checks
  // pixels first.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, pixels = 0;
  void Add(int x, int y) {
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
    ++pixels;
  }
  ScreenPoint Centre(int originX, int originY) const { return {originX + (left + right) / 2, originY + (top + bottom) / 2}; }
};

// The pictures have a white background: where the window shows white, in its top-left and
// its bottom-right quarter, are the two picture buttons.
bool FindPictures(Display* display, Window window, ScreenPoint& left, ScreenPoint& right) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  Box topLeft, bottomRight;
  const int halfWidth = attributes.width / 2, halfHeight = attributes.height / 2;
  for (int y = 0; y < attributes.height; ++y)
    for (int x = 0; x < attributes.width; ++x) {
      if ((XGetPixel(image, x, y) & 0xFFFFFF) != 0xFFFFFF) continue;
      if (x < halfWidth && y < halfHeight) topLeft.Add(x, y);
      if (x >= halfWidth && y >= halfHeight) bottomRight.Add(x, y);
    }
  XDestroyImage(image);
  // Integer division gives 3867: a quarter with 3866 white pixels is not taken for a picture, and
  // left and right then stay unwritten.
  const int enough = 91 * 85 / 2;  // most of a picture is its white background
  if (topLeft.pixels < enough || bottomRight.pixels < enough) return false;
  int originX = 0, originY = 0;
  Window ignored;
  // XTest moves the pointer in root coordinates, so the window's origin is added: edges 10 and 100
  // with originX 200 give 200 + 55 = 255.
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &originX, &originY, &ignored);
  left = topLeft.Centre(originX, originY);
  right = bottomRight.Centre(originX, originY);
  return true;
}

// A window can vanish between being listed and being asked about (a closed window going
// away): for the duration of a look, X errors mean "not there" instead of ending the process.
class IgnoreXErrors {
 public:
  explicit IgnoreXErrors(Display* display) : display_(display), previous_(XSetErrorHandler(Ignore)) {}
  ~IgnoreXErrors() {
    // X errors arrive asynchronously. The sync brings in those of requests already made while
    // Ignore is still installed; later they would reach the previous handler, and Xlib's default
    // one exits.
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  IgnoreXErrors(const IgnoreXErrors&) = delete;
  IgnoreXErrors& operator=(const IgnoreXErrors&) = delete;

 private:
  static int Ignore(Display*, XErrorEvent*) { return 0; }
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*);
};

// Tests done about every 20 ms and once more after the deadline, so a zero timeout still gets one
// look and a change during the last sleep is not missed.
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

// A busy server may turn a connection away for a moment.
static Display* OpenDisplay() {
  // At most 300 tries with 10 ms pauses, about three seconds; without DISPLAY nothing is tried and
  // the result is null.
  for (int attempt = 0; std::getenv("DISPLAY") && attempt < 300; ++attempt) {
    if (Display* display = XOpenDisplay(nullptr)) return display;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

XClicker::XClicker() : display(OpenDisplay()) {}

XClicker::~XClicker() {
  if (display != nullptr) XCloseDisplay(display);
}

// Takes the first match, counting from the bottom of the stacking order; 0 means none. InputOnly
// windows and those up to 100 pixels wide are passed over.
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
  const bool found = Poll(timeout, [&] {
    IgnoreXErrors vanishing(display);
    const Window top = FindTopLevel();
    if (top == 0 || !FindPictures(display, top, left, right)) return false;
    Watch(top);
    return true;
  });
  return found;
}

void XClicker::Watch(unsigned long window) {
  // A new client may be given the ID of a window that went: the events of that one still
  // queued here (its DestroyNotify above all) must not pass for this one's going.
  XSync(display, False);
  XEvent stale;
  while (XCheckWindowEvent(display, window, StructureNotifyMask, &stale)) {
  }
  XSelectInput(display, window, StructureNotifyMask);
  watched = window;
}

bool XClicker::WaitForGone(std::chrono::milliseconds timeout) {
  if (display == nullptr || watched == 0) return false;
  IgnoreXErrors vanishing(display);
  XWindowAttributes attributes;
  // A window that went before Watch selected its events sends none, so its state is asked first.
  // If its ID is already in use again, only the queued event tells.
  bool gone = !Viewable(display, watched, attributes);  // before its events were selected
  gone = gone || Poll(timeout, [&] {
           XEvent event;
           while (XCheckWindowEvent(display, watched, StructureNotifyMask, &event))
             if (event.type == UnmapNotify || event.type == DestroyNotify) return true;
           return false;
         });
  // Cleared after a timeout too: another wait returns false at once until Watch has run again.
  watched = 0;
  return gone;
}

bool XClicker::WaitForNoWindow(std::chrono::milliseconds timeout) {
  return display != nullptr && Poll(timeout, [&] {
           IgnoreXErrors vanishing(display);
           return FindTopLevel() == 0;
         });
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
  // Moving first puts the button event at the point. -1 means the pointer's current screen, and
  // the last argument is a delay, for which CurrentTime is 0. XSync returns once the server has
  // processed both.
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

void XClicker::Key(const char* keysym) {
  if (display == nullptr) return;
  // No modifier is pressed here, so the key acts as it does without Shift.
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym));
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XSync(display, False);
}

bool XClicker::CloseTopLevel() {
  Window top = display == nullptr ? 0 : FindTopLevel();
  if (top == 0) return false;
  // Watching before the request catches an unmap that follows at once. The true returned below
  // means only that the request was sent; WaitForGone tells whether the window went.
  Watch(top);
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
  // A missing import program also gives a nonzero status, hence false.
  return std::system(command.c_str()) == 0;
}
