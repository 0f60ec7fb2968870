// The front end of the window benchmark: loads the library with dlopen as a front end does,
// identifies (by devices when the second argument is "devices": the test then watches its
// device's event nodes), and runs the pointer test as often as asked, each prompt answered at once. For
// each run it prints the moment the run command was sent (steady clock, in nanoseconds) and
// the state the run ended in: "run <ns> <state>".
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

char* Answer(const char* xml) {
  if (std::strncmp(xml, "<diagPrompt", 11) != 0) return nullptr;
  static const char answer[] = "<answer value=\"0\"/>";
  char* copy = new char[sizeof answer];
  std::memcpy(copy, answer, sizeof answer);
  return copy;
}

std::string Attribute(const std::string& xml, const std::string& name) {
  const std::size_t start = xml.find(" " + name + "=\"");
  if (start == std::string::npos) return "none";
  const std::size_t from = start + name.size() + 3;
  return xml.substr(from, xml.find('"', from) - from);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 1;
  void* library = dlopen(ZANDREL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  auto initialize = reinterpret_cast<void (*)(const char*)>(dlsym(library, "Initialize"));
  auto uninitialize = reinterpret_cast<void (*)(const char*)>(dlsym(library, "Uninitialize"));
  auto setCallback = reinterpret_cast<char* (*)(char* (*)(const char*))>(dlsym(library, "SetCallback"));
  auto freeCallbackReply = reinterpret_cast<void (*)()>(dlsym(library, "FreeLastSetCallbackResult"));
  auto execute = reinterpret_cast<char* (*)(const char*)>(dlsym(library, "ExecuteXMLCommand"));
  auto freeReply = reinterpret_cast<void (*)()>(dlsym(library, "FreeLastExecuteXMLCommandResult"));
  initialize("<init component=\"libzandrel.so\"/>");
  setCallback(Answer);
  freeCallbackReply();
  execute(argc > 2 && std::strcmp(argv[2], "devices") == 0 ? "<id discovery=\"devices\"/>" : "<id/>");
  freeReply();
  std::vector<std::string> lines;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const std::string reply =
        execute("<runTest device=\"mouse0\" test=\"pointerTest\" retries=\"0\" component=\"libzandrel.so\"/>");
    freeReply();
    // A run that could not watch its device says so in its output: it is not the watched run.
    const bool unwatched = reply.find("<output/>") == std::string::npos;
    lines.push_back("run " + std::to_string(std::chrono::nanoseconds(start.time_since_epoch()).count()) + " " +
                    (unwatched ? "unwatched" : Attribute(reply, "currentState")));
  }
  uninitialize(nullptr);
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return 0;
}
