// A front end as small as can be, for the e2e tests that need a process of their own: it loads
// the library with dlopen, runs the pointer test of mouse0 (prompts answered with OK) and
// prints what it saw on standard output:
//   run <state> <error detail>      one line per run
//   key <error key>                 after the run's line when it failed with an error
//   prompts <n>                     prompts answered, after the runs
//   ids <uid r e s> <gid r e s>     its own IDs after the runs
//   gtk <n>                         mapped objects of GTK or GDK after the runs
// Built twice: plainly, and as a GTK 3 program (ZANDREL_HOST_GTK3).
//
// pointer_host LIBRARY [gtk3-before | gtk3-after] [user] [reload]
//   gtk3-before, gtk3-after  initialise GTK 3 before or after loading the library, and show a
//                            GTK 3 window of the host's own after the runs (the GTK 3 build
//                            always has an idle source of its own pending)
//   user                     run as a user who is not root, root kept as effective and saved ID
//   no-setgid                without the capability to set group IDs (after user: the switch
//                            to the real user's groups then fails)
//   reload                   three cycles of dlopen, a run and dlclose
//   deepbind                 load the library with RTLD_DEEPBIND, as hosts that keep their
//                            components' symbols apart do (not in a sanitizer build, whose
//                            runtime refuses the flag)
//   cancel                   send the cancel-test command from a second thread half a second
//                            after the run began
//   ignore-sigchld           ignore SIGCHLD, so that the kernel reaps every child at once
//   debug                    initialise with the component's debug output on (no prompt)
//   retries                  run with two retries instead of none
#include <dlfcn.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#ifdef ZANDREL_HOST_GTK3
#include <gtk/gtk.h>
#endif

namespace {

int loadFlags = RTLD_NOW | RTLD_LOCAL;
bool cancelRun = false;
const char* retries = "0";
int prompts = 0;
const char* initText = "<init component=\"libzandrel.so\"/>";

char* OnEvent(const char* text) {
  if (std::strncmp(text, "<diagPrompt", 11) != 0) return nullptr;
  ++prompts;
  static const char answer[] = "<answer value=\"0\"/>";
  char* buffer = new char[sizeof answer];  // the component releases it with delete[]
  std::memcpy(buffer, answer, sizeof answer);
  return buffer;
}

std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t start = text.find(from);
  if (start == std::string::npos) return "";
  const std::size_t end = text.find(to, start + from.size());
  return text.substr(start + from.size(), end == std::string::npos ? std::string::npos : end - start - from.size());
}

// One load of the library and one run; false when the library cannot be used.
bool LoadAndRun(const char* path) {
  void* library = dlopen(path, loadFlags);
  if (library == nullptr) {
    std::printf("load %s\n", dlerror());
    return false;
  }
  auto initialize = reinterpret_cast<void (*)(const char*)>(dlsym(library, "Initialize"));
  auto uninitialize = reinterpret_cast<void (*)(const char*)>(dlsym(library, "Uninitialize"));
  auto setCallback = reinterpret_cast<char* (*)(char* (*)(const char*))>(dlsym(library, "SetCallback"));
  auto freeCallbackResult = reinterpret_cast<void (*)()>(dlsym(library, "FreeLastSetCallbackResult"));
  auto execute = reinterpret_cast<char* (*)(const char*)>(dlsym(library, "ExecuteXMLCommand"));
  auto freeResult = reinterpret_cast<void (*)()>(dlsym(library, "FreeLastExecuteXMLCommandResult"));
  const auto send = [&](const char* command) {
    const std::string reply = execute(command);
    freeResult();
    return reply;
  };
  initialize(initText);
  setCallback(OnEvent);
  freeCallbackResult();
  send("<id/>");
  std::thread canceler;
  if (cancelRun)
    canceler = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      send("<cancelTest device=\"mouse0\" test=\"pointerTest\"/>");
    });
  const std::string reply =
      send(("<runTest device=\"mouse0\" test=\"pointerTest\" retries=\"" + std::string(retries) + "\"/>").c_str());
  if (canceler.joinable()) canceler.join();
  std::printf("run %s %s\n", Between(reply, "currentState=\"", "\"").c_str(),
              Between(Between(reply, "<error", "</error>"), ">", "\n").c_str());
  if (reply.find("<error") != std::string::npos) std::printf("key %s\n", Between(reply, "key=\"", "\"").c_str());
  std::fflush(stdout);
  uninitialize(nullptr);
  dlclose(library);
  return true;
}

bool DropSetgid() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  data[0].effective &= ~(1U << CAP_SETGID);
  data[0].permitted &= ~(1U << CAP_SETGID);
  return syscall(SYS_capset, &header, data) == 0;
}

int MappedGtk() {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);)
    count += line.find("libgtk") != std::string::npos || line.find("libgdk") != std::string::npos;
  return count;
}

#ifdef ZANDREL_HOST_GTK3
bool InitGtk3() { return gtk_init_check(nullptr, nullptr); }

// A window of the host's own still works after the runs.
void ShowOwnWindow() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show_all(window);
  for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
  gtk_widget_destroy(window);
  std::printf("own window shown\n");
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  bool gtkBefore = false, gtkAfter = false, reload = false;
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    gtkBefore |= option == "gtk3-before";
    gtkAfter |= option == "gtk3-after";
    reload |= option == "reload";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    if (option == "deepbind") loadFlags |= RTLD_DEEPBIND;
#endif
    if (option == "user" && (setresgid(65534, 0, 0) != 0 || setresuid(65534, 0, 0) != 0)) return 3;
    if (option == "no-setgid" && !DropSetgid()) return 3;
    cancelRun |= option == "cancel";
    if (option == "ignore-sigchld") signal(SIGCHLD, SIG_IGN);
    if (option == "retries") retries = "2";
    if (option == "debug") initText = "<init component=\"libzandrel.so\" debugEnabled=\"1\"/>";
  }
#ifdef ZANDREL_HOST_GTK3
  // A source of the host's own that is always ready, as a busy GLib program has: nothing of
  // the run may wait for the host's main context to fall idle.
  g_idle_add([](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  if (gtkBefore && !InitGtk3()) return 4;
  if (gtkAfter) {
    // Loaded first, then GTK 3 starts, as a front end that loads its components early.
    void* early = dlopen(argv[1], loadFlags);
    if (early == nullptr || !InitGtk3()) return 4;
    LoadAndRun(argv[1]);
    dlclose(early);
  } else {
    LoadAndRun(argv[1]);
  }
  if (gtkBefore || gtkAfter) ShowOwnWindow();
#else
  if (gtkBefore || gtkAfter) return 2;
  for (int cycle = 0; cycle < (reload ? 3 : 1); ++cycle)
    if (!LoadAndRun(argv[1])) return 1;
#endif
  uid_t r, e, s;
  gid_t gr, ge, gs;
  getresuid(&r, &e, &s);
  getresgid(&gr, &ge, &gs);
  std::printf("ids %u %u %u %u %u %u\ngtk %d\nprompts %d\n", r, e, s, gr, ge, gs, MappedGtk(), prompts);
#ifdef ZANDREL_HOST_GTK3
  // GTK 3 (its accessibility bus above all) holds what it allocated for the process's life:
  // no leak checker's business here.
  std::fflush(stdout);
  _exit(0);
#endif
  return 0;
}
