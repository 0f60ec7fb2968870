#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/Debug.h"
#include "mouse/PointerTestWindow.h"

// GTK cannot be un-initialised, so each case runs in a fresh process of this binary.
namespace {

// The bodies of the child processes; each ends the process with its findings on standard error,
// without exit handlers (a leak checker cannot run under switched IDs).
void runWithoutDisplay() {
  unsetenv("DISPLAY");
  EnableDebugOutput(true);
  const auto start = std::chrono::steady_clock::now();
  const bool passed = doModalPointerTest(5);
  const bool quick = std::chrono::steady_clock::now() - start < std::chrono::seconds(1);
  std::fprintf(stderr, "passed=%d window=%d quick=%d\n", passed, topLevelWindow != nullptr, quick);
  std::_Exit(0);
}

void runInLocale(const char* locale) {
  unsetenv("DISPLAY");
  setenv("LC_ALL", locale, 1);
  doPointerTest(1);
  std::fprintf(stderr, "locale=%s\n", std::setlocale(LC_ALL, nullptr));
  std::_Exit(0);
}

struct IdentityCase {
  const char* name;
  uid_t uids[3];  // real, effective, saved before the run
  gid_t gids[3];
  const char* after;  // the IDs in force after the run
};

void runAs(const IdentityCase& c) {
  if (setresgid(c.gids[0], c.gids[1], c.gids[2]) != 0 || setresuid(c.uids[0], c.uids[1], c.uids[2]) != 0) std::_Exit(2);
  unsetenv("DISPLAY");
  const bool passed = doModalPointerTest(1);
  uid_t r, e, s;
  gid_t gr, ge, gs;
  getresuid(&r, &e, &s);
  getresgid(&gr, &ge, &gs);
  std::fprintf(stderr, "passed=%d uid %u %u %u gid %u %u %u\n", passed, r, e, s, gr, ge, gs);
  std::_Exit(0);
}

class PointerTestWindowStartup : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PointerTestWindowStartup, NoDisplayFailsAtOnceWithoutAWindow) {
  EXPECT_EXIT(runWithoutDisplay(), testing::ExitedWithCode(0), "^couldn't start\npassed=0 window=0 quick=1\n$");
}

TEST_F(PointerTestWindowStartup, GtkLeavesTheHostsLocaleAlone) {
  const std::string hostLocale = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale here";
  std::setlocale(LC_ALL, hostLocale.c_str());
  EXPECT_EXIT(runInLocale("C.UTF-8"), testing::ExitedWithCode(0), "locale=C\n$");
}

// The run uses the real IDs; afterwards the process has what it had, never more. Keeping a saved
// ID that differs is not possible: GTK then ends the process instead of starting.
TEST_F(PointerTestWindowStartup, IdentitiesAfterTheRunAreNeverRaised) {
  if (geteuid() != 0) GTEST_SKIP() << "setting up the identities needs root";
  const IdentityCase cases[] = {
      {"plain root", {0, 0, 0}, {0, 0, 0}, "uid 0 0 0 gid 0 0 0"},
      {"user with root put aside", {65534, 65534, 0}, {65534, 65534, 0}, "uid 65534 65534 65534 gid 65534 65534 65534"},
      {"set-ID root program", {65534, 0, 0}, {65534, 0, 0}, "uid 65534 65534 65534 gid 65534 65534 65534"},
      {"root acting as a user", {0, 65534, 65534}, {0, 65534, 65534}, "uid 0 65534 65534 gid 0 65534 65534"},
  };
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(runAs(c), testing::ExitedWithCode(0), std::string("passed=0 ") + c.after + "\n$");
  }
}

}  // namespace
