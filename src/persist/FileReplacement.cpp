#include "persist/FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "framework/BoundedRead.h"

namespace {

// Far beyond what a saved component takes: more than that is not kept to be put back.
constexpr std::size_t maximumKeptSize = std::size_t{64} << 20;

// The bytes of the file `info` describes, read through a descriptor of their own (the saving
// one is write-only: a FIFO opened to read as well would never fail for want of a reader).
// False when they cannot all be kept.
bool ReadWhole(const std::string& path, const struct stat& info, std::string& bytes) {
  if (info.st_size > static_cast<off_t>(maximumKeptSize)) return false;
  const int reader = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (reader < 0) return false;
  struct stat same {};
  const bool itself = ::fstat(reader, &same) == 0 && same.st_dev == info.st_dev && same.st_ino == info.st_ino;
  const bool whole = itself && ReadBounded(reader, maximumKeptSize, bytes) == ReadEnd::whole;
  ::close(reader);
  return whole;
}

// All `size` bytes at the descriptor's offset; false, with errno set, when they cannot be.
bool WriteAll(int descriptor, const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t count = ::write(descriptor, data + done, size - done);
    if (count < 0 && errno == EINTR) continue;
    if (count == 0) errno = ENOSPC;
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

// The file made to hold `bytes` alone, from its start; as far as it can be.
void WriteWhole(int descriptor, const std::string& bytes) {
  if (::lseek(descriptor, 0, SEEK_SET) == 0) (void)WriteAll(descriptor, bytes.data(), bytes.size());
  // A put-back that cannot cut the file has nothing left to try: the save has failed already.
  [[maybe_unused]] const int cut = ::ftruncate(descriptor, static_cast<off_t>(bytes.size()));
}

// The mode of a file saved anew: what creating it would give (0666 less the umask), not the
// 0600 of a temporary file.
mode_t NewFileMode() {
  unsigned int umask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr)
      if (std::sscanf(line, "Umask: %o", &umask) == 1) break;
    std::fclose(status);
  }
  return static_cast<mode_t>(0666 & ~umask);
}

// The directory an entry of the path is in.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the kernel would follow the link for this process: in a sticky world-writable
// directory (/tmp) only a link of the process's own user or of the directory's owner, so that
// another user cannot steer the save into a file of their choosing.
bool MayFollow(const std::string& link) {
  struct stat linkInfo {}, directoryInfo {};
  if (::lstat(link.c_str(), &linkInfo) != 0 || ::stat(DirectoryOf(link).c_str(), &directoryInfo) != 0) return false;
  const bool shared = (directoryInfo.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
  return !shared || linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == directoryInfo.st_uid;
}

// The file a save of the path writes: a link's target (also one that does not exist yet),
// followed through at most 40 links as the system does. Empty, with `refused` saying why,
// when a link may not be followed.
std::string LinkTarget(const std::string& path, std::string& refused) {
  std::string file = path;
  for (int links = 0; links < 40; ++links) {
    char target[4096];
    const ssize_t length = ::readlink(file.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) break;
    if (!MayFollow(file)) {
      refused = "follow " + file + ": another user's link in a sticky world-writable directory";
      return std::string();
    }
    const std::string link(target, static_cast<std::size_t>(length));
    const std::size_t slash = file.rfind('/');
    file = link[0] == '/' || slash == std::string::npos ? link : file.substr(0, slash + 1) + link;
  }
  return file;
}

// A save's temporary is named after the file: its name, this and six characters of mkostemp's.
constexpr char temporaryInfix[] = ".saving-";
constexpr std::size_t temporaryUniquePart = 6;

// Whether the descriptor, opened on `name` in the directory, is still what that name holds.
bool StillNamed(int directory, const char* name, int descriptor) {
  struct stat named {}, opened {};
  return ::fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(descriptor, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Removes the temporary `name` when it is a save's that was cut short: a regular file of the
// user a save gives it to, which no save holds locked (a killed process's lock is gone).
void RemoveIfAbandoned(int directory, const char* name, uid_t owner) {
  struct stat info {};
  if (::fstatat(directory, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
      (info.st_uid != owner && info.st_uid != ::geteuid()))
    return;
  const int temporary = ::openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (temporary < 0) return;
  if (::flock(temporary, LOCK_EX | LOCK_NB) == 0 && StillNamed(directory, name, temporary))
    ::unlinkat(directory, name, 0);
  ::close(temporary);
}

// The temporaries of earlier saves of `file` cut short (killed, say by the file size limit's
// signal), which would otherwise pile up beside it.
void RemoveAbandonedTemporaries(const std::string& file, uid_t owner) {
  const std::string prefix = file.substr(file.rfind('/') + 1) + temporaryInfix;
  DIR* entries = ::opendir(DirectoryOf(file).c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    if (name.size() == prefix.size() + temporaryUniquePart && name.compare(0, prefix.size(), prefix) == 0)
      RemoveIfAbandoned(::dirfd(entries), entry->d_name, owner);
  }
  ::closedir(entries);
}

}  // namespace

FileReplacement::FileReplacement(const std::string& path) {
  path_ = LinkTarget(path, error_);
  if (!error_.empty()) {
    failed_ = true;
    return;
  }
  struct stat replaced {};
  const bool exists = ::stat(path_.c_str(), &replaced) == 0;
  // A device, FIFO or the like is written, never replaced by a plain file.
  if (exists && !S_ISREG(replaced.st_mode)) {
    OpenInPlace();
    return;
  }
  if (!OpenTemporary(exists ? &replaced : nullptr)) OpenInPlace();
}

bool FileReplacement::OpenTemporary(const struct stat* replaced) {
  RemoveAbandonedTemporaries(path_, replaced != nullptr ? replaced->st_uid : ::geteuid());
  if (!CreateTemporary()) return false;
  const bool sameOwner = replaced == nullptr || (replaced->st_uid == ::geteuid() && replaced->st_gid == ::getegid()) ||
                         ::fchown(descriptor_, replaced->st_uid, replaced->st_gid) == 0;
  // A file that would change hands is rather written where it is.
  if (sameOwner && ::fchmod(descriptor_, replaced != nullptr ? replaced->st_mode & 07777 : NewFileMode()) == 0)
    return true;
  ::close(descriptor_);
  descriptor_ = -1;
  ::unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
  return false;
}

bool FileReplacement::CreateTemporary() {
  // Locked while the save lasts, so that no other save takes it for one cut short. It is made
  // before it is locked: another save's clean-up may have removed it in between.
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string pattern = path_ + temporaryInfix + std::string(temporaryUniquePart, 'X');
    descriptor_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor_ < 0) return false;
    const bool locked = ::flock(descriptor_, LOCK_EX | LOCK_NB) == 0;
    // A file system without locks leaves the temporary unlocked, and the clean-up takes none.
    if ((locked || errno != EWOULDBLOCK) && StillNamed(AT_FDCWD, pattern.c_str(), descriptor_)) {
      temporaryPath_ = pattern;
      return true;
    }
    ::close(descriptor_);
    descriptor_ = -1;
  }
  return false;
}

bool FileReplacement::OpenInPlace() {
  // Non-blocking, so that a FIFO without a reader fails instead of stalling the save.
  descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (descriptor_ < 0) {
    Fail("open");
    return false;
  }
  inPlace_ = true;
  return true;
}

FileReplacement::~FileReplacement() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
}

void FileReplacement::Fail(const char* step) {
  if (error_.empty()) error_ = std::string(step) + " " + path_ + ": " + std::strerror(errno);
  failed_ = true;
}

void FileReplacement::Write(const char* data, std::size_t size) {
  if (descriptor_ < 0 || failed_) return;
  if (inPlace_)
    pending_.append(data, size);
  else if (!WriteAll(descriptor_, data, size))
    Fail("write");
}

bool FileReplacement::Commit() {
  if (descriptor_ < 0) return false;
  const bool committed = inPlace_ ? CommitInPlace() : CommitTemporary();
  descriptor_ = -1;
  return committed;
}

bool FileReplacement::CommitTemporary() {
  if (!failed_ && ::fsync(descriptor_) != 0) Fail("sync");
  if (::close(descriptor_) != 0) Fail("close");
  descriptor_ = -1;
  const bool renamed = !failed_ && std::rename(temporaryPath_.c_str(), path_.c_str()) == 0;
  bool replaced = renamed;
  // A file that is a mount point of its own (a single-file bind mount: EBUSY) or that the
  // temporary cannot reach by a rename (EXDEV) keeps its place and takes the bytes there.
  if (!failed_ && !renamed && (errno == EBUSY || errno == EXDEV))
    replaced = WriteTemporaryInPlace();
  else if (!failed_ && !renamed)
    Fail("rename");
  if (!renamed) ::unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
  return replaced;
}

bool FileReplacement::WriteTemporaryInPlace() {
  struct stat info {};
  if (::stat(temporaryPath_.c_str(), &info) != 0 || !ReadWhole(temporaryPath_, info, pending_)) {
    Fail("read back");
    return false;
  }
  return OpenInPlace() && CommitInPlace();
}

bool FileReplacement::CommitInPlace() {
  struct stat info {};
  const bool regular = ::fstat(descriptor_, &info) == 0 && S_ISREG(info.st_mode);
  // The old bytes are written over, not cut off first: a write that fails part-way (a full
  // disk) puts them back into the room they had.
  std::string old;
  const bool kept = regular && ReadWhole(path_, info, old);
  bool complete = !failed_;
  if (complete && !WriteAll(descriptor_, pending_.data(), pending_.size())) {
    Fail("write");
    complete = false;
  }
  if (complete && regular && ::ftruncate(descriptor_, static_cast<off_t>(pending_.size())) != 0) Fail("truncate");
  if (!complete && kept) WriteWhole(descriptor_, old);
  // Only a regular file keeps what is synced.
  if (regular && ::fsync(descriptor_) != 0) Fail("sync");
  if (::close(descriptor_) != 0) Fail("close");
  pending_ = std::string();
  return !failed_;
}
