#pragma once
#include <string>

// A private temporary directory for the files of one fuzz target, removed with its contents.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& Path() const { return path; }
  std::string File(const std::string& name) const { return path + "/" + name; }
  // Writes the bytes to the named file (replacing it) and returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  // Removes everything in the directory.
  void Clear() const;

 private:
  std::string path;
};
