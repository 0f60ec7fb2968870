// Faults a front end's machine throws at the library, survived through the exported functions:
// saves that cannot be written, a front end whose callback fails during a run, and a storm of
// cancels from a second thread.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/FrontEnd.h"
#include "xsupport/XClicker.h"

namespace {

using namespace std::chrono_literals;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Attribute(const std::string& reply, const char* name) {
  return Root(reply).Attribute(name);
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fe.Loaded()) << fe.LoadError();
    fe.Uninitialize(nullptr);
    fe.ClearReceived();
    fe.AnswerPrompts([](const std::string&) { return std::string("<answer value=\"0\"/>"); });
    std::string pattern = std::string(::testing::TempDir()) + "zandrel-faults-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    state = directory + "/component.state";
  }
  void TearDown() override {
    fe.Uninitialize(nullptr);
    fe.AnswerPrompts([](const std::string&) { return std::string("<answer value=\"0\"/>"); });
    chmod(directory.c_str(), 0700);
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }

  void Start(const std::string& name, const std::string& file) {
    fe.Initialize("<init persistentFilename=\"" + file + "\" component=\"" + name + "\"/>");
    fe.RegisterCallback();
  }
  void SaveTo(const std::string& file) { fe.Uninitialize(("<uninit persistentFilename=\"" + file + "\"/>").c_str()); }
  // A run answered properly and passed in the window by real clicks.
  void ExpectNextRunPasses(XClicker& clicker) {
    std::future<std::string> next = std::async(std::launch::async, [this] {
      return fe.Execute("<runTest device=\"mouse0\" test=\"pointerTest\" retries=\"0\"/>");
    });
    ScreenPoint left, right;
    ASSERT_TRUE(clicker.WaitForPictures(10s, left, right));
    clicker.Click(left, 1);
    clicker.Click(right, 3);
    ASSERT_EQ(next.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(Attribute(next.get(), "currentState"), "passed");
    ASSERT_TRUE(clicker.WaitForNoWindow(5s));
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    return names;
  }

  FrontEnd& fe = FrontEnd::Get();
  std::string directory;
  std::string state;
};

// Runs `fault` and then a save in a child process; the child's exit status is 0 when the save
// returned without raising anything.
int SaveInChild(const std::function<void()>& fault, const std::function<void()>& save) {
  const pid_t pid = fork();
  if (pid == 0) {
    fault();
    try {
      save();
    } catch (...) {
      _exit(2);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Faults, SaveThatCannotBeWrittenKeepsTheOldFileAndTheNextStartWorks) {
  struct Case {
    const char* what;
    std::function<void(const std::string& directory)> fault;
  } cases[] = {
      {"read-only directory",
       [](const std::string& dir) {
         // A writable file would be saved in place; root writes anywhere, so the child gives
         // up root first.
         if (chmod((dir + "/component.state").c_str(), 0444) != 0 || chmod(dir.c_str(), 0555) != 0) _exit(100);
         if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(101);
       }},
      {"full file system",
       [](const std::string&) {
         // The file size limit stops the write part-way, as a full disk does.
         signal(SIGXFSZ, SIG_IGN);
         const rlimit limit{64, 64};
         if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(102);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start("old.so", state);
    fe.Execute("<id/>");
    SaveTo(state);
    const std::string old = ReadFile(state);
    ASSERT_GT(old.size(), 64u);

    Start("new.so", state);
    fe.Execute("<cancelTest device=\"mouse0\" test=\"pointerTest\"/>");
    EXPECT_EQ(SaveInChild([&] { c.fault(directory); }, [this] { SaveTo(state); }), 0);
    chmod(directory.c_str(), 0700);
    EXPECT_EQ(ReadFile(state), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"component.state"});  // no temporary left

    fe.Uninitialize(nullptr);
    Start("next.so", state);
    EXPECT_EQ(Attribute(fe.Execute("<cancelTest device=\"mouse0\" test=\"pointerTest\"/>"), "type"), "cancelTest");
    fe.Uninitialize(nullptr);
  }
}

// The callback fails while a run asks its start prompt: the run fails, the device is free again,
// and the next run, answered properly, passes in the window.
TEST_F(Faults, CallbackFailingInARunFailsItAndTheNextRunPasses) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> answer;
    const char* errorKey;
  } cases[] = {
      {"throws a standard exception", [](const std::string&) -> std::string { throw std::runtime_error("gone"); },
       "Quillon internal error"},
      {"throws something else", [](const std::string&) -> std::string { throw 7; }, "Quillon internal error"},
      {"answers text that is not XML", [](const std::string&) { return std::string("OK"); }, "Invalid XML"},
      {"answers a broken element", [](const std::string&) { return std::string("<answer value=\"0\""); },
       "Invalid XML"},
  };
  Start("libzandrel.so", "");
  fe.Execute("<id/>");
  XClicker clicker;
  ASSERT_TRUE(clicker.Connected());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fe.AnswerPrompts(c.answer);
    const std::string failed = fe.Execute("<runTest device=\"mouse0\" test=\"pointerTest\" retries=\"1\"/>");
    EXPECT_EQ(Attribute(failed, "currentState"), "failed") << failed;
    EXPECT_EQ(Root(failed).Child("error").Attribute("key"), c.errorKey) << failed;

    fe.AnswerPrompts([](const std::string&) { return std::string("<answer value=\"0\"/>"); });
    ExpectNextRunPasses(clicker);
  }
}

char* FailOnProgressEvents(const char* text) {
  if (std::strncmp(text, "<diagUpdate", 11) == 0) throw std::runtime_error("front end gone");
  return nullptr;
}

// A callback failing on the run's own progress events fails the run-test call itself, as any
// error of the front end's callback outside the test body does; the device is free again.
TEST_F(Faults, CallbackFailingOnRunEventsRaisesAndTheNextRunPasses) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  Start("libzandrel.so", "");
  fe.Execute("<id/>");
  XClicker clicker;
  ASSERT_TRUE(clicker.Connected());
  fe.setCallback(&FailOnProgressEvents);
  fe.freeLastSetCallbackResult();
  EXPECT_THROW(fe.executeXMLCommand("<runTest device=\"mouse0\" test=\"pointerTest\" retries=\"0\"/>"),
               std::runtime_error);
  fe.RegisterCallback();
  ExpectNextRunPasses(clicker);
}

// What went wrong in a cancel storm, "" when every run ended in exactly one end state. Runs
// in a process without an X display, so each run fails at once instead of opening a window.
std::string CancelStorm() {
  unsetenv("DISPLAY");
  FrontEnd& fe = FrontEnd::Get();
  fe.Initialize("<init component=\"libzandrel.so\"/>");
  fe.RegisterCallback();
  fe.Execute("<id/>");
  fe.ClearReceived();
  const char* const run = "<runTest device=\"mouse0\" test=\"pointerTest\" retries=\"5\"/>";

  // Both threads push on the one reply stack, so no buffer is released until both are done.
  std::atomic<bool> stormOver{false};
  std::vector<std::string> cancels;
  std::thread storm([&] {
    for (int i = 0; i < 1000; ++i) {
      cancels.emplace_back(fe.executeXMLCommand("<cancelTest device=\"mouse0\" test=\"pointerTest\"/>"));
      std::this_thread::yield();
    }
    stormOver = true;
  });
  std::vector<std::string> replies;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!stormOver && std::chrono::steady_clock::now() < deadline) replies.emplace_back(fe.executeXMLCommand(run));
  storm.join();
  replies.emplace_back(fe.executeXMLCommand(run));  // after the storm: the device is free
  for (std::size_t n = cancels.size() + replies.size(); n > 0; --n) fe.freeLastExecuteXMLCommandResult();

  std::string problems;
  auto problem = [&problems](const std::string& text) { problems += text + "\n"; };
  for (const std::string& cancel : cancels)
    if (Attribute(cancel, "status") != "Success") problem("cancel not confirmed: " + cancel);
  int canceled = 0;
  for (const std::string& reply : replies) {
    const std::string endState = Attribute(reply, "currentState");
    canceled += endState == "canceled";
    if (endState != "failed" && endState != "canceled") problem("run not ended: " + reply);
  }
  if (canceled == 0) problem("no cancel reached a run");
  if (Attribute(replies.back(), "currentState") != "failed") problem("run after the storm: " + replies.back());

  // The event log brackets each run: one start entry, then exactly one entry for its end state.
  std::vector<std::string> ends;
  int started = 0;
  for (const XmlNode& entry : fe.ReceivedElements("diagEvent")) {
    const std::string caption = entry.Attribute("caption");
    if (caption == "Test Started") {
      if (++started != static_cast<int>(ends.size()) + 1) problem("run started before the last one ended");
    } else if (caption.rfind("Test ", 0) == 0 && caption != "Test Prompts User") {
      ends.push_back(caption);
    }
  }
  if (started != static_cast<int>(replies.size()) || ends.size() != replies.size())
    problem(std::to_string(replies.size()) + " runs, " + std::to_string(started) + " started, " +
            std::to_string(ends.size()) + " ended");
  for (std::size_t i = 0; i < ends.size() && i < replies.size(); ++i)
    if (ends[i] != "Test " + Attribute(replies[i], "currentState")) problem("logged " + ends[i] + " for " + replies[i]);
  fe.Uninitialize(nullptr);
  std::fprintf(stderr, "%zu runs, %d canceled, %zu cancels\n", replies.size(), canceled, cancels.size());
  return problems;
}

TEST_F(Faults, CancelStormLeavesEveryRunInExactlyOneEndState) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string problems = CancelStorm();
        fputs(problems.c_str(), stderr);
        std::_Exit(problems.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "[0-9]+ runs, [0-9]+ canceled, 1000 cancels");
}

}  // namespace
