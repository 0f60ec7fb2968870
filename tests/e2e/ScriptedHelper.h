#pragma once
// The library as a host finds it beside its window helper, in a scratch directory every user
// may pass through: the helper runs as the host's real user, who may not reach the build tree
// (a checkout under a directory only root may enter).
#include <filesystem>
#include <string>

#include "support/ScratchDirectory.h"

namespace helperfixture {

inline constexpr std::filesystem::perms program =
    std::filesystem::perms::owner_all | std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
    std::filesystem::perms::others_read | std::filesystem::perms::others_exec;

// A copy of the built library, with the built helper beside it unless `withHelper` is false.
inline std::string ReachableLibrary(const ScratchDirectory& scratch, bool withHelper = true) {
  namespace fs = std::filesystem;
  fs::permissions(scratch.Path(), fs::perms::others_exec, fs::perm_options::add);
  const fs::path built = ZANDREL_LIBRARY_PATH;
  fs::copy_file(built, scratch.File("libzandrel.so"));
  fs::permissions(scratch.File("libzandrel.so"), program);
  if (withHelper) {
    fs::copy_file(built.parent_path() / "zandrel-pointer-window", scratch.File("zandrel-pointer-window"));
    fs::permissions(scratch.File("zandrel-pointer-window"), program);
  }
  return scratch.File("libzandrel.so");
}

}  // namespace helperfixture

// A copy of the library whose window helper is a shell script: a helper that misbehaves as
// the script says. "$DIR" in the script is the scratch directory it lives in.
class ScriptedHelper {
 public:
  explicit ScriptedHelper(const std::string& script) : library(helperfixture::ReachableLibrary(scratch, false)) {
    const std::string helper = scratch.Write("zandrel-pointer-window", "#!/bin/sh\nDIR='" + scratch.Path() + "'\n" + script);
    std::filesystem::permissions(helper, helperfixture::program);
  }
  const std::string& Library() const { return library; }
  std::string File(const std::string& name) const { return scratch.File(name); }

 private:
  ScratchDirectory scratch;
  std::string library;
};
