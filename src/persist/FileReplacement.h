#pragma once
// Gives a file new content as a whole, or leaves it as it was: how a save replaces its file.
#include <sys/stat.h>

#include <cstddef>
#include <string>

// A link is followed: the file replaced is its target (in a sticky world-writable directory only
// a link of the process's user or of the directory's owner, as the kernel would). The bytes go to a temporary file beside
// the target, with the target's owner, group and mode, which Commit() renames over the target
// only when every write succeeded; destroyed without Commit() (an error during the save), it
// leaves the previous file untouched. Where no such temporary can be made (a directory the
// process cannot write, a name too long for the suffix, an owner it cannot give) or the target
// is no regular file, the bytes are kept until Commit() writes them over the target's own,
// flushed and synced, and puts the old ones back when that fails part-way; so too where the
// rename cannot replace the target (a single-file bind mount). Temporaries that earlier saves
// cut short left beside the target are removed, unless a save under way holds them.
class FileReplacement {
 public:
  explicit FileReplacement(const std::string& path);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Whether the file could be opened; when not, error() says why.
  bool Opened() const { return descriptor_ >= 0; }
  // Appends the bytes to the new content.
  void Write(const char* data, std::size_t size);
  // Returns whether the file now holds exactly the bytes written. Called once.
  bool Commit();
  // Why the replacement failed ("" while it has not): the step, the file and the system's reason.
  const std::string& error() const { return error_; }

 private:
  bool OpenTemporary(const struct stat* replaced);
  bool CreateTemporary();
  bool OpenInPlace();
  bool CommitTemporary();
  // The temporary's bytes written over the target's own, when it cannot be renamed over it.
  bool WriteTemporaryInPlace();
  bool CommitInPlace();
  void Fail(const char* step);

  std::string path_;           // the file replaced: the link's target when the path is a link
  std::string temporaryPath_;  // empty once renamed or removed, and when writing in place
  int descriptor_ = -1;
  bool inPlace_ = false;
  bool failed_ = false;
  std::string error_;
  // Written in place only by Commit(), so an abandoned save leaves the old file.
  std::string pending_;
};
