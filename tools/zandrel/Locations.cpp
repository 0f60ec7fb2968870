/*
 * Finds the default library and locale directory relative to the running executable, and falls
 * back to the paths compiled in for the build tree when nothing of the right type is there.
 */
#include "Locations.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string ExecutableDir() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  // readlink writes no terminating null, so the string is built from the returned length.
  std::string executable(path, static_cast<std::size_t>(length));
  return executable.substr(0, executable.rfind('/'));
}

// The path without "..", when it names an existing file of the given type; else "".
std::string Existing(const std::string& path, mode_t type) {
  struct stat info;
  char resolved[PATH_MAX];
  if (stat(path.c_str(), &info) != 0 || (info.st_mode & S_IFMT) != type) return "";
  // If realpath fails although stat succeeded, the unresolved path still serves.
  return realpath(path.c_str(), resolved) ? resolved : path;
}
}  // namespace

std::string DefaultLibrary() {
  std::string installed = Existing(ExecutableDir() + "/" + ZANDREL_INSTALLED_LIBRARY, S_IFREG);
  return installed.empty() ? ZANDREL_BUILD_LIBRARY : installed;
}

std::string DefaultLocaleDir() {
  std::string installed = Existing(ExecutableDir() + "/" + ZANDREL_INSTALLED_LOCALEDIR, S_IFDIR);
  return installed.empty() ? ZANDREL_BUILD_LOCALEDIR : installed;
}
