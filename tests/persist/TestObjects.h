#pragma once
// Small persistable classes that exercise every field kind of the stream layer.
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "persist/Streams.h"

// Counts live objects, so a test sees every object a failed read created freed exactly once.
class Counted {
 public:
  Counted() { ++live; }
  Counted(const Counted&) { ++live; }
  Counted& operator=(const Counted&) { return *this; }
  ~Counted() { --live; }
  static int live;
};

// A value held by value in a list.
class Tag : public Persistent, Counted {
 public:
  Tag() = default;
  explicit Tag(const std::string& l) : label(l) {}
  void ReadAndWrite(ptstream& stream, direction d, unsigned int) override { Persist(stream, d, label); }
  void CopyFromPointer(const Persistent*) override {}
  const char* GetRealClassName() const override { return "Tag"; }
  Persistent* CreateCopy() const override { return new Tag(*this); }
  std::string label;
};

// A tree node: owns its children and points back at its parent without owning it.
class Node : public Persistent, Counted {
 public:
  Node() = default;
  Node(int n, const std::string& t) : number(n), text(t) {}
  Node(const Node&) = delete;
  ~Node() override {
    for (Node* child : children) delete child;
  }
  Node* Adopt(Node* child) {
    children.push_back(child);
    child->parent = this;
    return child;
  }
  // A number the reader refuses, standing for any failure inside a class's own fields.
  static constexpr int explosive = 666;
  void ReadAndWrite(ptstream& stream, direction d, unsigned int) override {
    Persist(stream, d, number);
    if (d == reading && number == explosive) throw std::runtime_error("explosive node");
    Persist(stream, d, text);
    PersistOwnedList(stream, d, children);
    PersistPointer(stream, d, parent);
  }
  void CopyFromPointer(const Persistent*) override {}
  const char* GetRealClassName() const override { return "Node"; }
  Persistent* CreateCopy() const override { return nullptr; }

  int number = 0;
  std::string text;
  std::vector<Node*> children;
  Node* parent = nullptr;
};

struct TextLess {
  bool operator()(const Node* a, const Node* b) const { return a->text < b->text; }
};

// The root of a whole file: values, an owned keyed set and a list of references.
class Bag : public Persistent, Counted {
 public:
  Bag() = default;
  Bag(const Bag&) = delete;
  ~Bag() override {
    for (Node* member : members) delete member;
  }
  void ReadAndWrite(ptstream& stream, direction d, unsigned int) override {
    Persist(stream, d, flag);
    Persist(stream, d, size);
    PersistValueList(stream, d, tags);
    PersistOwnedSet(stream, d, members);
    PersistPointerList(stream, d, favourites);
  }
  void CopyFromPointer(const Persistent*) override {}
  const char* GetRealClassName() const override { return "Bag"; }
  Persistent* CreateCopy() const override { return nullptr; }

  bool flag = false;
  unsigned long size = 0;
  std::vector<Tag> tags;
  std::set<Node*, TextLess> members;
  std::vector<Node*> favourites;
};

// Registered, but no Node: for elements and pointers of the wrong class.
class Leaf : public Persistent, Counted {
 public:
  void ReadAndWrite(ptstream&, direction, unsigned int) override {}
  void CopyFromPointer(const Persistent*) override {}
  const char* GetRealClassName() const override { return "Leaf"; }
  Persistent* CreateCopy() const override { return new Leaf; }
};

// Builds the bytes of a hand-made persistence file.
class Bytes {
 public:
  Bytes& Byte(unsigned char value);
  Bytes& Int(int value);
  Bytes& Long(std::uint64_t value);
  Bytes& Text(const std::string& value);
  Bytes& Null() { return Byte(0); }
  Bytes& New(const std::string& className) { return Byte(1).Text(className); }
  Bytes& Reference(std::uint64_t index) { return Byte(2).Long(index); }
  // A node with no children and the given parent field still to follow.
  Bytes& NodeHead(int number, const std::string& text) { return New("Node").Int(number).Text(text); }
  Bytes& Childless(int number, const std::string& text) { return NodeHead(number, text).Long(0); }
  const std::string& str() const { return data; }

 private:
  std::string data;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
