#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "framework/Debug.h"
#include "mouse/PointerWindowProcess.h"
#include "support/ScopedEnvironment.h"
#include "window/WindowDriver.h"
#include "xsupport/XClicker.h"

namespace {

using namespace std::chrono_literals;

TEST(PointerTestWindowStartup, NoDisplayFailsAtOnceWithoutAWindowAndSaysWhy) {
  struct Case {
    const char* display;
    const char* reason;
  } cases[] = {
      {nullptr, "cannot open display: DISPLAY is not set"},
      {":4242", "cannot open display :4242"},  // no server answers there
  };
  EnableDebugOutput(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const ScopedEnvironment display("DISPLAY", c.display);
    PointerWindowProcess window(nullptr, nullptr);
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    const PointerWindowProcess::Outcome outcome = window.Run(5);
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome, PointerWindowProcess::Outcome::failed);
    EXPECT_LT(took, 2s);
    EXPECT_EQ(window.Reason(), c.reason);
    EXPECT_EQ(log.rfind("couldn't start\n", 0), 0u) << log;
    EXPECT_EQ(log.find("Returning value"), std::string::npos) << log;
  }
}

TEST(PointerTestWindowStartup, TheHostsLocaleStaysAsItWas) {
  const std::string hostLocale = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale here";
  const ScopedEnvironment display("DISPLAY", nullptr);
  PointerWindowProcess(nullptr, nullptr).Run(1);
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C.UTF-8");
  std::setlocale(LC_ALL, hostLocale.c_str());
}

// The Uid:, Gid: and Groups: lines of a process's status.
std::string Identities(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line, found;
  while (std::getline(status, line))
    if (line.rfind("Uid:", 0) == 0 || line.rfind("Gid:", 0) == 0 || line.rfind("Groups:", 0) == 0)
      found += line.substr(0, line.find_last_not_of(" \t") + 1) + "\n";
  return found;
}

struct IdentityCase {
  const char* name;
  uid_t uids[3];  // real, effective, saved of the host
  gid_t gids[3];
  const char* helper;  // the helper's status lines
};

// Runs in a process of its own: reads the helper's identities while its window is open,
// closes the window, then reports both.
void runAs(const IdentityCase& c, const std::string& cookies) {
  // The real user must be able to read the display's cookies.
  if (!cookies.empty()) setenv("XAUTHORITY", cookies.c_str(), 1);
  if (setresgid(c.gids[0], c.gids[1], c.gids[2]) != 0 || setresuid(c.uids[0], c.uids[1], c.uids[2]) != 0) std::_Exit(2);
  std::string helper;
  std::thread watcher([&] {
    XClicker clicker;
    ScreenPoint left, right;
    if (!clicker.WaitForPictures(5s, left, right)) return;
    helper = Identities(helperProcess());
    clicker.CloseTopLevel();
  });
  PointerWindowProcess window(nullptr, nullptr);
  window.Run(10);
  watcher.join();
  uid_t r, e, s;
  gid_t gr, ge, gs;
  getresuid(&r, &e, &s);
  getresgid(&gr, &ge, &gs);
  std::fprintf(stderr, "host uid %u %u %u gid %u %u %u\nhelper\n%s", r, e, s, gr, ge, gs, helper.c_str());
  std::_Exit(0);
}

// True when the user may run the program at `path`: every directory above it lets that user pass.
bool RunnableBy(uid_t uid, gid_t gid, const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) _exit(setgid(gid) == 0 && setuid(uid) == 0 && access(path.c_str(), X_OK) == 0 ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The helper runs with all three IDs the host's real ones; the host's IDs never change.
TEST(PointerTestWindowStartup, TheHelperRunsAsTheRealUserAndTheHostKeepsItsIDs) {
  if (geteuid() != 0) GTEST_SKIP() << "setting up the identities needs root";
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string cookies;
  if (const char* xauthority = std::getenv("XAUTHORITY")) {
    cookies = std::filesystem::temp_directory_path() / ("zandrel-cookies-" + std::to_string(getpid()));
    std::filesystem::copy_file(xauthority, cookies, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(cookies, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                              std::filesystem::perms::others_read);
  }
  const IdentityCase cases[] = {
      {"plain root", {0, 0, 0}, {0, 0, 0}, "Uid:\t0\t0\t0\t0\nGid:\t0\t0\t0\t0\n"},
      {"user with root put aside",
       {65534, 65534, 0},
       {65534, 65534, 0},
       "Uid:\t65534\t65534\t65534\t65534\nGid:\t65534\t65534\t65534\t65534\n"},
      {"set-ID root program",
       {65534, 0, 0},
       {65534, 0, 0},
       "Uid:\t65534\t65534\t65534\t65534\nGid:\t65534\t65534\t65534\t65534\nGroups:\t65534\n"},
      {"root acting as a user", {0, 65534, 65534}, {0, 65534, 65534}, "Uid:\t0\t0\t0\t0\nGid:\t0\t0\t0\t0\n"},
  };
  // The helper beside this program, as the run finds it. A checkout under a directory that only
  // root may enter keeps it from any other real user: those cases cannot run there.
  const std::string helper = std::filesystem::canonical("/proc/self/exe").parent_path() / "zandrel-pointer-window";
  std::string unreachable;
  for (const IdentityCase& c : cases) {
    if (c.uids[0] != 0 && !RunnableBy(c.uids[0], c.gids[0], helper)) {
      unreachable += std::string(unreachable.empty() ? "" : ", ") + c.name;
      continue;
    }
    SCOPED_TRACE(c.name);
    const std::string host = "host uid " + std::to_string(c.uids[0]) + " " + std::to_string(c.uids[1]) + " " +
                             std::to_string(c.uids[2]) + " gid " + std::to_string(c.gids[0]) + " " +
                             std::to_string(c.gids[1]) + " " + std::to_string(c.gids[2]) + "\n";
    EXPECT_EXIT(runAs(c, cookies), testing::ExitedWithCode(0), host + "helper\n" + c.helper);
  }
  if (!cookies.empty()) std::filesystem::remove(cookies);
  if (!unreachable.empty()) GTEST_SKIP() << "user 65534 cannot reach " << helper << ": not run: " << unreachable;
}

}  // namespace
