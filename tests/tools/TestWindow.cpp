/*
 * Drives the pointer test window through XClicker for the tests. Each helper that touches the
 * screen makes its own clicker, so it can run on a thread beside the test without sharing one.
 */
#include "TestWindow.h"

#include <cstdlib>

#include "xsupport/XClicker.h"

namespace {
const std::chrono::seconds windowTimeout(30);
}

bool HaveDisplay() {
  const char* display = std::getenv("DISPLAY");
  // An empty DISPLAY counts as none.
  return display && *display;
}

bool WaitForWindow() {
  ScreenPoint left, right;
  return XClicker().WaitForPictures(windowTimeout, left, right);
}

bool WaitForNoWindow() { return XClicker().WaitForNoWindow(windowTimeout); }

bool ClickBothPictures() {
  XClicker x;
  ScreenPoint left, right;
  if (!x.WaitForPictures(windowTimeout, left, right)) return false;
  x.Click(left, 1);
  x.Click(right, 3);
  return true;
}

bool CloseTheWindow() {
  XClicker x;
  ScreenPoint left, right;
  if (!x.WaitForPictures(windowTimeout, left, right)) return false;
  // Closing has a time limit of its own, so the whole call may take about twice windowTimeout.
  return x.CloseTopLevel() && x.WaitForClosed(windowTimeout);
}
