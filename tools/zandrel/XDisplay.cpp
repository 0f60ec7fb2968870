#include "XDisplay.h"

#include <X11/Xlib.h>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "Texts.h"

namespace {
// How long a server that took the connection may take to answer it.
constexpr std::chrono::seconds answerLimit(5);

// Opening a connection is the one sure way to learn that a server answers and lets us in; a
// busy server may turn one away for a moment.
bool Answers(const std::string& name) {
  for (int attempt = 1;; ++attempt) {
    if (Display* display = XOpenDisplay(name.c_str())) {
      XCloseDisplay(display);
      return true;
    }
    if (attempt == 5) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}
}  // namespace

std::string DisplayProblem() {
  const char* variable = std::getenv("DISPLAY");
  if (!variable || !*variable) return Text("DISPLAY is not set: the test window needs an X display");
  const std::string name = variable;
  // A server that accepts the connection and never answers would hold XOpenDisplay for good:
  // the attempt runs on a thread of its own, left behind when the limit has passed.
  std::promise<bool> answered;
  std::future<bool> result = answered.get_future();
  std::thread([name, answered = std::move(answered)]() mutable { answered.set_value(Answers(name)); }).detach();
  if (result.wait_for(answerLimit) != std::future_status::ready)
    return Subst(Text("display %s does not answer within 5 seconds: the test window cannot open there"), name);
  if (!result.get())
    return Subst(Text("the X display \"%s\" does not answer: the test window cannot open there "
                      "(is the X server running, and may this user open windows on it?)"),
                 name);
  return "";
}
