#include "mouse/PointerWindowProcess.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "framework/Debug.h"
#include "framework/Substitute.h"
#include "framework/Translator.h"
#include "pointerwindow/WindowReports.h"

extern char** environ;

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

// The real user's supplementary groups, for a host that acts for its user with root's
// effective ID; empty when the groups stay as they are.
std::vector<gid_t> realUsersGroups() {
  if (geteuid() != 0 || getuid() == 0) return {};
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {getgid()};
  int count = 64;
  std::vector<gid_t> groups(count);
  if (getgrouplist(found->pw_name, getgid(), groups.data(), &count) < 0) {
    groups.resize(count);
    if (getgrouplist(found->pw_name, getgid(), groups.data(), &count) < 0) return {getgid()};
  }
  groups.resize(count);
  return groups;
}

// Everything the child needs, made before the fork: between fork and exec only system calls.
struct ChildPlan {
  const char* path;
  char* const* argv;
  char* const* envp;
  int control;
  int reports;
  uid_t uid;
  gid_t gid;
  const std::vector<gid_t>* groups;
  int maxFd;
};

[[noreturn]] void childFailed(const char* step) {
  const int error = errno;
  char line[64];
  std::size_t length = 0;
  for (const char* part : {windowreport::startFailed, " ", step, " "})
    for (const char* c = part; *c; ++c) line[length++] = *c;
  char digits[12];
  int count = 0;
  for (unsigned value = static_cast<unsigned>(error); count == 0 || value > 0; value /= 10)
    digits[count++] = static_cast<char>('0' + value % 10);
  while (count > 0) line[length++] = digits[--count];
  line[length++] = '\n';
  syscall(SYS_write, STDOUT_FILENO, line, length);
  syscall(SYS_exit_group, 127);
  __builtin_unreachable();
}

// In the child of a host that may run other threads: raw system calls only.
[[noreturn]] void becomeHelper(const ChildPlan& plan) {
  // Its own process group: a terminal's Ctrl-C is the host's to turn into a cancel.
  syscall(SYS_setpgid, 0, 0);
  const std::uint64_t noSignals = 0;
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &noSignals, nullptr, sizeof noSignals);
  if (syscall(SYS_dup2, plan.control, STDIN_FILENO) < 0 || syscall(SYS_dup2, plan.reports, STDOUT_FILENO) < 0)
    syscall(SYS_exit_group, 127);
  if (!plan.groups->empty() && syscall(SYS_setgroups, plan.groups->size(), plan.groups->data()) != 0)
    childFailed("setgroups");
  if (syscall(SYS_setresgid, plan.gid, plan.gid, plan.gid) != 0) childFailed("setgid");
  if (syscall(SYS_setresuid, plan.uid, plan.uid, plan.uid) != 0) childFailed("setuid");
  if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
    for (int fd = 3; fd < plan.maxFd; ++fd) syscall(SYS_close, fd);
  syscall(SYS_execve, plan.path, plan.argv, plan.envp);
  childFailed("exec");
}

// A close-on-exec pipe whose ends are not among the standard descriptors, so the child's
// dup2 onto them can clobber nothing.
bool makePipe(int ends[2]) {
  int raw[2];
  if (pipe2(raw, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    ends[i] = raw[i] > STDERR_FILENO ? raw[i] : fcntl(raw[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (ends[i] != raw[i]) close(raw[i]);
  }
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  for (int i = 0; i < 2; ++i)
    if (ends[i] >= 0) close(ends[i]);
  return false;
}

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

PointerWindowProcess::Slot::Slot() : taken(!windowOpen.exchange(true)) {}

PointerWindowProcess::Slot::~Slot() {
  if (taken) windowOpen.store(false);
}

PointerWindowProcess::PointerWindowProcess(std::function<bool()> cancelRequested, std::function<void(Step)> progress)
    : cancelRequested(std::move(cancelRequested)), progress(std::move(progress)) {}

PointerWindowProcess::~PointerWindowProcess() {
  CloseControl();
  if (child > 0) {
    kill(child, SIGKILL);
    Finish();
  }
  closeFd(reports);
}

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

PointerWindowProcess::Outcome PointerWindowProcess::Run(int seconds, const Slot& slot) {
  mouseTestTimeoutSeconds = seconds;
  leftPressed = 0;
  rightPressed = 0;
  if (!slot.Taken()) {
    Fail(Translate("another pointer test window is open"));
    return Outcome::failed;
  }
  std::string helper;
  std::string looked;
  for (const std::string& directory : HelperDirectories()) {
    const std::string candidate = directory + "/" + HelperName();
    if (access(candidate.c_str(), X_OK) == 0) {
      helper = candidate;
      break;
    }
    looked += (looked.empty() ? "" : ", ") + directory;
  }
  if (helper.empty()) {
    Fail(Substitute(Translate("window helper not found (looked in %s)"), {looked}));
    return Outcome::failed;
  }
  helperPath = helper;
  if (!Start(helper, seconds)) return Outcome::failed;
  ReadReports(seconds);
  Finish();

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
  if (result == windowreport::timeElapsed)
    Fail(Substitute(Translate("time limit of %s seconds reached: %s"), {std::to_string(seconds), missing}));
  else if (result == windowreport::closed || result == windowreport::canceled)
    Fail(Substitute(Translate("window closed: %s"), {missing}));
  else if (result == windowreport::noDisplay)
    Fail(displayName().empty() ? Translate("cannot open display: DISPLAY is not set")
                               : Substitute(Translate("cannot open display %s"), {displayName()}));
  else if (result == windowreport::displayLost)
    Fail(Substitute(Translate("lost the connection to display %s"), {displayName()}));
  else if (WIFSIGNALED(status))
    Fail(Substitute(Translate("window helper ended by signal %s"), {std::to_string(WTERMSIG(status))}));
  else
    Fail(Substitute(Translate("window helper ended with exit status %s"), {std::to_string(WEXITSTATUS(status))}));
  return Outcome::failed;
}

bool PointerWindowProcess::Start(const std::string& helper, int seconds) {
  const std::string limit = std::to_string(seconds);
  const std::string leftText = Translate("Click Left Button");
  const std::string rightText = Translate("Click Right Button");
  char* const argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(limit.c_str()),
                        const_cast<char*>(leftText.c_str()), const_cast<char*>(rightText.c_str()), nullptr};
  const std::vector<gid_t> groups = realUsersGroups();
  rlimit files{};
  const int maxFd =
      getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < INT_MAX ? static_cast<int>(files.rlim_cur) : 65536;
  int controlPipe[2], reportPipe[2];
  if (!makePipe(controlPipe)) {
    Fail(Substitute(Translate("window helper %s could not be started (%s)"), {helper, std::strerror(errno)}));
    return false;
  }
  if (!makePipe(reportPipe)) {
    const int error = errno;
    close(controlPipe[0]);
    close(controlPipe[1]);
    Fail(Substitute(Translate("window helper %s could not be started (%s)"), {helper, std::strerror(error)}));
    return false;
  }
  const ChildPlan plan{helper.c_str(), argv,     environ, controlPipe[0], reportPipe[1],
                       getuid(),       getgid(), &groups, maxFd};
  child = fork();
  if (child == 0) becomeHelper(plan);
  const int forkError = errno;
  close(controlPipe[0]);
  close(reportPipe[1]);
  control = controlPipe[1];
  reports = reportPipe[0];
  if (child < 0) {
    Fail(Substitute(Translate("window helper %s could not be started (%s)"), {helper, std::strerror(forkError)}));
    return false;
  }
  return true;
}

void PointerWindowProcess::ReadReports(int seconds) {
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(seconds) + hangMargin;
  Clock::time_point cancelLimit{};
  char buffer[512];
  for (;;) {
    if (!canceled && cancelRequested && cancelRequested()) {
      canceled = true;
      CloseControl();
      cancelLimit = Clock::now() + cancelGrace;
    }
    const Clock::time_point now = Clock::now();
    if (canceled ? now > cancelLimit : now > limit) {
      kill(child, SIGKILL);
      if (!canceled)
        Fail(Substitute(
            Translate("window helper did not end within %s seconds"),
            {std::to_string(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::seconds(seconds) + hangMargin)
                                .count())}));
      return;
    }
    pollfd ready{reports, POLLIN, 0};
    if (poll(&ready, 1, pollMilliseconds) <= 0) continue;
    const ssize_t got = read(reports, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return;
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      Handle(line);
    }
  }
}

void PointerWindowProcess::Handle(const std::string& line) {
  using namespace windowreport;
  if (line == windowreport::mapped) {
    this->mapped = true;
    if (progress) progress(Step::mapped);
  } else if (line == pushedLeft) {
    leftPushed = true;
    dbgprintf("The left mouse button was pushed!\n");
  } else if (line == pushedRight) {
    rightPushed = true;
    dbgprintf("The right mouse button was pushed!\n");
  } else if (line == releasedLeft || line == releasedRight) {
    const bool left = line == releasedLeft;
    int& flag = left ? leftPressed : rightPressed;
    const bool first = flag == 0;
    flag = 1;
    dbgprintf(left ? "The left mouse button was released!\n" : "The right mouse button was released!\n");
    dbgprintf("rightClicked = %d  leftClicked = %d \n", rightPressed, leftPressed);
    if (progress && first) progress(left ? Step::leftReleased : Step::rightReleased);
  } else if (line.rfind("result ", 0) == 0 && result.empty()) {
    result = line;
    if (line == timeElapsed) dbgprintf("\ntime elapsed: %d seconds, calling gtk_main_quit", mouseTestTimeoutSeconds);
    if (line == noDisplay) dbgprintf("couldn't start\n");
  } else if (line.rfind(startFailed, 0) == 0) {
    char step[16] = "";
    int error = 0;
    std::sscanf(line.c_str() + std::strlen(startFailed), " %15s %d", step, &error);
    const std::string what = step;
    if (what == "setgroups") dbgprintf("setgroups() returned -1, errno:%d\n", error);
    if (what == "setgid") dbgprintf("setgid() returned -1, errno:%d\n", error);
    if (what == "setuid") dbgprintf("setuid() returned -1, errno:%d\n", error);
    if (what == "exec") {
      dbgprintf("execve() returned -1, errno:%d\n", error);
      Fail(Substitute(Translate("window helper %s could not be started (%s)"), {helperPath, std::strerror(error)}));
    } else {
      Fail(Substitute(Translate("could not switch to the real user and group (%s)"), {std::strerror(error)}));
    }
  }
}

void PointerWindowProcess::Finish() {
  if (child <= 0) return;
  // The helper's output has ended, so it is on its way out (or was killed).
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  child = -1;
  CloseControl();
  closeFd(reports);
}

void PointerWindowProcess::Fail(const std::string& why) {
  if (!reason.empty()) return;  // the first cause counts
  reason = why;
  dbgprintf("%s\n", reason.c_str());
}

void PointerWindowProcess::CloseControl() { closeFd(control); }
