// A front end that calls in from a second thread, or from inside the callback, at the moment
// that hurts most: every call gets a clear answer and nothing it still uses is freed.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <atomic>
#include <condition_variable>
#include <future>
#include <functional>
#include <mutex>
#include <stack>
#include <string>
#include <thread>
#include <vector>

#include "e2e/FrontEnd.h"
#include "support/ScratchDirectory.h"

namespace {

// A second front-end thread that runs one task at a time, when asked, and stays the same thread.
class Worker {
 public:
  Worker() : thread([this] { Serve(); }) {}
  ~Worker() {
    Do(nullptr);
    thread.join();
  }
  // Runs the task on the worker and waits for it; null ends the worker.
  void Do(std::function<void()> work) {
    std::unique_lock<std::mutex> lock(mutex);
    task = std::move(work);
    pending = true;
    changed.notify_all();
    changed.wait(lock, [this] { return !pending; });
  }

 private:
  void Serve() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [this] { return pending; });
      std::function<void()> work = std::move(task);
      if (work) work();
      pending = false;
      changed.notify_all();
      if (!work) return;
    }
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::function<void()> task;
  bool pending = false;
  std::thread thread;
};

// A prompt that reports when it was reached and waits until it is released.
class Latch {
 public:
  void Reached() {
    std::lock_guard<std::mutex> lock(mutex);
    reached = true;
    changed.notify_all();
  }
  bool WaitUntilReached() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [this] { return reached; });
  }
  void WaitForRelease() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return released; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    reached = released = false;
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  bool reached = false;
  bool released = false;
};

std::string cancelDuringStart;

class ThreadsAndCallbacks : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    replies = static_cast<std::stack<char*>*>(fe.Symbol("executeXMLCommandResultStack"));
    ASSERT_NE(replies, nullptr);
    fe.Initialize(Init());
    fe.RegisterCallback();
    identified = fe.Execute("<id/>");
    ASSERT_FALSE(DeviceNames(identified).empty()) << identified;
  }

  void TearDown() override {
    prompt.Release();
    fe.AnswerPrompts([](const std::string&) { return std::string("<answer value=\"0\"/>"); });
    FrontEndTest::TearDown();
  }

  // A run of the pointer test on its own thread, held at its prompt until released. The
  // prompt is then refused (an answer that is no XML), so the try fails at once, without a
  // window: the reply is the run's complete failed result.
  std::future<std::string> RunHeldAtItsPrompt(std::function<void()> insideTheCallback = nullptr) {
    fe.AnswerPrompts([this, insideTheCallback](const std::string&) {
      if (insideTheCallback) insideTheCallback();
      prompt.Reached();
      prompt.WaitForRelease();
      return std::string("refused");
    });
    auto run = std::async(std::launch::async, [this] { return fe.Execute(runPointerTest); });
    EXPECT_TRUE(prompt.WaitUntilReached());
    return run;
  }
  // The run's reply, once it has ended: its own complete result element.
  void ExpectCompleteFailedResult(std::future<std::string>& run) {
    prompt.Release();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const std::string reply = run.get();
    XmlNode result = Root(reply);
    EXPECT_EQ(result.Name(), "testResult") << reply;
    EXPECT_EQ(result.Attribute("device"), "mouse0") << reply;
    EXPECT_EQ(result.Attribute("currentState"), "failed") << reply;
    EXPECT_EQ(result.Child("error").Attribute("key"), "Invalid XML") << reply;
  }
  std::string ErrorKey(const std::string& reply) {
    XmlNode root = Root(reply);
    return std::string(root.Name()) == "error" ? root.Attribute("key") : "(" + reply + ")";
  }
  std::vector<std::string> DeviceNames(const std::string& reply) {
    std::vector<std::string> names;
    const XmlNode root = Root(reply);
    for (const XmlNode& device : root.Children("device")) names.push_back(device.Attribute("name"));
    return names;
  }

  static constexpr const char* runPointerTest = "<runTest device=\"mouse0\" test=\"pointerTest\" retries=\"0\"/>";
  std::stack<char*>* replies = nullptr;
  std::string identified;
  Latch prompt;
};

// The run thread still reads its reply when the cancel thread releases its own: each
// FreeLast releases the calling thread's newest buffer, the global newest when it has none.
TEST_F(ThreadsAndCallbacks, EachThreadReleasesItsOwnNewestReply) {
  const char* const version = "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>";
  Worker second;
  char* first = fe.executeXMLCommand("<getDiagVersion/>");
  char* secondsOwn = nullptr;
  second.Do([&] { secondsOwn = fe.executeXMLCommand("<getDiagVersion/>"); });
  ASSERT_EQ(replies->size(), 2u);

  fe.freeLastExecuteXMLCommandResult();  // `first`, not the newer buffer of the second thread
  ASSERT_EQ(replies->size(), 1u);
  EXPECT_EQ(replies->top(), secondsOwn);
  EXPECT_STREQ(secondsOwn, version);

  char* third = fe.executeXMLCommand("<getDiagVersion/>");
  second.Do([&] { fe.freeLastExecuteXMLCommandResult(); });  // its own, the older one
  ASSERT_EQ(replies->size(), 1u);
  EXPECT_EQ(replies->top(), third);
  EXPECT_STREQ(third, version);
  (void)first;

  second.Do([&] { fe.freeLastExecuteXMLCommandResult(); });  // none of its own left: the newest
  EXPECT_TRUE(replies->empty());
}

// An identification would free the devices and the running test under the run: while a run
// is in progress it changes nothing and answers an error, from a second thread as from the
// callback.
TEST_F(ThreadsAndCallbacks, IdentificationDuringARunIsRefusedAndChangesNothing) {
  for (bool fromTheCallback : {false, true}) {
    SCOPED_TRACE(fromTheCallback ? "from the callback" : "from a second thread");
    prompt.Reset();
    std::string refused;
    auto run = RunHeldAtItsPrompt([&] {
      if (fromTheCallback) refused = fe.Execute("<id/>");
    });
    if (!fromTheCallback) refused = fe.Execute("<id/>");
    EXPECT_EQ(ErrorKey(refused), "Devices in use");
    ExpectCompleteFailedResult(run);
    EXPECT_EQ(fe.Execute("<id/>"), identified);
  }
}

// Unloading or replacing the component while a run waits at its prompt saves and unloads it,
// but the run goes on in its own component, which is destroyed when the run returns.
TEST_F(ThreadsAndCallbacks, UnloadDuringARunSavesAndTheRunEndsWhole) {
  struct Case {
    const char* what;
    bool fromTheCallback;
    bool loadAnother;
  } cases[] = {
      {"Uninitialize from a second thread", false, false},
      {"Uninitialize from the callback", true, false},
      {"Initialize from a second thread", false, true},
      {"Initialize from the callback", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(state.c_str());
    fe.Initialize(Init());
    fe.RegisterCallback();
    fe.Execute("<id/>");
    prompt.Reset();
    auto unload = [&] {
      fe.Uninitialize(Save().c_str());
      if (c.loadAnother) {
        fe.Initialize("<init component=\"another.so\"/>");
        fe.RegisterCallback();
      }
    };
    auto run = RunHeldAtItsPrompt([&] {
      if (c.fromTheCallback) unload();
    });
    if (!c.fromTheCallback) unload();
    EXPECT_EQ(fe.IsInitialized(), c.loadAnother);
    ExpectCompleteFailedResult(run);

    // What was saved during the run comes back.
    fe.Initialize(Init());
    fe.RegisterCallback();
    EXPECT_EQ(Root(fe.Execute("<cancelTest device=\"mouse0\" test=\"pointerTest\"/>")).Name(), "diagOutput");
  }
}

// Identifications against cancels, catalogues and other identifications from other threads:
// no command reads a device that another freed, and the catalogue's bare template name never
// leaks into an identification.
TEST_F(ThreadsAndCallbacks, IdentificationAgainstOtherThreadsCommands) {
  const std::vector<std::string> names = DeviceNames(identified);
  std::atomic<bool> over{false};
  std::vector<std::string> problems[3];
  auto hammer = [&](int which, const char* command, auto check) {
    return std::thread([&, which, command, check] {
      for (int i = 0; i < 300 && !over; ++i) {
        const std::string reply = fe.Execute(command);
        XmlNode root = Root(reply);
        if (std::string(root.Name()) == "error" && std::string(root.Attribute("key")) == "Devices in use")
          continue;
        if (!check(root)) problems[which].push_back(reply);
      }
    });
  };
  std::thread threads[] = {
      hammer(0, "<cancelTest device=\"mouse0\" test=\"pointerTest\"/>",
             [](const XmlNode& root) { return std::string(root.Attribute("status")) == "Success"; }),
      hammer(1, "<catalog/>",
             [](const XmlNode& root) {
               return std::string(root.Child("device").Attribute("name")) == "mouse";
             }),
      hammer(2, "<id/>",
             [&names](const XmlNode& root) {
               std::vector<std::string> found;
               for (const XmlNode& device : root.Children("device")) found.push_back(device.Attribute("name"));
               return found == names;
             }),
  };
  for (std::thread& thread : threads) thread.join();
  for (const auto& list : problems) EXPECT_EQ(list, std::vector<std::string>{});
}

// Identifications in two components at once, the second loaded by an Initialize while the
// first identifies, in a mount namespace where the kernel's list holds a USB and a PS/2 mouse:
// each counts the list for itself, the opt-in identification among them, and the exported
// counters end as the list's. Exits with the number of identifications that found other mice
// than the list holds.
int IdentifyInTwoComponents(FrontEnd& fe, const std::string& list) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount(list.c_str(), "/proc/bus/input/devices", nullptr, MS_BIND, nullptr) != 0)
    return 100;
  std::atomic<int> wrong{0};
  const auto identify = [&fe, &wrong](const char* command, const std::vector<std::string>& expected) {
    const XmlNode root = Root(fe.Execute(command));
    if (root.Name() != "idResult") return;  // no component loaded, or devices in use
    std::vector<std::string> found;
    for (const XmlNode& device : root.Children("device")) found.push_back(device.Attribute("description"));
    if (found != expected) ++wrong;
  };
  std::thread first([&] {
    for (int i = 0; i < 2000; ++i) identify("<id/>", {"USB Mouse", "PS/2 Mouse"});
  });
  for (int i = 0; i < 2000; ++i) {
    fe.Uninitialize(nullptr);
    fe.Initialize("<init component=\"libzandrel.so\"/>");
    fe.RegisterCallback();
    if (i % 2 == 0)
      identify("<id/>", {"USB Mouse", "PS/2 Mouse"});
    else
      identify("<id discovery=\"devices\"/>", {"PS/2 Mouse", "USB Mouse"});
  }
  first.join();
  const int* usb = static_cast<const int*>(fe.Symbol("usb_mouse_count"));
  const int* ps2 = static_cast<const int*>(fe.Symbol("ps2_mouse_count"));
  if (usb == nullptr || ps2 == nullptr || *usb != 1 || *ps2 != 1) ++wrong;
  return std::min(wrong.load(), 99);
}

TEST_F(ThreadsAndCallbacks, IdentificationsInTwoComponentsCountApart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(IdentifyInTwoComponents(fe, ZANDREL_FIXTURES "/desktop-mac-emulation.txt")),
              ::testing::ExitedWithCode(0), "");
}

// A cancel acknowledged while the "Test Started" entry is being delivered stands: the run
// makes no try at all, instead of forgetting the request and going through all six.
TEST_F(ThreadsAndCallbacks, CancelDuringTheStartEntryIsNotDropped) {
  fe.AnswerPrompts([](const std::string&) { return std::string("refused"); });
  fe.setCallback([](const char* text) -> char* {
    if (std::strstr(text, "<diagEvent") != nullptr && std::strstr(text, "caption=\"Test Started\"") != nullptr)
      cancelDuringStart = FrontEnd::Get().Execute("<cancelTest device=\"mouse0\" test=\"pointerTest\"/>");
    return FrontEnd::Get().Forward(text);
  });
  fe.freeLastSetCallbackResult();
  fe.ClearReceived();
  const std::string reply = fe.Execute("<runTest device=\"mouse0\" test=\"pointerTest\" retries=\"5\"/>");
  EXPECT_EQ(Root(cancelDuringStart).Attribute("status"), "Success") << cancelDuringStart;
  EXPECT_EQ(Root(reply).Attribute("currentState"), "canceled") << reply;
  EXPECT_EQ(fe.ReceivedElements("diagPrompt").size(), 0u);
}

}  // namespace

namespace {

// Answers every prompt with a text that is no answer: the try fails at once, without a window.
char* RefusePrompts(const char* text) {
  if (std::strncmp(text, "<diagPrompt", 11) != 0) return nullptr;
  char* answer = new char[sizeof "refused"];
  std::memcpy(answer, "refused", sizeof "refused");
  return answer;
}

// A host that loads the library from a thread pinned to one processor: a run on another thread
// still ends each try on the process's own processors, not pinned to that one.
TEST(ProcessorMask, ARunRestoresTheProcessSetWhateverThreadLoadedTheLibrary) {
  cpu_set_t process;
  ASSERT_EQ(sched_getaffinity(getpid(), sizeof process, &process), 0);
  if (CPU_COUNT(&process) < 2) GTEST_SKIP() << "needs two processors";
  int first = 0;
  while (!CPU_ISSET(first, &process)) ++first;

  // A copy of its own, so that this load runs the library's start-up again, with the window
  // helper beside it for the try to reach its prompt.
  ScratchDirectory scratch;
  const std::string copy = scratch.File("libzandrel-copy.so");
  std::filesystem::copy_file(ZANDREL_LIBRARY_PATH, copy);
  std::filesystem::copy_file(std::filesystem::path(ZANDREL_LIBRARY_PATH).parent_path() / "zandrel-pointer-window",
                             scratch.File("zandrel-pointer-window"));
  void* library = nullptr;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  }).join();
  ASSERT_NE(library, nullptr) << dlerror();
  auto symbol = [library](const char* name) { return dlsym(library, name); };
  auto initialize = reinterpret_cast<void (*)(const char*)>(symbol("Initialize"));
  auto uninitialize = reinterpret_cast<void (*)(const char*)>(symbol("Uninitialize"));
  auto setCallback = reinterpret_cast<char* (*)(char* (*)(const char*))>(symbol("SetCallback"));
  auto execute = reinterpret_cast<char* (*)(const char*)>(symbol("ExecuteXMLCommand"));
  auto freeCallbackReply = reinterpret_cast<void (*)()>(symbol("FreeLastSetCallbackResult"));
  auto freeReply = reinterpret_cast<void (*)()>(symbol("FreeLastExecuteXMLCommandResult"));

  initialize("<init component=\"libzandrel.so\"/>");
  setCallback(&RefusePrompts);
  freeCallbackReply();
  execute("<id/>");
  freeReply();
  cpu_set_t after;
  std::string reply;
  std::thread([&] {
    reply = execute("<runTest device=\"mouse0\" test=\"pointerTest\" retries=\"0\"/>");
    freeReply();
    pthread_getaffinity_np(pthread_self(), sizeof after, &after);
  }).join();
  uninitialize(nullptr);
  EXPECT_NE(reply.find("Invalid XML"), std::string::npos) << reply;  // the try ran and failed
  EXPECT_TRUE(CPU_EQUAL(&after, &process)) << CPU_COUNT(&after) << " of " << CPU_COUNT(&process) << " processors";
}

}  // namespace
