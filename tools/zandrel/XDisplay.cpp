#include "XDisplay.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "Texts.h"

namespace {
// How long a server that took the connection may take to answer it.
constexpr std::chrono::seconds answerLimit(5);

// Opening a connection is the one sure way to learn that a server answers and lets us in; a
// busy server may turn one away for a moment.
bool Answers(const char* name) {
  for (int attempt = 1;; ++attempt) {
    if (Display* display = XOpenDisplay(name)) {
      XCloseDisplay(display);
      return true;
    }
    if (attempt == 5) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Whether the server answers; nullopt when it has not within the limit. A server that takes
// the connection and never answers holds XOpenDisplay for good, so the attempts run in a child
// process, killed at the limit: a thread left inside Xlib would still be using it while the
// program ends.
std::optional<bool> AnswersWithin(const char* name) {
  const pid_t child = fork();
  if (child < 0) return Answers(name);
  if (child == 0) _exit(Answers(name) ? 0 : 1);
  const auto deadline = std::chrono::steady_clock::now() + answerLimit;
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ended < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Not reaped yet, so the process ID is still the child's.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return std::nullopt;
}
}  // namespace

std::string DisplayProblem() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return Text("DISPLAY is not set: the test window needs an X display");
  const std::optional<bool> answers = AnswersWithin(name);
  if (!answers)
    return Subst(Text("display %s does not answer within 5 seconds: the test window cannot open there"), name);
  if (!*answers)
    return Subst(Text("the X display \"%s\" does not answer: the test window cannot open there "
                      "(is the X server running, and may this user open windows on it?)"),
                 name);
  return "";
}
