// The pointer test window in its own process, seen from hosts of every kind: the small front
// end in e2e/host runs one pointer test (or three, reloading the library between them) while
// this test clicks through the window, kills the X server or kills the host.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/ScriptedHelper.h"
#include "support/ScopedEnvironment.h"
#include "support/ScratchDirectory.h"
#include "xsupport/XClicker.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using helperfixture::ReachableLibrary;

// A child process whose standard output is collected; killed if still running at the end.
// Its standard error goes to the file `errors` when one is named.
class Child {
 public:
  explicit Child(const std::vector<std::string>& arguments, const std::string& errors = "") {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      if (!errors.empty()) {
        const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file < 0 || dup2(file, STDERR_FILENO) < 0) _exit(126);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    output = out[0];
  }
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      Wait(0s);
    }
    if (output >= 0) close(output);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid; }
  // Collects the output until the child ends; its exit status, -1 when it had to be killed
  // or was killed.
  int Wait(std::chrono::milliseconds limit) {
    const Clock::time_point end = Clock::now() + limit;
    char buffer[4096];
    while (output >= 0) {
      pollfd ready{output, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) break;
      const ssize_t got = read(output, buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    if (pid <= 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        status = -1;
        break;
      }
      std::this_thread::sleep_for(5ms);
    }
    pid = -1;
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Output() const { return text; }

 private:
  pid_t pid = -1;
  int output = -1;
  std::string text;
};

// The window helper the process started, 0 when there is none.
pid_t HelperOf(pid_t parent) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::FILE* stat = std::fopen((entry.path() / "stat").c_str(), "r");
    if (stat == nullptr) continue;
    int pid = 0, ppid = 0;
    char comm[64] = "", state = 0;
    const bool read = std::fscanf(stat, "%d %63s %c %d", &pid, comm, &state, &ppid) == 4;
    std::fclose(stat);
    if (read && ppid == parent && std::string(comm) == "(zandrel-pointer)") return pid;
  }
  return 0;
}

// Running, that is: a zombie whose new parent has not reaped it yet has ended.
bool Alive(pid_t pid) {
  std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (stat == nullptr) return false;
  int ignored = 0;
  char comm[64] = "", state = 0;
  const bool read = std::fscanf(stat, "%d %63s %c", &ignored, comm, &state) == 3;
  std::fclose(stat);
  return read && state != 'Z';
}

bool ClickThrough(XClicker& clicker) {
  ScreenPoint left, right;
  if (!clicker.WaitForPictures(10s, left, right)) return false;
  clicker.Click(left, 1);
  clicker.Click(right, 3);
  // A host that runs again may have the next window up before this one is seen to go.
  return clicker.WaitForGone(5s);
}

class WindowProcess : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  }
};

TEST(WindowProcessLibrary, NeedsNoGtkNorX) {
  const std::string command = std::string("readelf -d '") + ZANDREL_LIBRARY_PATH + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string needed;
  char line[1024];
  while (fgets(line, sizeof line, pipe) != nullptr)
    if (Contains(line, "(NEEDED)")) needed += line;
  ASSERT_EQ(pclose(pipe), 0);
  ASSERT_TRUE(Contains(needed, "libc.so")) << needed;
  for (const char* library : {"gtk", "gdk", "glib", "gobject", "X11", "pango", "cairo"})
    EXPECT_FALSE(Contains(needed, library)) << needed;
}

struct HostCase {
  const char* name;
  const char* program;
  std::vector<std::string> options;
  int runs;
  std::vector<std::string> expected;  // lines of the host's output
};

// Each host passes by real clicks, keeps its own IDs and GTK, and maps none of the library's.
TEST_F(WindowProcess, EveryKindOfHostPassesByRealClicks) {
  const HostCase cases[] = {
      {"plain host", ZANDREL_POINTER_HOST, {}, 1, {"ids 0 0 0 0 0 0\n", "gtk 0\n"}},
      {"three loads of the library", ZANDREL_POINTER_HOST, {"reload"}, 3, {"gtk 0\n"}},
      // The real user cannot read the display's cookies from the test command's directory.
      {"real user not root", ZANDREL_POINTER_HOST, {"user"}, 1, {"ids 65534 0 0 65534 0 0\n", "gtk 0\n"}},
      {"GTK 3 started before the library", ZANDREL_POINTER_HOST_GTK3, {"gtk3-before"}, 1, {"own window shown\n"}},
      {"GTK 3 started after the library", ZANDREL_POINTER_HOST_GTK3, {"gtk3-after"}, 1, {"own window shown\n"}},
      {"GTK 3 host loading the library with RTLD_DEEPBIND", ZANDREL_POINTER_HOST_GTK3, {"gtk3-before", "deepbind"}, 1,
       {"own window shown\n"}},
  };
  ScratchDirectory scratch;
  const std::string library = ReachableLibrary(scratch);
  std::unique_ptr<ScopedEnvironment> cookies;
  if (const char* xauthority = std::getenv("XAUTHORITY")) {
    const std::string copy = scratch.File("cookies");
    std::filesystem::copy_file(xauthority, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
    cookies = std::make_unique<ScopedEnvironment>("XAUTHORITY", copy.c_str());
  }
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments = {c.program, library};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    Child host(arguments);
    XClicker clicker;
    for (int run = 0; run < c.runs; ++run) EXPECT_TRUE(ClickThrough(clicker)) << "run " << run + 1;
    EXPECT_EQ(host.Wait(20s), 0) << host.Output();
    std::string passes;
    for (int run = 0; run < c.runs; ++run) passes += "run passed \n";
    EXPECT_EQ(host.Output().rfind(passes, 0), 0u) << host.Output();
    for (const std::string& line : c.expected) EXPECT_TRUE(Contains(host.Output(), line)) << host.Output();
  }
}

// A helper that is missing, is no program, cannot become the real user or ends before it is
// ready fails the run at once, before its prompt, without retries, as a run not set up.
TEST_F(WindowProcess, AMissingOrBrokenHelperFailsAtOnceSayingWhy) {
  struct Case {
    const char* name;
    bool builtHelper;    // the built helper beside the library's copy
    const char* helper;  // else the content of a file of the helper's name there, or null
    std::vector<std::string> options;
    const char* reason;  // %s: that directory
  } cases[] = {
      {"missing", false, nullptr, {}, "window helper not found (looked in %s, "},
      {"not a program",
       false,
       "not a program\n",
       {},
       "window helper %s/zandrel-pointer-window could not be started (Exec format error)"},
      {"no switch to the real user",
       true,
       nullptr,
       {"user", "no-setgid"},
       "could not switch to the real user and group (Operation not permitted)"},
      {"ends before it is ready",
       false,
       "#!/bin/sh\necho started >> \"$(dirname \"$0\")/starts\"\necho 'cannot load its libraries' >&2\nexit 127\n",
       {},
       "window helper ended with exit status 127"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    const std::string library = ReachableLibrary(scratch, c.builtHelper);
    if (c.helper) {
      std::FILE* file = std::fopen(scratch.File("zandrel-pointer-window").c_str(), "w");
      std::fputs(c.helper, file);
      std::fclose(file);
      std::filesystem::permissions(scratch.File("zandrel-pointer-window"), std::filesystem::perms::owner_all);
    }
    std::string reason = c.reason;
    if (reason.find("%s") != std::string::npos) reason.replace(reason.find("%s"), 2, scratch.Path());
    std::vector<std::string> arguments = {ZANDREL_POINTER_HOST, library, "retries"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Clock::time_point start = Clock::now();
    Child host(arguments);
    EXPECT_EQ(host.Wait(20s), 0) << host.Output();
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_TRUE(Contains(host.Output(), "run failed PS/2 Mouse, " + reason)) << host.Output();
    EXPECT_TRUE(Contains(host.Output(), "\nkey Mouse test not set up\n")) << host.Output();
    EXPECT_TRUE(Contains(host.Output(), "\nprompts 0\n")) << host.Output();
    std::ifstream starts(scratch.File("starts"));
    int count = 0;
    for (std::string line; std::getline(starts, line);) ++count;
    EXPECT_LE(count, 1) << "the helper was started again";
  }
}

// Xlib ends a program whose display goes away; the host only hears why its run failed.
TEST_F(WindowProcess, TheXServerGoingAwayFailsTheRunAndTheHostLivesOn) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  Child server(
      {"/usr/bin/Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "800x600x24", "-nolisten", "tcp"});
  close(ready[1]);
  // Xvfb writes the number and its newline apart: a busy machine can hand out the digits alone.
  std::string number;
  for (char c; number.find('\n') == std::string::npos && read(ready[0], &c, 1) == 1;) number += c;
  close(ready[0]);
  ASSERT_TRUE(number.size() > 1 && number.back() == '\n') << "Xvfb did not start";
  number.pop_back();
  const std::string display = ":" + number;
  const ScopedEnvironment onIt("DISPLAY", display.c_str());
  const ScopedEnvironment noCookies("XAUTHORITY", nullptr);
  Child host({ZANDREL_POINTER_HOST, ZANDREL_LIBRARY_PATH});
  {
    XClicker clicker;
    ScreenPoint left, right;
    ASSERT_TRUE(clicker.WaitForPictures(10s, left, right));
  }
  kill(server.Pid(), SIGKILL);
  EXPECT_EQ(host.Wait(10s), 0) << host.Output();
  EXPECT_TRUE(Contains(host.Output(), "run failed PS/2 Mouse, lost the connection to display " + display + ", "))
      << host.Output();
}

// The helper reads its input to the end: a host that dies takes its window along.
TEST_F(WindowProcess, AHostThatDiesTakesTheWindowAlong) {
  Child host({ZANDREL_POINTER_HOST, ZANDREL_LIBRARY_PATH});
  XClicker clicker;
  ScreenPoint left, right;
  ASSERT_TRUE(clicker.WaitForPictures(10s, left, right));
  const pid_t helper = HelperOf(host.Pid());
  ASSERT_NE(helper, 0);
  kill(host.Pid(), SIGKILL);
  EXPECT_TRUE(clicker.WaitForNoWindow(2s));
  // Its new parent reaps it.
  const Clock::time_point end = Clock::now() + 2s;
  while (Alive(helper) && Clock::now() < end) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(Alive(helper));
}

// The pointer host run against a helper script: its output and standard error, and how long it took.
struct HostRun {
  int status;
  std::string output;
  std::string errors;
  double seconds;
};

HostRun RunHost(const ScriptedHelper& helper, const std::vector<std::string>& options = {}) {
  std::vector<std::string> arguments = {ZANDREL_POINTER_HOST, helper.Library()};
  arguments.insert(arguments.end(), options.begin(), options.end());
  const Clock::time_point start = Clock::now();
  Child host(arguments, helper.File("host-errors"));
  HostRun run{host.Wait(20s), host.Output(), "", 0};
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::ifstream errors(helper.File("host-errors"));
  std::stringstream text;
  text << errors.rdbuf();
  run.errors = text.str();
  return run;
}

// What a helper says and reads before the library opens its window.
constexpr char untilOpen[] = "echo ready\nread request\n";

constexpr char fullReport[] =
    "printf 'mapped\\npushed left\\nreleased left\\npushed right\\nreleased right\\nresult passed\\n'\n";

// The run ends when the helper has, whatever becomes of its output; a cancel ends a helper
// that stopped reporting but lives on.
TEST(MisbehavingHelper, TheRunEndsWithTheHelperNotWithItsOutput) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> options;
    const char* result;
  } cases[] = {
      {"it closes its output and lives on, and the run is canceled", "exec >&-\nexec sleep 60\n", {"cancel"},
       "run canceled \n"},
      {"a child of it keeps the output open after the full report",
       std::string("sleep 60 2>/dev/null &\necho $! > \"$DIR/lingering\"\n") + fullReport, {}, "run passed \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScriptedHelper helper(untilOpen + c.script);
    const HostRun run = RunHost(helper, c.options);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.rfind(c.result, 0), 0u) << run.output;
    EXPECT_LT(run.seconds, 5);
    std::ifstream lingering(helper.File("lingering"));
    if (pid_t pid = 0; lingering >> pid) kill(pid, SIGKILL);
  }
}

// Reports come in lines of a few hundred bytes at most: endless bytes without a newline are a
// broken helper, ended at once.
TEST(MisbehavingHelper, AReportLineWithoutEndBreaksTheProtocol) {
  const ScriptedHelper helper(untilOpen + std::string("echo mapped\nexec tr '\\0' x < /dev/zero\n"));
  const HostRun run = RunHost(helper);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.rfind("run failed PS/2 Mouse, the window helper broke its protocol: " + std::string(80, 'x') +
                                 "...",
                             0),
            0u)
      << run.output;
  EXPECT_LT(run.seconds, 5);
}

// A host that lets the kernel reap its children leaves the library no exit status to tell.
TEST(MisbehavingHelper, AHelperTheHostReapedEndsWithItsStatusUnknown) {
  const ScriptedHelper helper(untilOpen + std::string("echo mapped\nkill -9 $$\n"));
  const HostRun run = RunHost(helper, {"ignore-sigchld"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output.rfind("run failed PS/2 Mouse, window helper ended; its exit status is unknown, ", 0), 0u)
      << run.output;
}

// The helper never writes where the host does: its standard error reaches the host's only as
// the component's debug lines.
TEST(MisbehavingHelper, TheHelperHasAStandardErrorOfItsOwn) {
  const ScriptedHelper helper(untilOpen +
                              std::string("echo 'a line of the helper' >&2\necho mapped\necho 'result closed'\n"));
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug output on" : "debug output off");
    const HostRun run = RunHost(helper, debug ? std::vector<std::string>{"debug"} : std::vector<std::string>{});
    EXPECT_EQ(run.output.rfind("run failed PS/2 Mouse, window closed: left button never pressed, right button never "
                               "pressed, ",
                               0),
              0u)
        << run.output;
    EXPECT_EQ(Contains(run.errors, "a line of the helper\n"), debug) << run.errors;
  }
}

// A report that does not fit the protocol where it comes ends the helper and fails the run
// naming it, control characters shown as escapes; before the helper is ready, the run is not set up.
TEST(MisbehavingHelper, AReportOutOfProtocolFailsTheRunNamingIt) {
  struct Case {
    const char* script;
    const char* line;
    bool opened = true;  // the script runs once the window was asked for
  } cases[] = {
      {"echo mapped\n", "mapped", false},
      {"echo mapped\necho 'startFailed exec 2'\n", "startFailed exec 2"},
      {"echo mapped\necho 'clicked left'\n", "clicked left"},
      {"echo 'pushed left'\n", "pushed left"},
      {"echo mapped\necho mapped\n", "mapped"},
      {"echo mapped\necho 'result passed'\n", "result passed"},
      {"echo mapped\necho 'result perhaps'\n", "result perhaps"},
      {"echo mapped\necho 'result closed'\necho 'released left'\n", "released left"},
      {"echo mapped\necho\n", ""},
      {"printf 'mapped\\n\\033[2Jresult\\n'\n", "\\x1b[2Jresult"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const ScriptedHelper helper((c.opened ? untilOpen : "") + std::string(c.script) + "exec sleep 60\n");
    const HostRun run = RunHost(helper);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(
        run.output.rfind("run failed PS/2 Mouse, the window helper broke its protocol: " + std::string(c.line) + ", ", 0),
        0u)
        << run.output;
    EXPECT_TRUE(Contains(run.output, c.opened ? "\nkey mouse button press not detected\n" : "\nkey Mouse test not set up\n"))
        << run.output;
    EXPECT_LT(run.seconds, 5);
  }
}

}  // namespace
