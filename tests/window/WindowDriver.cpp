#include "window/WindowDriver.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

#include <cstdlib>
#include <thread>

#include "mouse/PointerTestWindow.h"
#include "xsupport/XClicker.h"

namespace {

// Two threads talk to the X server, each on its own connection.
const Status xThreads = XInitThreads();

Rect screenRect(GtkWidget* imageBox) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(imageBox));
  GtkWidget* picture = GTK_WIDGET(children->data);
  g_list_free(children);
  GtkAllocation allocation;
  gtk_widget_get_allocation(picture, &allocation);
  gint x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(picture), &x, &y);
  return {static_cast<std::int16_t>(x + allocation.x), static_cast<std::int16_t>(y + allocation.y),
          static_cast<std::int16_t>(allocation.width), static_cast<std::int16_t>(allocation.height)};
}

void destroyImage(XImage* image) { XDestroyImage(image); }  // a macro in Xlib

// Runs on the window's thread, inside its main loop.
gboolean probe(gpointer data) {
  auto& view = *static_cast<WindowView*>(data);
  view.leftPressed = leftPressed;
  view.rightPressed = rightPressed;
  const bool shown = topLevelWindow && gtk_widget_get_mapped(topLevelWindow) && leftImageBox && rightImageBox;
  if (shown) {
    view.left = screenRect(leftImageBox);
    view.right = screenRect(rightImageBox);
    view.window = GDK_WINDOW_XID(gtk_widget_get_window(topLevelWindow));
  }
  view.shown = shown;
  return TRUE;
}

}  // namespace

XSession::XSession() : display(XOpenDisplay(nullptr)) {
  if (!display) throw std::runtime_error("no X display for the injecting thread");
}

XSession::~XSession() { XCloseDisplay(display); }

void XSession::moveTo(int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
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

void XSession::requestClose() { XClicker().CloseTopLevel(); }

int XSession::countPixels(const Rect& area, unsigned long rgb) {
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
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(attributes.width),
          static_cast<std::int16_t>(attributes.height)};
}

Rect XSession::screen() {
  return {0, 0, static_cast<std::int16_t>(DisplayWidth(display, DefaultScreen(display))),
          static_cast<std::int16_t>(DisplayHeight(display, DefaultScreen(display)))};
}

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
  const std::string command = "xwd -root -silent | convert xwd:- '" + pngPath + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

RunResult runWindow(int seconds, const std::function<void(XSession&, WindowView&)>& script) {
  WindowView view;
  const guint probeSource = g_timeout_add(10, probe, &view);
  std::thread injector([&] {
    XSession x;
    const bool onScreen = waitFor(
        [&] {
          return view.shown && x.countPixels(view.left, lightGrey) > 0 && x.countPixels(view.right, lightGrey) > 0;
        },
        std::chrono::seconds(5));
    if (!onScreen) {
      ADD_FAILURE() << "the window never showed both pictures";
      return;
    }
    script(x, view);
  });
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  const bool passed = doPointerTest(seconds);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  view.shown = false;  // the probe runs no more once the run's loop has ended
  std::string log = testing::internal::GetCapturedStderr();
  injector.join();
  g_source_remove(probeSource);
  return {passed, elapsed.count(), log};
}
