/*
 * Keeps one uniquely named directory under the system's temporary path for the object's lifetime:
 * a failure to create it or write a file aborts the process, a failure to remove is ignored.
 */
#include "ScratchDirectory.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zandrel-fuzz-XXXXXX").string();
  // The X's are replaced in place, so afterwards the pattern holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string ScratchDirectory::Write(const std::string& name, const std::string& bytes) const {
  const std::string file = File(name);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing before the check brings out write errors that buffering would still hide.
  if (!out.flush()) {
    std::perror(file.c_str());
    std::abort();
  }
  return file;
}

void ScratchDirectory::Clear() const {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(path, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}
