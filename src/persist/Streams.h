#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/NorvError.h"
#include "persist/FileReplacement.h"
#include "persist/Persistent.h"

class ptstream {
 public:
  virtual ~ptstream() = default;
};

// Writes a persistence file: encodes the objects and hands the bytes to the file's
// replacement (FileReplacement), which decides how the file gets them; a stream destroyed
// without close() (an error during the save) leaves the previous file as it was.
class optstream : public ptstream {
 public:
  explicit optstream(const char* path);
  ~optstream() override;
  optstream(const optstream&) = delete;
  optstream& operator=(const optstream&) = delete;

  // Returns whether the file now holds the complete stream.
  bool close();
  bool good() const { return open_; }
  // Why the save failed ("" while it has not): the step and the system's reason.
  const std::string& error() const;

  optstream& operator<<(int value);            // 4 bytes, little-endian
  optstream& operator<<(unsigned long value);  // 8 bytes, little-endian
  optstream& operator<<(bool value);           // 1 byte
  optstream& operator<<(const std::string& value) { return WriteString(value); }
  optstream& WriteString(const std::string& value);  // 8-byte length, then the bytes
  // 0 = null; 1 = new object: class name, then its fields; 2 = 8-byte index of an object
  // already written.
  optstream& operator<<(const Persistent* object);
  // Embedded object: class name, then its fields.
  optstream& operator<<(const Persistent& object);

 private:
  void WriteBytes(const void* data, std::size_t size);
  // The low `size` bytes of `bits`, least significant first.
  void WriteLittleEndian(std::uint64_t bits, std::size_t size);
  // Hands the gathered bytes to the file.
  void HandOver();

  std::optional<FileReplacement> file_;
  bool open_ = false;
  std::string error_;
  // Gathered into blocks, so a large component needs no copy in memory.
  std::string bytes_;
  std::unordered_map<const Persistent*, std::uint64_t> written_;
};

// Reads a persistence file. The file is never trusted: every length, count, marker,
// index and class name is checked, and any damage raises
// NorvError("Damaged persistence file", <what and where>, ""). The whole file is read at
// construction, only when it is a regular file of at most 64 MiB; when it is not or cannot be
// read, good() is false and every read raises that error.
class iptstream : public ptstream {
 public:
  explicit iptstream(const char* path);
  ~iptstream() override = default;
  iptstream(const iptstream&) = delete;
  iptstream& operator=(const iptstream&) = delete;

  void close();
  bool good() const { return open_; }

  iptstream& operator>>(int& value);
  iptstream& operator>>(unsigned long& value);
  iptstream& operator>>(bool& value);
  iptstream& operator>>(std::string& value) { return ReadString(value); }
  iptstream& ReadString(std::string& value);
  // A pointer that does not own what it points to: null, a new object or one already read.
  iptstream& operator>>(Persistent*& object);
  // An embedded object: the class name in the file must be the object's own.
  iptstream& operator>>(Persistent& object);

  // For owning containers: null or a new object, never one already read. The object is
  // then owned by the container and no longer by the stream's clean-up.
  Persistent* ReadOwnedPointer();
  // Reads a container element count, checked against the bytes left.
  std::uint64_t ReadCount();

  // Reads the one object of a whole file. On damage every object the read created is
  // freed before the error leaves; an object that ends up owned by nobody is damage too.
  Persistent* ReadRoot();

  [[noreturn]] void Damaged(const std::string& what) const;

 private:
  [[noreturn]] void DamagedAt(const std::string& what, std::size_t offset) const;
  void ReadBytes(void* data, std::size_t size);
  std::uint64_t ReadLength(const char* what);
  Persistent* ReadPointer(bool owning);
  void ReadFields(Persistent& object);
  // Frees the objects from read_[first] on that no owning container took over.
  void FreeUnowned(std::size_t first);

  std::string bytes_;
  std::size_t position_ = 0;
  bool open_ = false;
  std::string unreadable_ = "file not readable";  // why, when not open
  struct ReadObject {
    Persistent* object;
    bool owned;  // taken over by an owning container
  };
  // Objects in order of first appearance, so a reference's index is its place here. Whether
  // one is owned is kept beside it, not in a set keyed by address: no node and cache miss per
  // object, and an address freed and reused cannot pass for an owned object.
  std::vector<ReadObject> read_;
  int depth_ = 0;
};

// Reads `field` on a reading pass and writes it otherwise.
template <class T>
void Persist(ptstream& stream, direction d, T& field) {
  if (d == reading)
    static_cast<iptstream&>(stream) >> field;
  else
    static_cast<optstream&>(stream) << field;
}

// A pointer read into a typed field; the dynamic type is checked.
template <class T>
iptstream& ReadTyped(iptstream& stream, T*& field) {
  Persistent* object = nullptr;
  stream >> object;
  field = dynamic_cast<T*>(object);
  if (object != nullptr && field == nullptr) stream.Damaged("object of the wrong class");
  return stream;
}

// A non-owning pointer field (a test's device, say).
template <class T>
void PersistPointer(ptstream& stream, direction d, T*& field) {
  if (d == reading)
    ReadTyped(static_cast<iptstream&>(stream), field);
  else
    static_cast<optstream&>(stream) << static_cast<const Persistent*>(field);
}

// An owning list: count, then each element as an object pointer. Reading appends.
template <class T>
void PersistOwnedList(ptstream& stream, direction d, std::vector<T*>& list) {
  if (d == reading) {
    auto& in = static_cast<iptstream&>(stream);
    for (std::uint64_t n = in.ReadCount(); n > 0; --n) {
      Persistent* object = in.ReadOwnedPointer();
      T* element = dynamic_cast<T*>(object);
      if (object != nullptr && element == nullptr) {
        delete object;
        in.Damaged("list element of the wrong class");
      }
      list.push_back(element);
    }
  } else {
    auto& out = static_cast<optstream&>(stream);
    out << static_cast<unsigned long>(list.size());
    for (const T* element : list) out << static_cast<const Persistent*>(element);
  }
}

// A list that refers to objects it does not own (a parameter list). Reading appends.
template <class T>
void PersistPointerList(ptstream& stream, direction d, std::vector<T*>& list) {
  if (d == reading) {
    auto& in = static_cast<iptstream&>(stream);
    for (std::uint64_t n = in.ReadCount(); n > 0; --n) {
      T* element = nullptr;
      ReadTyped(in, element);
      list.push_back(element);
    }
  } else {
    auto& out = static_cast<optstream&>(stream);
    out << static_cast<unsigned long>(list.size());
    for (const T* element : list) out << static_cast<const Persistent*>(element);
  }
}

// A list of objects held by value (interfaces): count, then each as an embedded object.
template <class T>
void PersistValueList(ptstream& stream, direction d, std::vector<T>& list) {
  if (d == reading) {
    auto& in = static_cast<iptstream&>(stream);
    for (std::uint64_t n = in.ReadCount(); n > 0; --n) {
      T element;
      in >> static_cast<Persistent&>(element);
      list.push_back(element);
    }
  } else {
    auto& out = static_cast<optstream&>(stream);
    out << static_cast<unsigned long>(list.size());
    for (const T& element : list) out << static_cast<const Persistent&>(element);
  }
}

// An owning ordered set (the component's devices): neither null nor two equal keys.
template <class T, class Compare>
void PersistOwnedSet(ptstream& stream, direction d, std::set<T*, Compare>& set) {
  if (d == reading) {
    auto& in = static_cast<iptstream&>(stream);
    for (std::uint64_t n = in.ReadCount(); n > 0; --n) {
      Persistent* object = in.ReadOwnedPointer();
      T* element = dynamic_cast<T*>(object);
      // A saved set comes back in its own order: hinted at the end, each insertion is constant.
      if (element == nullptr || *set.insert(set.end(), element) != element) {
        delete object;
        in.Damaged(element == nullptr ? "null or foreign set element" : "two set elements with equal keys");
      }
    }
  } else {
    auto& out = static_cast<optstream&>(stream);
    out << static_cast<unsigned long>(set.size());
    for (const T* element : set) out << static_cast<const Persistent*>(element);
  }
}
