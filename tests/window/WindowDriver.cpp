/*
 * Runs the helper's window on the calling thread while a second thread looks at the real screen
 * and sends input to it. Pictures are decoded from XPM into 0xRRGGBB pixels, which lets screen
 * grabs of the root window be compared with them number by number. The two threads meet only in
 * atomics: the view and a flag set by the helper's first report. The script starts once both
 * pictures are found, and the injecting thread is joined before the result is returned.
 */
#include "window/WindowDriver.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "mouse/PointerWindowProcess.h"
#include "pointerwindow/MousePictures.h"
#include "xsupport/XClicker.h"

namespace {

void destroyImage(XImage* image) { XDestroyImage(image); }  // a macro in Xlib
using Image = std::unique_ptr<XImage, decltype(&destroyImage)>;

// Turns "#800000" into 0x800000 by reading the digits after the # as hexadecimal. Only the three
// names in the table are known; another name throws, so a picture with a new named colour needs an
// entry here.
unsigned long colourValue(const std::string& spec) {
  static const std::map<std::string, unsigned long> named = {
      {"gray100", 0xFFFFFF}, {"black", 0x000000}, {"navy", 0x000080}};
  if (!spec.empty() && spec[0] == '#') return std::strtoul(spec.c_str() + 1, nullptr, 16);
  const auto found = named.find(spec);
  if (found == named.end()) throw std::runtime_error("unknown XPM colour " + spec);
  return found->second;
}

}  // namespace

// The strings of an XPM are a header, the colours, then the rows: with 2 colours, xpm[1] and
// xpm[2] are colours and row 0 is xpm[3]. The palette is keyed by one character, so a picture must
// use one character per pixel.
Picture::Picture(const char* const* xpm) {
  int colours = 0, perPixel = 0;
  std::istringstream(xpm[0]) >> width >> height >> colours >> perPixel;
  std::map<char, unsigned long> palette;
  for (int i = 1; i <= colours; ++i) {
    // Skips the key character, which may itself be a space that >> would swallow. The rest, such
    // as " c #800000", splits into "c" and the colour.
    std::istringstream line(xpm[i] + 1);
    std::string c, spec;
    line >> c >> spec;
    palette[xpm[i][0]] = colourValue(spec);
  }
  // Stored row by row, so pixel (x, y) is at y * width + x, as find() expects. A character without
  // a colour line makes at() throw.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(palette.at(xpm[1 + colours + y][x]));
}

// The helper's windows come and go while the tests look at them.
static int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// A busy server may turn a connection away for a moment.
static Display* openDisplay() {
  // Up to 300 tries with 10 ms between them, about three seconds of waiting. Without DISPLAY there
  // is no try at all.
  for (int attempt = 0; std::getenv("DISPLAY") && attempt < 300; ++attempt) {
    if (Display* display = XOpenDisplay(nullptr)) return display;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

XSession::XSession() : display(openDisplay()) {
  // Xlib's default handler ends the program on an error, such as a query for a window that has
  // just closed. The handler applies to the whole process, not only to this connection.
  XSetErrorHandler(ignoreXErrors);
  if (!display) throw std::runtime_error("no X display for the injecting thread");
}

XSession::~XSession() { XCloseDisplay(display); }

void XSession::moveTo(int x, int y) {
  // Screen -1 means the one the pointer is on.
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  // Flushes the request and waits until the server has processed it, so a following press lands at
  // the new position.
  XSync(display, False);
}

void XSession::press(unsigned button) {
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XSync(display, False);
}

void XSession::release(unsigned button) {
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XSync(display, False);
}

void XSession::click(unsigned button) {
  press(button);
  release(button);
}

void XSession::key(const char* keysym) { XClicker().Key(keysym); }

std::vector<unsigned long> XSession::pixels(const Rect& area) {
  std::vector<unsigned long> shown;
  Image image(
      XGetImage(display, DefaultRootWindow(display), area.x, area.y, area.width, area.height, AllPlanes, ZPixmap),
      destroyImage);
  // The grab fails when the area is not wholly on the screen; the result is then empty.
  if (!image) return shown;
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x) shown.push_back(XGetPixel(image.get(), x, y) & 0xFFFFFF);
  return shown;
}

void XSession::requestClose() { XClicker().CloseTopLevel(); }

int XSession::countPixels(const Rect& area, unsigned long rgb) {
  // XGetImage takes unsigned sizes: a negative one would turn into a huge number, and zero is an X
  // error.
  if (area.width <= 0 || area.height <= 0) return 0;
  std::unique_ptr<XImage, decltype(&destroyImage)> image(
      XGetImage(display, DefaultRootWindow(display), area.x, area.y, area.width, area.height, AllPlanes, ZPixmap),
      destroyImage);
  if (!image) return 0;
  int count = 0;
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x) count += (XGetPixel(image.get(), x, y) & 0xFFFFFF) == rgb;
  return count;
}

Rect XSession::geometry(unsigned long window) {
  // Zeroed so that a window already gone yields width and height 0.
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  int x = 0, y = 0;
  Window child = 0;
  // The attributes give a position relative to the parent, which may be a window manager's frame;
  // translating the window's own corner gives the place on screen.
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(attributes.width),
          static_cast<std::int16_t>(attributes.height)};
}

unsigned long XSession::topLevel() {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
  // Xlib allocates the list, and the early return in the loop must free it too.
  std::unique_ptr<Window, decltype(&XFree)> owned(children, XFree);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    // A child may vanish after the query. The call then returns 0 and leaves the attributes unset,
    // so its result is tested first.
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
        attributes.c_class == InputOutput && attributes.width > 100)
      return children[i];
  }
  return 0;
}

// Anchored on the picture's first dark-red pixel: few of those are on screen.
Rect XSession::find(const Picture& picture, const Rect& area) {
  std::size_t anchor = 0;
  while (anchor < picture.pixels.size() && picture.pixels[anchor] != 0x800000) ++anchor;
  // In a picture 20 pixels wide, index 45 is column 5, row 2.
  const int anchorX = static_cast<int>(anchor) % picture.width, anchorY = static_cast<int>(anchor) / picture.width;
  Image image(
      XGetImage(display, DefaultRootWindow(display), area.x, area.y, area.width, area.height, AllPlanes, ZPixmap),
      destroyImage);
  if (!image) return {};
  const auto at = [&](int x, int y) { return XGetPixel(image.get(), x, y) & 0xFFFFFF; };
  // Keeps the whole picture inside the area: with height 10, anchor row 2 and area height 50, y
  // runs from 2 to 42, and the last candidate covers rows 40 to 49.
  for (int y = anchorY; y + picture.height - anchorY <= area.height; ++y)
    for (int x = anchorX; x + picture.width - anchorX <= area.width; ++x) {
      // One comparison rules out nearly every position before the pixel-by-pixel check.
      if (at(x, y) != 0x800000) continue;
      const int left = x - anchorX, top = y - anchorY;
      bool same = true;
      for (int py = 0; same && py < picture.height; ++py)
        for (int px = 0; same && px < picture.width; ++px)
          same = at(left + px, top + py) == picture.pixels[py * picture.width + px];
      if (same)
        return {static_cast<std::int16_t>(area.x + left), static_cast<std::int16_t>(area.y + top),
                static_cast<std::int16_t>(picture.width), static_cast<std::int16_t>(picture.height)};
    }
  return {};
}

bool XSession::shows(const Picture& picture, const Rect& at) {
  const Rect found = find(picture, at);
  // The width must be tested, since the "nowhere" result has x and y 0 and would match a rectangle
  // in the screen's corner.
  return found.width > 0 && found.x == at.x && found.y == at.y;
}

Rect XSession::screen() {
  return {0, 0, static_cast<std::int16_t>(DisplayWidth(display, DefaultScreen(display))),
          static_cast<std::int16_t>(DisplayHeight(display, DefaultScreen(display)))};
}

// Unlike topLevel(), counts viewable children of any size or class, small popups included.
int XSession::viewableTopLevels() {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
  std::unique_ptr<Window, decltype(&XFree)> owned(children, XFree);
  int viewable = 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) ++viewable;
  }
  return viewable;
}

void XSession::screenshot(const std::string& pngPath) {
  // The shell reports the status of the last command, convert. The path stands in single quotes,
  // so it must not contain one.
  const std::string command = "xwd -root -silent | convert xwd:- '" + pngPath + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

int helperProcess() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string pid, comm, state;
    int parent = 0;
    stat >> pid >> comm >> state >> parent;
    // The kernel cuts the name to 15 characters, so zandrel-pointer-window appears as
    // (zandrel-pointer). State Z is a helper that has exited but is not yet reaped. If a process
    // ends before its file is read, parent stays 0 and never matches.
    if (parent == getpid() && comm == "(zandrel-pointer)" && state != "Z") return std::stoi(pid);
  }
  return 0;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it runs at least once even with a limit of zero.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

RunResult runWindow(int seconds, const std::function<void(XSession&, WindowView&)>& script, ClickWatch* watch) {
  using Step = PointerWindowProcess::Step;
  WindowView view;
  std::atomic<bool> mapped{false};
  PointerWindowProcess process([&] { return view.cancel.load(); },
                               [&](Step step) {
                                 // Any report will do as the sign that the helper is up; until
                                 // then the injector does not search the screen.
                                 mapped = true;
                                 if (step == Step::leftReleased) view.leftPressed = 1;
                                 if (step == Step::rightReleased) view.rightPressed = 1;
                               });
  if (watch) process.Watch(watch, [](const std::string&) {});
  // Started before Run(), which occupies this thread until the window's run is over.
  std::thread injector([&] {
    XSession x;
    const Picture plain(mousePicture);
    const Rect screen = x.screen();
    // Both sides show the same plain picture, so separate quarters tell them apart: on a 1920x1080
    // screen, left is sought in 0,0 to 960,540 and right in the quarter starting at 960,540.
    const Rect topLeft{0, 0, static_cast<std::int16_t>(screen.width / 2), static_cast<std::int16_t>(screen.height / 2)};
    const Rect bottomRight{topLeft.width, topLeft.height, topLeft.width, topLeft.height};
    const bool onScreen = waitFor(
        [&] {
          if (!mapped) return false;
          view.left = x.find(plain, topLeft);
          view.right = x.find(plain, bottomRight);
          view.window = x.topLevel();
          return view.left.load().width > 0 && view.right.load().width > 0 && view.window != 0;
        },
        std::chrono::seconds(5));
    if (!onScreen) {
      ADD_FAILURE() << "the window never showed both pictures";
      return;
    }
    view.shown = true;
    script(x, view);
  });
  // GoogleTest allows one capture of stderr at a time, so a script must not start its own.
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  const PointerWindowProcess::Outcome outcome = process.Run(seconds);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  // Cleared before the join, so a script still running can see that the run has ended.
  view.shown = false;
  std::string log = testing::internal::GetCapturedStderr();
  // The injector uses view, mapped and script by reference, so it must finish before this function
  // returns.
  injector.join();
  // The helper writes to the same standard error: GTK must not complain about any window.
  EXPECT_EQ(log.find("-WARNING **"), std::string::npos) << log;
  EXPECT_EQ(log.find("-CRITICAL **"), std::string::npos) << log;
  return {outcome == PointerWindowProcess::Outcome::passed, outcome == PointerWindowProcess::Outcome::canceled,
          elapsed.count(), log, process.Reason()};
}
