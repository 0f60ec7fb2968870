#include "persist/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "framework/BoundedRead.h"
#include "persist/ClassRegistry.h"

namespace {

enum Marker : unsigned char { nullObject = 0, newObject = 1, objectReference = 2 };

// What the writer gathers before it hands the bytes to the file.
constexpr std::size_t blockSize = 1 << 16;

// A real component's file holds a few kilobytes (10 000 devices take a few megabytes): far
// beyond that it is no file this library saved, and must not cost its size in memory.
constexpr std::size_t maximumFileSize = std::size_t{64} << 20;

// Deep enough for any real component; a crafted file cannot exhaust the stack.
constexpr int maximumDepth = 256;

}  // namespace

optstream::optstream(const char* path) {
  if (path == nullptr) return;
  file_.emplace(path);
  open_ = file_->Opened();
}

optstream::~optstream() = default;

const std::string& optstream::error() const { return error_.empty() && file_ ? file_->error() : error_; }

void optstream::HandOver() {
  file_->Write(bytes_.data(), bytes_.size());
  bytes_.clear();
}

bool optstream::close() {
  if (!open_) {
    if (error().empty()) error_ = "not open";
    return false;
  }
  open_ = false;
  HandOver();
  bytes_ = std::string();
  return file_->Commit();
}


void optstream::WriteBytes(const void* data, std::size_t size) {
  if (!open_) return;
  bytes_.append(static_cast<const char*>(data), size);
  if (bytes_.size() >= blockSize) HandOver();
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
  // Bounded also when the file grows while it is read.
  switch (ReadBounded(descriptor, maximumFileSize, bytes_)) {
    case ReadEnd::whole:
      break;
    case ReadEnd::cut:
      bytes_ = std::string();
      unreadable_ = tooLarge;
      return;
    case ReadEnd::failed:
      return;
  }
  open_ = true;
}

void iptstream::close() {
  bytes_ = std::string();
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
