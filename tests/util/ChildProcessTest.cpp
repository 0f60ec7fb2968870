#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "util/ChildProcess.h"

namespace {

// All the child wrote to its output until it closed it.
std::string OutputOf(ChildProcess& child) {
  std::string text;
  char buffer[256];
  for (;;) {
    pollfd ready{child.Output(), POLLIN, 0};
    if (poll(&ready, 1, 5000) <= 0) break;
    const ssize_t got = read(child.Output(), buffer, sizeof buffer);
    if (got < 0 && errno == EAGAIN) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

// The child gets the three pipes and nothing else of ours, close-on-exec or not.
TEST(ChildProcess, HasItsThreePipesAndNoOtherDescriptorOfOurs) {
  const int leaked = open("/dev/null", O_RDONLY);  // inheritable
  ASSERT_GT(leaked, 2);
  ChildProcess child;
  ASSERT_TRUE(child.Start({"/bin/sh", "-c",
                           "read line; echo \"got $line\"; echo complaint >&2; "
                           "if [ -e /proc/self/fd/" + std::to_string(leaked) + " ]; then echo open; else echo closed; fi"}));
  close(leaked);
  EXPECT_TRUE(child.Write("hello\n"));
  child.CloseInput();
  EXPECT_EQ(OutputOf(child), "got hello\nclosed\n");
  char buffer[64] = "";
  pollfd ready{child.Errors(), POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 5000), 1);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(read(child.Errors(), buffer, sizeof buffer))), "complaint\n");
  child.Wait();
  EXPECT_EQ(child.HowItEnded(), ChildProcess::End::exited);
  EXPECT_EQ(child.Code(), 0);
}

TEST(ChildProcess, AFailedExecIsKnownWhenStartReturns) {
  ChildProcess child;
  EXPECT_FALSE(child.Start({"/nonexistent/program"}));
  EXPECT_EQ(child.FailedStep(), ChildProcess::Step::exec);
  EXPECT_EQ(child.FailedError(), ENOENT);
  EXPECT_EQ(child.Output(), -1);
}

// How it ended is what the kernel said, or unknown when the kernel reaped it for a process
// that ignores SIGCHLD; never made up.
TEST(ChildProcess, TellsHowItEndedOrThatItCannotKnow) {
  struct Case {
    const char* script;
    bool ignoreChildren;
    ChildProcess::End end;
    int code;
  } cases[] = {
      {"exit 3", false, ChildProcess::End::exited, 3},
      {"kill -9 $$", false, ChildProcess::End::signaled, SIGKILL},
      {"kill -9 $$", true, ChildProcess::End::unknown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script + std::string(c.ignoreChildren ? ", SIGCHLD ignored" : ""));
    struct sigaction before {};
    struct sigaction ignore {};
    ignore.sa_handler = c.ignoreChildren ? SIG_IGN : SIG_DFL;
    sigaction(SIGCHLD, &ignore, &before);
    ChildProcess child;
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", c.script}));
    child.Wait();
    sigaction(SIGCHLD, &before, nullptr);
    EXPECT_EQ(child.HowItEnded(), c.end);
    EXPECT_EQ(child.Code(), c.code);
    child.Kill();  // ended: nothing to signal
  }
}

// With SIGPIPE at its default, a write to a child that has gone would end this process.
TEST(ChildProcess, WritingToAChildThatHasGoneRaisesNoSignal) {
  ChildProcess child;
  ASSERT_TRUE(child.Start({"/bin/true"}));
  child.Wait();
  EXPECT_FALSE(child.Write("anyone there?\n"));
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

}  // namespace
