// The catalogue and identification commands through the exported functions, loaded with
// dlopen, against XmlObject's parse and write of the very replies they return.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "Ratios.h"
#include "framework/XmlObject.h"

namespace {

struct Library {
  void* handle = dlopen(ZANDREL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  template <class F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  void (*initialize)(const char*) = Get<void (*)(const char*)>("Initialize");
  char* (*setCallback)(char* (*)(const char*)) = Get<char* (*)(char* (*)(const char*))>("SetCallback");
  void (*freeCallbackReply)() = Get<void (*)()>("FreeLastSetCallbackResult");
  char* (*execute)(const char*) = Get<char* (*)(const char*)>("ExecuteXMLCommand");
  void (*freeReply)() = Get<void (*)()>("FreeLastExecuteXMLCommandResult");

  Library() {
    if (handle == nullptr) std::abort();
    initialize("<init component=\"libzandrel.so\"/>");
    setCallback([](const char*) -> char* { return nullptr; });
    freeCallbackReply();
  }
  std::string Execute(const char* command) const {
    std::string reply = execute(command);
    freeReply();
    return reply;
  }
};

const Library& library() {
  static Library loaded;
  return loaded;
}

void Command(benchmark::State& state, const char* command) {
  for (auto _ : state) benchmark::DoNotOptimize(library().Execute(command));
}

void ReplyRoundTrip(benchmark::State& state, const char* command) {
  const std::string reply = library().Execute(command);
  for (auto _ : state) {
    XmlObject element(reply);
    benchmark::DoNotOptimize(element.GetXmlString());
  }
}

BENCHMARK_CAPTURE(Command, catalog, "<catalog/>");
BENCHMARK_CAPTURE(ReplyRoundTrip, catalog, "<catalog/>");
BENCHMARK_CAPTURE(Command, id, "<id/>");
BENCHMARK_CAPTURE(ReplyRoundTrip, id, "<id/>");

}  // namespace

int main(int argc, char** argv) {
  return RunWithRatios(argc, argv, {{"Command/catalog", "ReplyRoundTrip/catalog", 0}, {"Command/id", "ReplyRoundTrip/id", 0}});
}
