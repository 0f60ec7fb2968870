// Command texts through the whole dispatcher of a loaded mouse component. One input is a
// session: its commands are separated by NUL, which no C-string command can contain.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSession.h"
#include "support/ScratchDirectory.h"

namespace {

// The marker file goes to the current directory: each command runs in a private one.
ScratchDirectory* markerDirectory = nullptr;
int markerDirectoryFd = -1;
int homeFd = -1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSession::PrepareProcess();
  // Failures write the version marker file, so its naming rules are fuzzed too.
  setenv("VARNEXFACTORY", "1", 1);
  setenv("VARNEXDIAGSCD", "1", 1);
  markerDirectory = new ScratchDirectory;
  markerDirectoryFd = open(markerDirectory->Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  homeFd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (markerDirectoryFd < 0 || homeFd < 0) std::abort();
  std::atexit([] { delete markerDirectory; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (fchdir(markerDirectoryFd) != 0) std::abort();
  {
    FuzzSession session;
    for (std::size_t start = 0; start <= input.size();) {
      std::size_t end = input.find('\0', start);
      if (end == std::string::npos) end = input.size();
      FuzzSession::Execute(input.substr(start, end - start));
      start = end + 1;
    }
  }
  if (fchdir(homeFd) != 0) std::abort();
  markerDirectory->Clear();
  return 0;
}
