#include "mouse/PointerWindowProcess.h"

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "framework/Debug.h"
#include "framework/Substitute.h"
#include "framework/Translator.h"
#include "mouse/ClickWatch.h"
#include "pointerwindow/WindowReports.h"

_GtkWidget* topLevelWindow = nullptr;
_GtkWidget* leftMouseItemsBox = nullptr;
_GtkWidget* rightMouseItemsBox = nullptr;
_GtkWidget* leftImageBox = nullptr;
_GtkWidget* rightImageBox = nullptr;
int leftPressed = 0;
int rightPressed = 0;
int mouseTestTimeoutSeconds = 0;

namespace {

using namespace std::chrono_literals;

// How long past its own time limit a helper may take before it counts as hung, and how long
// a canceled one may take to close its window.
constexpr auto hangMargin = 10s;
constexpr auto cancelGrace = 2s;
constexpr int pollMilliseconds = 20;

// True while some Slot holds the window; Slot's constructor and destructor are what change it.
std::atomic<bool> windowOpen{false};

// The directory of this library (or of the program it is linked into), taken at load time:
// the host may change its working directory later.
std::string ownDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ownDirectory), &info) == 0 || info.dli_fname == nullptr) return "";
  std::error_code error;
  const std::filesystem::path path = std::filesystem::canonical(info.dli_fname, error);
  return error ? std::string() : path.parent_path().string();
}
const std::string libraryDirectory = ownDirectory();

std::string displayName() {
  const char* display = std::getenv("DISPLAY");
  return display ? display : "";
}

// A report line is a few words: a longer one is a broken helper, not a reason to keep reading.
constexpr std::size_t reportLineLimit = 256;
// The helper's standard error becomes debug lines of at most this length.
constexpr std::size_t errorLineLimit = 1024;
// What is read at a time, and what is still taken from a helper that has ended.
constexpr std::size_t readBudget = 4096;
constexpr std::size_t drainBudget = 65536;
// How much of a line out of protocol its reason shows.
constexpr std::size_t shownLineLength = 80;

// Reads what the descriptor holds now, at most `budget` bytes, and gives each line (without
// its newline) to `take`; a line longer than `limit` is given as it stands once it reaches it,
// with `whole` false. Every byte is looked at once. False at the end of the input.
template <class Take>
bool readLines(int fd, std::string& pending, std::size_t limit, std::size_t budget, Take&& take) {
  char buffer[readBudget];
  while (budget > 0) {
    const ssize_t got = read(fd, buffer, std::min(budget, sizeof buffer));
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    if (got == 0) return false;
    budget -= static_cast<std::size_t>(got);
    const char* at = buffer;
    const char* const end = buffer + got;
    while (at < end) {
      const std::size_t room = limit - pending.size();
      const std::size_t span = std::min(static_cast<std::size_t>(end - at), room);
      const char* newline = static_cast<const char*>(std::memchr(at, '\n', span));
      if (newline) {
        pending.append(at, newline);
        at = newline + 1;
        take(pending, true);
      } else {
        pending.append(at, span);
        at += span;
        if (pending.size() < limit) continue;
        take(pending, false);
      }
      pending.clear();
    }
  }
  return true;
}

// A line as a reason shows it: printable ASCII as it is, other bytes as \xNN, cut short.
std::string shownLine(const std::string& line) {
  std::string shown;
  for (std::size_t i = 0; i < line.size() && i < shownLineLength; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      shown += escape;
    }
  }
  if (line.size() > shownLineLength) shown += "...";
  return shown;
}

}  // namespace

// exchange returns the previous value in one atomic step, so of two threads trying together just
// one sees false and takes the window.
PointerWindowProcess::Slot::Slot() : taken(!windowOpen.exchange(true)) {}

PointerWindowProcess::Slot::~Slot() {
  // A slot that lost the race must not free the window of the one that holds it.
  if (taken) windowOpen.store(false);
}

PointerWindowProcess::PointerWindowProcess(std::function<bool()> cancelRequested, std::function<void(Step)> progress)
    : cancelRequested(std::move(cancelRequested)), progress(std::move(progress)) {}

// The helper, if still running, is killed and reaped by its ChildProcess.
PointerWindowProcess::~PointerWindowProcess() = default;

bool PointerWindowProcess::WindowOpen() { return windowOpen.load(); }

std::vector<std::string> PointerWindowProcess::HelperDirectories() {
  std::vector<std::string> directories;
  const auto add = [&](const std::filesystem::path& directory) {
    const std::string text = directory.lexically_normal().string();
    for (const std::string& known : directories)
      if (known == text) return;
    directories.push_back(text);
  };
  if (!libraryDirectory.empty()) add(libraryDirectory);
  add(ZANDREL_HELPER_DIR);
  return directories;
}

PointerWindowProcess::Outcome PointerWindowProcess::Run(int seconds) {
  const Slot slot;
  return Run(seconds, slot);
}

void PointerWindowProcess::Watch(ClickWatch* clickWatch, std::function<void(const std::string&)> rejectedClick) {
  watch = clickWatch;
  rejected = std::move(rejectedClick);
}

bool PointerWindowProcess::Prepare() {
  if (phase != Phase::loading || !reason.empty()) return phase != Phase::loading;
  std::string looked;
  for (const std::string& directory : HelperDirectories()) {
    const std::string candidate = directory + "/" + HelperName();
    if (access(candidate.c_str(), X_OK) == 0) {
      helperPath = candidate;
      break;
    }
    looked += (looked.empty() ? "" : ", ") + directory;
  }
  if (helperPath.empty()) {
    Fail(Substitute(Translate("window helper not found (looked in %s)"), {looked}));
    return false;
  }
  if (!Start(helperPath)) return false;
  ReadReports(Clock::now() + hangMargin,
              Substitute(Translate("window helper did not start within %s seconds"),
                         {std::to_string(std::chrono::duration_cast<std::chrono::seconds>(hangMargin).count())}),
              true);
  if (phase != Phase::loading) return true;
  if (!canceled) FailWithItsEnd();
  return false;
}

PointerWindowProcess::Outcome PointerWindowProcess::Run(int seconds, const Slot& slot) {
  mouseTestTimeoutSeconds = seconds;
  leftPressed = 0;
  rightPressed = 0;
  if (!slot.Taken()) {
    Fail(Translate("another pointer test window is open"));
    return Outcome::failed;
  }
  if (!Prepare()) return canceled ? Outcome::canceled : Outcome::failed;
  // What the device did while the prompt was up decides no click of the window.
  if (watch && watch->Watching()) watch->Drain();
  // A helper that has gone meanwhile does not read this; its end is the reason.
  helper.Write(std::string(windowcontrol::open) + " " + std::to_string(seconds) + "\n");
  const auto allowed = std::chrono::seconds(seconds) + hangMargin;
  ReadReports(Clock::now() + allowed,
              Substitute(Translate("window helper did not end within %s seconds"),
                         {std::to_string(std::chrono::duration_cast<std::chrono::seconds>(allowed).count())}),
              false);

  const bool windowRan =
      mapped || (!result.empty() && result != windowreport::noDisplay && result != windowreport::displayLost);
  if (windowRan) dbgprintf("Returning value from main, leftPressed=%d rightPressed=%d\n", leftPressed, rightPressed);
  if (canceled) return Outcome::canceled;
  if (result == windowreport::passed && leftPressed && rightPressed) return Outcome::passed;
  if (!reason.empty()) return Outcome::failed;

  std::string missing;
  const auto add = [&](bool released, const std::string& what) {
    if (!released) missing += (missing.empty() ? "" : ", ") + what;
  };
  add(leftPressed, leftPushed ? Translate("left button not released") : Translate("left button never pressed"));
  add(rightPressed, rightPushed ? Translate("right button not released") : Translate("right button never pressed"));
  if (watch && watch->Watching()) missing += watch->RejectedSummary();
  if (result == windowreport::timeElapsed)
    Fail(Substitute(Translate("time limit of %s seconds reached: %s"), {std::to_string(seconds), missing}));
  else if (result == windowreport::closed || result == windowreport::canceled)
    Fail(Substitute(Translate("window closed: %s"), {missing}));
  else if (result == windowreport::escaped)
    Fail(Substitute(Translate("ended with the Escape key: %s"), {missing}));
  else if (result == windowreport::noDisplay)
    Fail(displayName().empty() ? Translate("cannot open display: DISPLAY is not set")
                               : Substitute(Translate("cannot open display %s"), {displayName()}));
  else if (result == windowreport::displayLost)
    Fail(Substitute(Translate("lost the connection to display %s"), {displayName()}));
  else
    FailWithItsEnd();
  return Outcome::failed;
}

void PointerWindowProcess::FailWithItsEnd() {
  if (helper.HowItEnded() == ChildProcess::End::signaled)
    Fail(Substitute(Translate("window helper ended by signal %s"), {std::to_string(helper.Code())}));
  else if (helper.HowItEnded() == ChildProcess::End::exited)
    Fail(Substitute(Translate("window helper ended with exit status %s"), {std::to_string(helper.Code())}));
  else
    Fail(Translate("window helper ended; its exit status is unknown"));
}

bool PointerWindowProcess::Start(const std::string& path) {
  std::vector<std::string> arguments = {path, Translate("Click Left Button"), Translate("Click Right Button"),
                                        Translate("Press Escape to give up · %s s left")};
  if (watch && watch->Watching()) {
    arguments.push_back(windowcontrol::watched);
  } else if (watch) {
    for (std::size_t label : {1, 2}) arguments[label] += "\n" + watch->UnwatchedSentence();
  }
  if (helper.Start(arguments)) return true;
  const int error = helper.FailedError();
  switch (helper.FailedStep()) {
    case ChildProcess::Step::setgroups:
    case ChildProcess::Step::setgid:
    case ChildProcess::Step::setuid: {
      const auto step = helper.FailedStep();
      dbgprintf("%s() returned -1, errno:%d\n",
                step == ChildProcess::Step::setgroups ? "setgroups"
                : step == ChildProcess::Step::setgid  ? "setgid"
                                                      : "setuid",
                error);
      Fail(Substitute(Translate("could not switch to the real user and group (%s)"), {std::strerror(error)}));
      return false;
    }
    case ChildProcess::Step::exec:
      dbgprintf("execve() returned -1, errno:%d\n", error);
      break;
    default:
      break;
  }
  Fail(Substitute(Translate("window helper %s could not be started (%s)"), {path, std::strerror(error)}));
  return false;
}

void PointerWindowProcess::ReadReports(Clock::time_point limit, const std::string& late, bool untilReady) {
  Clock::time_point cancelLimit = Clock::now() + cancelGrace;
  for (;;) {
    if (!canceled && cancelRequested && cancelRequested()) {
      canceled = true;
      helper.CloseInput();
      cancelLimit = Clock::now() + cancelGrace;
    }
    if (helper.Ended()) {
      // What it wrote before it ended is in the pipes now: the result counts, whoever else
      // still holds them open.
      ReadOutput(drainBudget);
      return;
    }
    if (untilReady && phase != Phase::loading && !broken) return;
    const Clock::time_point now = Clock::now();
    // The nodes first, then the reports: a click's record is read before its report.
    if (watch && watch->Watching() && !unplugged && !watch->ReadNodes(now)) {
      unplugged = true;
      Fail(watch->UnpluggedReason());
      helper.CloseInput();
      cancelLimit = now + cancelGrace;
    }
    const bool tooLate = canceled || unplugged ? now > cancelLimit : now > limit;
    if (broken || tooLate) {
      helper.Kill();
      if (tooLate && !canceled) Fail(late);
      helper.Wait();
      return;
    }
    std::vector<pollfd> ready = {
        {helper.Output(), POLLIN, 0}, {helper.Errors(), POLLIN, 0}, {helper.EndDescriptor(), POLLIN, 0}};
    if (watch && watch->Watching() && !unplugged)
      for (int node : watch->Descriptors()) ready.push_back({node, POLLIN, 0});
    if (poll(ready.data(), ready.size(), pollMilliseconds) > 0) {
      if (watch && watch->Watching() && !unplugged && !watch->ReadNodes(Clock::now())) continue;
      ReadOutput(readBudget);
    }
  }
}

void PointerWindowProcess::ReadOutput(std::size_t budget) {
  if (helper.Output() >= 0 &&
      !readLines(helper.Output(), pendingReport, reportLineLimit, budget, [this](const std::string& line, bool whole) {
        if (broken) return;
        if (!whole || !Handle(line)) BrokeProtocol(line);
      }))
    helper.CloseOutput();
  if (helper.Errors() >= 0 &&
      !readLines(helper.Errors(), pendingError, errorLineLimit, budget,
                 [](const std::string& line, bool) { dbgprintf("%s\n", line.c_str()); }))
    helper.CloseErrors();
}

bool PointerWindowProcess::Handle(const std::string& line) {
  using namespace windowreport;
  if (phase == Phase::loading) {
    if (line != ready) return false;
    phase = Phase::starting;
    return true;
  }
  if (phase == Phase::ended) return false;
  if (line == windowreport::mapped) {
    if (phase != Phase::starting) return false;
    phase = Phase::open;
    this->mapped = true;
    if (progress) progress(Step::mapped);
    return true;
  }
  if (line == pushedLeft || line == pushedRight) {
    if (phase != Phase::open) return false;
    const bool left = line == pushedLeft;
    dbgprintf(left ? "The left mouse button was pushed!\n" : "The right mouse button was pushed!\n");
    if (!Judge(true, left)) return true;
    (left ? leftPushed : rightPushed) = true;
    return true;
  }
  if (line == releasedLeft || line == releasedRight) {
    if (phase != Phase::open) return false;
    const bool left = line == releasedLeft;
    // Watched, a side counts once its press and its release both did.
    if (!Judge(false, left) || (watch && watch->Watching() && !(left ? leftPushed : rightPushed))) {
      dbgprintf(left ? "The left mouse button was released!\n" : "The right mouse button was released!\n");
      return true;
    }
    int& flag = left ? leftPressed : rightPressed;
    const bool first = flag == 0;
    flag = 1;
    dbgprintf(left ? "The left mouse button was released!\n" : "The right mouse button was released!\n");
    dbgprintf("rightClicked = %d  leftClicked = %d \n", rightPressed, leftPressed);
    if (progress && first) progress(left ? Step::leftReleased : Step::rightReleased);
    return true;
  }
  // Exactly one result ends the reports: passed only with both buttons released, no display
  // only before a window.
  if (line == passed) {
    if (!leftPressed || !rightPressed) return false;
  } else if (line == noDisplay) {
    if (phase != Phase::starting) return false;
  } else if (line != timeElapsed && line != closed && line != windowreport::canceled && line != escaped &&
             line != displayLost) {
    return false;
  }
  phase = Phase::ended;
  result = line;
  if (line == timeElapsed) dbgprintf("\ntime elapsed: %d seconds, calling gtk_main_quit", mouseTestTimeoutSeconds);
  if (line == noDisplay) dbgprintf("couldn't start\n");
  return true;
}

bool PointerWindowProcess::Judge(bool press, bool left) {
  if (!watch || !watch->Watching()) return true;
  const ClickWatch::Verdict verdict = watch->Judge(press, Clock::now());
  const std::string what = std::string(press ? "pushed " : "released ") + (left ? "left" : "right");
  if (verdict.counts) {
    helper.Write(std::string(windowcontrol::accept) + " " + what + "\n");
    return true;
  }
  // One line each: the reason's own line ends would break the protocol.
  std::string shown = verdict.rejection;
  for (char& c : shown)
    if (c == '\n' || c == '\r') c = ' ';
  helper.Write(std::string(windowcontrol::reject) + " " + what + " " + shown + "\n");
  dbgprintf("%s\n", verdict.rejection.c_str());
  if (rejected) rejected(verdict.rejection);
  return false;
}

void PointerWindowProcess::BrokeProtocol(const std::string& line) {
  broken = true;
  Fail(Substitute(Translate("the window helper broke its protocol: %s"), {shownLine(line)}));
}

void PointerWindowProcess::Fail(const std::string& why) {
  if (!reason.empty()) return;  // the first cause counts
  reason = why;
  dbgprintf("%s\n", reason.c_str());
}
