// Persistence files through Initialize, then a little use of what was restored, a save, and a
// second restore of that save, which must write back the very same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzSession.h"
#include "support/ScratchDirectory.h"
#include "component/EntryPoints.h"

namespace {

ScratchDirectory* files = nullptr;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Init(const std::string& file) {
  return "<init persistentFilename=\"" + file + "\" component=\"libzandrel.so\"/>";
}

void Save(const std::string& file) { Uninitialize(("<uninit persistentFilename=\"" + file + "\"/>").c_str()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSession::PrepareProcess();
  files = new ScratchDirectory;
  std::atexit([] { delete files; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string restored =
      files->Write("restored.state", std::string(reinterpret_cast<const char*>(data), size));
  const std::string saved = files->File("saved.state");
  const std::string again = files->File("again.state");
  {
    // A damaged file gives a new component; either way one is loaded.
    FuzzSession session(Init(restored));
    if (!IsInitialized()) std::abort();
    FuzzSession::Execute("<cancelTest device=\"mouse0\" test=\"pointerTest\"/>");
    FuzzSession::Execute("<catalog/>");
    FuzzSession::Execute("<runTest device=\"mouse0\" test=\"pointerTest\" retries=\"0\"/>");
    FuzzSession::Execute("<runTest device=\"mouse1\" test=\"pointerTest\" retries=\"0\"/>");
    Save(saved);
    Uninitialize(nullptr);
  }
  {
    FuzzSession session(Init(saved));
    Save(again);
  }
  if (ReadFile(saved) != ReadFile(again)) {
    std::fprintf(stderr, "a saved component does not save back to the same bytes\n");
    std::abort();
  }
  return 0;
}
