#include "persist/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "persist/ClassRegistry.h"

namespace {

enum Marker : unsigned char { nullObject = 0, newObject = 1, objectReference = 2 };

// What the writer gathers before it writes to the file.
constexpr std::size_t blockSize = 1 << 16;

// A real component's file holds a few kilobytes (10 000 devices take a few megabytes): far
// beyond that it is no file this library saved, and must not cost its size in memory.
constexpr std::size_t maximumFileSize = std::size_t{64} << 20;

// Deep enough for any real component; a crafted file cannot exhaust the stack.
constexpr int maximumDepth = 256;

// The bytes of the file `info` describes, read through a descriptor of their own (the saving
// one is write-only: a FIFO opened to read as well would never fail for want of a reader).
// False when they cannot all be kept.
bool ReadWhole(const std::string& path, const struct stat& info, std::string& bytes) {
  if (info.st_size > static_cast<off_t>(maximumFileSize)) return false;
  const int reader = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (reader < 0) return false;
  struct stat same {};
  const bool itself = ::fstat(reader, &same) == 0 && same.st_dev == info.st_dev && same.st_ino == info.st_ino;
  bytes.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (itself && done < bytes.size()) {
    const ssize_t count = ::pread(reader, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    done += static_cast<std::size_t>(count);
  }
  ::close(reader);
  return itself && done == bytes.size();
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
  (void)::ftruncate(descriptor, static_cast<off_t>(bytes.size()));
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

// The file a save of the path writes: a link's target (also one that does not exist yet),
// followed through at most 40 links as the system does.
std::string SavedFile(const std::string& path) {
  std::string file = path;
  for (int links = 0; links < 40; ++links) {
    char target[4096];
    const ssize_t length = ::readlink(file.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) break;
    const std::string link(target, static_cast<std::size_t>(length));
    const std::size_t slash = file.rfind('/');
    file = link[0] == '/' || slash == std::string::npos ? link : file.substr(0, slash + 1) + link;
  }
  return file;
}

}  // namespace

optstream::optstream(const char* path) {
  if (path == nullptr) return;
  path_ = SavedFile(path);
  struct stat replaced {};
  const bool exists = ::stat(path_.c_str(), &replaced) == 0;
  // A device, FIFO or the like is written, never replaced by a plain file.
  if (exists && !S_ISREG(replaced.st_mode)) {
    open_ = OpenInPlace();
    return;
  }
  open_ = OpenTemporary(exists ? &replaced : nullptr) || OpenInPlace();
}

bool optstream::OpenTemporary(const struct stat* replaced) {
  std::string pattern = path_ + ".XXXXXX";
  descriptor_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor_ < 0) return false;
  temporaryPath_ = pattern;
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

bool optstream::OpenInPlace() {
  // Non-blocking, so that a FIFO without a reader fails instead of stalling the save.
  descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0666);
  if (descriptor_ < 0) {
    Fail("open");
    return false;
  }
  inPlace_ = true;
  return true;
}

optstream::~optstream() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
}

void optstream::Fail(const char* step) {
  if (error_.empty()) error_ = std::string(step) + " " + path_ + ": " + std::strerror(errno);
  failed_ = true;
}

bool optstream::close() {
  if (!open_) {
    if (error_.empty()) error_ = "not open";
    return false;
  }
  open_ = false;
  if (inPlace_) return CloseInPlace();
  bool complete = WriteOut();
  if (complete && ::fsync(descriptor_) != 0) Fail("sync");
  if (::close(descriptor_) != 0) Fail("close");
  descriptor_ = -1;
  if (!failed_ && std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) Fail("rename");
  if (failed_) ::unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
  bytes_ = std::string();
  return !failed_;
}

bool optstream::CloseInPlace() {
  struct stat info {};
  const bool regular = ::fstat(descriptor_, &info) == 0 && S_ISREG(info.st_mode);
  // The old bytes are written over, not cut off first: a write that fails part-way (a full
  // disk) puts them back into the room they had.
  std::string old;
  const bool kept = regular && ReadWhole(path_, info, old);
  const std::size_t size = bytes_.size();
  const bool complete = !failed_ && WriteOut();
  if (complete && regular && ::ftruncate(descriptor_, static_cast<off_t>(size)) != 0) Fail("truncate");
  if (!complete && kept) WriteWhole(descriptor_, old);
  // Only a regular file keeps what is synced.
  if (regular && ::fsync(descriptor_) != 0) Fail("sync");
  if (::close(descriptor_) != 0) Fail("close");
  descriptor_ = -1;
  bytes_ = std::string();
  return !failed_;
}

bool optstream::WriteOut() {
  if (!failed_ && !WriteAll(descriptor_, bytes_.data(), bytes_.size())) Fail("write");
  bytes_.clear();
  return !failed_;
}

bool optstream::good() const { return open_; }

void optstream::WriteBytes(const void* data, std::size_t size) {
  if (!open_) return;
  bytes_.append(static_cast<const char*>(data), size);
  if (!inPlace_ && bytes_.size() >= blockSize) WriteOut();
}

void optstream::WriteLittleEndian(std::uint64_t bits, std::size_t size) {
  unsigned char bytes[8];
  for (std::size_t i = 0; i < size; ++i, bits >>= 8) bytes[i] = static_cast<unsigned char>(bits & 0xFF);
  WriteBytes(bytes, size);
}

optstream& optstream::operator<<(int value) {
  WriteLittleEndian(static_cast<std::uint32_t>(value), 4);
  return *this;
}

optstream& optstream::operator<<(unsigned long value) {
  WriteLittleEndian(value, 8);
  return *this;
}

optstream& optstream::operator<<(bool value) {
  unsigned char byte = value ? 1 : 0;
  WriteBytes(&byte, 1);
  return *this;
}

optstream& optstream::WriteString(const std::string& value) {
  *this << static_cast<unsigned long>(value.size());
  WriteBytes(value.data(), value.size());
  return *this;
}

optstream& optstream::operator<<(const Persistent* object) {
  if (!open_) return *this;
  unsigned char marker = nullObject;
  if (object == nullptr) {
    WriteBytes(&marker, 1);
    return *this;
  }
  auto found = written_.find(object);
  if (found != written_.end()) {
    marker = objectReference;
    WriteBytes(&marker, 1);
    return *this << static_cast<unsigned long>(found->second);
  }
  // Entered before its fields, so a pointer back to it from inside is written as a reference.
  written_.emplace(object, written_.size());
  marker = newObject;
  WriteBytes(&marker, 1);
  return *this << *object;
}

optstream& optstream::operator<<(const Persistent& object) {
  if (!open_) return *this;
  WriteString(object.GetRealClassName());
  // ReadAndWrite serves both directions and so is not const; writing changes nothing.
  const_cast<Persistent&>(object).ReadAndWrite(*this, writing, 0);
  return *this;
}

iptstream::iptstream(const char* path) {
  if (path == nullptr) return;
  // Non-blocking, so that opening a FIFO cannot stall; only a regular file is read at all.
  const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return;
  const std::unique_ptr<const int, void (*)(const int*)> closer(&descriptor, [](const int* fd) { ::close(*fd); });
  struct stat info {};
  if (::fstat(descriptor, &info) != 0) return;
  if (!S_ISREG(info.st_mode)) {
    unreadable_ = "not a regular file";
    return;
  }
  const std::string tooLarge = "larger than " + std::to_string(maximumFileSize) + " bytes";
  if (info.st_size > static_cast<off_t>(maximumFileSize)) {
    unreadable_ = tooLarge;
    return;
  }
  bytes_.reserve(static_cast<std::size_t>(info.st_size));
  // Bounded also when the file grows while it is read.
  char buffer[1 << 16];
  for (;;) {
    const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      bytes_ = std::vector<char>();
      return;
    }
    if (count == 0) break;
    if (bytes_.size() + static_cast<std::size_t>(count) > maximumFileSize) {
      bytes_ = std::vector<char>();
      unreadable_ = tooLarge;
      return;
    }
    bytes_.insert(bytes_.end(), buffer, buffer + count);
  }
  open_ = true;
}

void iptstream::close() {
  bytes_ = std::vector<char>();
  position_ = 0;
  open_ = false;
}

void iptstream::Damaged(const std::string& what) const { DamagedAt(what, position_); }

void iptstream::DamagedAt(const std::string& what, std::size_t offset) const {
  throw NorvError("Damaged persistence file", what + " at byte " + std::to_string(offset), "");
}

void iptstream::ReadBytes(void* data, std::size_t size) {
  if (!open_) Damaged(unreadable_);
  if (size > bytes_.size() - position_) Damaged("file ends early");
  std::memcpy(data, bytes_.data() + position_, size);
  position_ += size;
}

iptstream& iptstream::operator>>(int& value) {
  unsigned char bytes[4];
  ReadBytes(bytes, sizeof bytes);
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = (bits << 8) | bytes[i];
  value = static_cast<int>(bits);
  return *this;
}

iptstream& iptstream::operator>>(unsigned long& value) {
  unsigned char bytes[8];
  ReadBytes(bytes, sizeof bytes);
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[i];
  value = bits;
  return *this;
}

iptstream& iptstream::operator>>(bool& value) {
  unsigned char byte = 0;
  ReadBytes(&byte, 1);
  value = byte != 0;
  return *this;
}

std::uint64_t iptstream::ReadLength(const char* what) {
  unsigned long length = 0;
  *this >> length;
  if (length > bytes_.size() - position_) DamagedAt(what, position_ - 8);
  return length;
}

iptstream& iptstream::ReadString(std::string& value) {
  std::uint64_t length = ReadLength("string longer than the file");
  value.assign(bytes_.data() + position_, length);
  position_ += length;
  return *this;
}

// Every element takes at least one byte, so a count beyond the bytes left is damage.
std::uint64_t iptstream::ReadCount() { return ReadLength("element count larger than the file"); }

iptstream& iptstream::operator>>(Persistent*& object) {
  object = ReadPointer(false);
  return *this;
}

Persistent* iptstream::ReadOwnedPointer() { return ReadPointer(true); }

Persistent* iptstream::ReadPointer(bool owning) {
  unsigned char marker = 0;
  ReadBytes(&marker, 1);
  if (marker == nullObject) return nullptr;
  if (marker == objectReference) {
    if (owning) DamagedAt("reference where an owned object is required", position_ - 1);
    unsigned long index = 0;
    *this >> index;
    if (index >= read_.size()) DamagedAt("reference to an object not read", position_ - 8);
    return read_[index].object;
  }
  if (marker != newObject) DamagedAt("unknown object marker", position_ - 1);

  std::size_t nameStart = position_;
  std::string name;
  ReadString(name);
  std::unique_ptr<Persistent> created(PersistentClassRegistry::Create(name));
  if (!created) DamagedAt("unknown class", nameStart);
  // Entered before its fields, so references back to it resolve; from here ReadRoot frees it.
  const std::size_t index = read_.size();
  read_.push_back(ReadObject{created.get(), false});
  Persistent* object = created.release();
  ReadFields(*object);
  // By index: the objects read in its fields may have moved read_.
  if (owning) read_[index].owned = true;
  return object;
}

iptstream& iptstream::operator>>(Persistent& object) {
  std::size_t nameStart = position_;
  std::string name;
  ReadString(name);
  if (name != object.GetRealClassName()) DamagedAt("embedded object of another class", nameStart);
  ReadFields(object);
  return *this;
}

void iptstream::ReadFields(Persistent& object) {
  if (depth_ >= maximumDepth) Damaged("objects nested too deeply");
  struct Nesting {
    int& depth;
    explicit Nesting(int& d) : depth(d) { ++depth; }
    ~Nesting() { --depth; }
  } nesting(depth_);
  object.ReadAndWrite(*this, reading, 0);
}

Persistent* iptstream::ReadRoot() {
  // Objects read before belong to whoever read them.
  const std::size_t first = read_.size();
  try {
    Persistent* root = nullptr;
    *this >> root;
    if (root == nullptr) Damaged("no object");
    if (position_ != bytes_.size()) Damaged("bytes after the object");
    for (std::size_t i = first; i < read_.size(); ++i)
      if (read_[i].object != root && !read_[i].owned) Damaged("object owned by nothing");
    return root;
  } catch (...) {
    FreeUnowned(first);
    throw;
  }
}

// Objects an owning container took over are freed by their owner's destructor.
void iptstream::FreeUnowned(std::size_t first) {
  for (std::size_t i = read_.size(); i-- > first;)
    if (!read_[i].owned) delete read_[i].object;
  read_.resize(first);
}
