#include "XDisplay.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <thread>

#include "Texts.h"

std::string DisplayProblem() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return Text("DISPLAY is not set: the test window needs an X display");
  // Opening a connection is the one sure way to learn that a server answers and lets us in; a
  // busy server may turn one away for a moment.
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(name), XCloseDisplay);
  for (int attempt = 1; !display && attempt < 5; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    display.reset(XOpenDisplay(name));
  }
  if (!display)
    return Subst(Text("the X display \"%s\" does not answer: the test window cannot open there "
                      "(is the X server running, and may this user open windows on it?)"),
                 name);
  return "";
}
