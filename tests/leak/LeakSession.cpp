// The front end's whole session through dlopen of the built library: initialise, catalogue,
// 10 000 identifications, runs that fail (no display), are blocked and are cancelled, save,
// restore, uninitialise. Run under valgrind it shows what leaks; run alone it checks that the
// resident size after the identifications stays within a limit of that after the first 100.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

struct Library {
  void* handle = nullptr;
  void (*initialize)(const char*) = nullptr;
  void (*uninitialize)(const char*) = nullptr;
  char* (*setCallback)(char* (*)(const char*)) = nullptr;
  void (*freeLastSetCallbackResult)() = nullptr;
  char* (*executeXMLCommand)(const char*) = nullptr;
  void (*freeLastExecuteXMLCommandResult)() = nullptr;
};

Library library;
// What the callback does with the next prompt: sends this command first, from a second thread.
const char* duringPrompt = nullptr;
int failures = 0;

void Check(bool holds, const std::string& what) {
  if (holds) return;
  std::fprintf(stderr, "leak_session: %s\n", what.c_str());
  ++failures;
}

template <class F>
void Bind(F& function, const char* name) {
  function = reinterpret_cast<F>(dlsym(library.handle, name));
  if (function == nullptr) {
    std::fprintf(stderr, "leak_session: no symbol %s\n", name);
    std::exit(2);
  }
}

std::string Execute(const char* command) {
  char* reply = library.executeXMLCommand(command);
  std::string copy = reply == nullptr ? "" : reply;
  library.freeLastExecuteXMLCommandResult();
  return copy;
}

std::string State(const std::string& reply) {
  const std::string key = "currentState=\"";
  const std::size_t at = reply.find(key);
  return at == std::string::npos ? "" : reply.substr(at + key.size(), reply.find('"', at + key.size()) - at - key.size());
}

char* Callback(const char* text) {
  if (std::strncmp(text, "<diagPrompt", 11) != 0) return nullptr;
  if (duringPrompt != nullptr) {
    // The run waits in its prompt while another front-end thread sends a command.
    const char* command = duringPrompt;
    duringPrompt = nullptr;
    std::string reply;
    std::thread other([&reply, command] { reply = Execute(command); });
    other.join();
    if (std::strstr(command, "<runTest") != nullptr) Check(State(reply) == "blocked", "not blocked: " + reply);
  }
  static const char answer[] = "<answer value=\"0\"/>";
  char* buffer = new char[sizeof answer];
  std::memcpy(buffer, answer, sizeof answer);
  return buffer;
}

long ResidentKiB() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

const char* const run = "<runTest device=\"mouse0\" test=\"pointerTest\" retries=\"1\"/>";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: leak_session LIBRARY STATEFILE [IDENTIFICATIONS [RSS-LIMIT-KIB]]\n");
    return 2;
  }
  const std::string state = argv[2];
  const int identifications = argc > 3 ? std::atoi(argv[3]) : 10000;
  const long limitKiB = argc > 4 ? std::atol(argv[4]) : -1;
  // No window can open: every run fails at once.
  unsetenv("DISPLAY");
  std::remove(state.c_str());

  library.handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library.handle == nullptr) {
    std::fprintf(stderr, "leak_session: %s\n", dlerror());
    return 2;
  }
  Bind(library.initialize, "Initialize");
  Bind(library.uninitialize, "Uninitialize");
  Bind(library.setCallback, "SetCallback");
  Bind(library.freeLastSetCallbackResult, "FreeLastSetCallbackResult");
  Bind(library.executeXMLCommand, "ExecuteXMLCommand");
  Bind(library.freeLastExecuteXMLCommandResult, "FreeLastExecuteXMLCommandResult");
  const std::string init = "<init persistentFilename=\"" + state + "\" component=\"libzandrel.so\"/>";
  const std::string save = "<uninit persistentFilename=\"" + state + "\"/>";

  library.initialize(init.c_str());
  library.setCallback(&Callback);
  library.freeLastSetCallbackResult();
  Check(Execute("<catalog/>").rfind("<catResult>", 0) == 0, "catalogue");
  long after100 = 0;
  for (int i = 1; i <= identifications; ++i) {
    Check(Execute("<id/>").rfind("<idResult>", 0) == 0, "identification");
    if (i == 100) after100 = ResidentKiB();
  }
  const long afterAll = ResidentKiB();

  for (int i = 0; i < 20; ++i) Check(State(Execute(run)) == "failed", "run did not fail");
  for (int i = 0; i < 20; ++i) {
    duringPrompt = run;
    Check(State(Execute(run)) == "failed", "blocking run did not fail");
  }
  for (int i = 0; i < 20; ++i) {
    duringPrompt = "<cancelTest device=\"mouse0\" test=\"pointerTest\"/>";
    Check(State(Execute(run)) == "canceled", "run not cancelled");
  }
  library.uninitialize(save.c_str());
  library.initialize(init.c_str());
  library.setCallback(&Callback);
  library.freeLastSetCallbackResult();
  Check(State(Execute(run)) == "failed", "restored run did not fail");
  library.uninitialize(save.c_str());
  library.uninitialize(nullptr);
  std::remove(state.c_str());

  // Under valgrind the resident size is valgrind's own, so it is checked only when asked.
  if (limitKiB >= 0) {
    std::printf("resident after 100 identifications %ld KiB, after %d: %ld KiB (growth %ld KiB, limit %ld)\n",
                after100, identifications, afterAll, afterAll - after100, limitKiB);
    Check(afterAll - after100 <= limitKiB, "resident size grew past the limit");
  }
  // The library stays loaded to the end, as in a front end: what it and GTK still hold then
  // is reachable, not lost.
  return failures == 0 ? 0 : 1;
}
