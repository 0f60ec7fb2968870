/*
 * Pins down the byte format of the stream layer and checks that iptstream reads back what
 * optstream writes. One test compares written files with literal bytes; the others read single
 * values or a whole object graph from a file. A writer is closed before its file is read. TearDown
 * runs after the test's locals are gone, so a nonzero Counted::live there means an object leaked
 * or freed twice.
 */
#include <climits>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "persist/TestObjects.h"
#include "support/ScratchDirectory.h"

namespace {

class StreamsTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(Counted::live, 0); }
  ScratchDirectory dir;
  const std::string file = dir.File("stream.bin");
};

struct LayoutCase {
  const char* name;
  std::function<void(optstream&)> write;
  std::string bytes;
};

TEST_F(StreamsTest, WritesTheDocumentedByteLayout) {
  Node shared(7, "x");
  Node root(1, "r");
  root.Adopt(new Node(2, "c"));
  std::vector<Node*> empty;
  // Numbers are little-endian: -2 is FE FF FF FF. Literals holding zero bytes carry an explicit
  // length, or the string would end at the first zero. A pointer starts with a marker byte, while
  // an embedded object is just class name and fields: 11 bytes for Tag and 9 for t. The second
  // write of shared adds 9 bytes, a marker and index 0, to the 35 of the first.
  const LayoutCase cases[] = {
      {"int -2", [](optstream& out) { out << -2; }, std::string("\xFE\xFF\xFF\xFF", 4)},
      {"unsigned long 1", [](optstream& out) { out << 1UL; }, std::string("\x01\0\0\0\0\0\0\0", 8)},
      {"true", [](optstream& out) { out << true; }, "\x01"},
      {"false", [](optstream& out) { out << false; }, std::string(1, '\0')},
      {"string", [](optstream& out) { out << std::string("ab"); }, std::string("\x02\0\0\0\0\0\0\0ab", 10)},
      {"empty container", [&](optstream& out) { PersistOwnedList(out, writing, empty); }, std::string(8, '\0')},
      {"null pointer", [](optstream& out) { out << static_cast<const Persistent*>(nullptr); },
       std::string(1, '\0')},
      {"pointer written twice",
       [&](optstream& out) { out << static_cast<const Persistent*>(&shared) << static_cast<const Persistent*>(&shared); },
       Bytes().Childless(7, "x").Null().Reference(0).str()},
      {"embedded object", [&](optstream& out) { out << static_cast<const Persistent&>(Tag("t")); },
       Bytes().Text("Tag").Text("t").str()},
      // The root is in the table before its fields, so the child's back pointer is a reference.
      {"back pointer to the object being written",
       [&](optstream& out) { out << static_cast<const Persistent*>(&root); },
       Bytes().NodeHead(1, "r").Long(1).Childless(2, "c").Reference(0).Null().str()},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new stream per case starts its object table afresh, which is why shared and root both have
    // index 0.
    optstream out(file.c_str());
    c.write(out);
    ASSERT_TRUE(out.close());
    EXPECT_EQ(ReadFile(file), c.bytes);
  }
}

TEST_F(StreamsTest, PrimitivesReadBackUnchanged) {
  const int ints[] = {INT_MIN, -2, 0, 1, INT_MAX};
  const unsigned long longs[] = {0, 1, 1UL << 40, ULONG_MAX};
  const std::string strings[] = {"", "Mouse Pointer Test", std::string("a\0b", 3)};
  {
    optstream out(file.c_str());
    // The bytes carry no type or name, so the reads below must repeat this order and these types.
    for (int value : ints) out << value;
    for (unsigned long value : longs) out << value;
    out << true << false;
    for (const std::string& value : strings) out << value;
    ASSERT_TRUE(out.close());
  }
  iptstream in(file.c_str());
  ASSERT_TRUE(in.good());
  for (int expected : ints) {
    int value = 0;
    in >> value;
    EXPECT_EQ(value, expected);
  }
  for (unsigned long expected : longs) {
    unsigned long value = 0;
    in >> value;
    EXPECT_EQ(value, expected);
  }
  // Each starts as the opposite of the expected value, so a read that stores nothing shows.
  bool yes = false, no = true;
  in >> yes >> no;
  EXPECT_TRUE(yes);
  EXPECT_FALSE(no);
  for (const std::string& expected : strings) {
    std::string value;
    in >> value;
    EXPECT_EQ(value, expected);
  }
}

TEST_F(StreamsTest, AnyNonZeroByteReadsAsTrue) {
  WriteFile(file, "\x07");
  iptstream in(file.c_str());
  bool value = false;
  in >> value;
  EXPECT_TRUE(value);
}

// Two members, nested children with back pointers, a null child, and references into the tree.
std::unique_ptr<Bag> MakeBag() {
  auto bag = std::make_unique<Bag>();
  bag->flag = true;
  bag->size = 1UL << 40;
  bag->tags = {Tag("a"), Tag("b")};
  Node* m2 = new Node(2, "m2");
  Node* m1 = new Node(1, "m1");
  Node* c1 = m1->Adopt(new Node(11, "c1"));
  Node* c2 = m1->Adopt(new Node(12, "c2"));
  m1->children.push_back(nullptr);
  Node* g = c2->Adopt(new Node(121, "g"));
  // TextLess puts m1 ahead of m2 whatever the order here.
  bag->members = {m2, m1};
  bag->favourites = {c1, nullptr, m2, g};
  return bag;
}

TEST_F(StreamsTest, ObjectGraphReadsBackWithItsSharing) {
  {
    // The saved bag dies with this block, so nothing read below can lean on its objects.
    std::unique_ptr<Bag> bag = MakeBag();
    optstream out(file.c_str());
    out << static_cast<const Persistent*>(bag.get());
    ASSERT_TRUE(out.close());
  }
  iptstream in(file.c_str());
  std::unique_ptr<Persistent> root(in.ReadRoot());
  auto* bag = dynamic_cast<Bag*>(root.get());
  ASSERT_NE(bag, nullptr);
  EXPECT_TRUE(bag->flag);
  EXPECT_EQ(bag->size, 1UL << 40);
  ASSERT_EQ(bag->tags.size(), 2u);
  EXPECT_EQ(bag->tags[1].label, "b");
  ASSERT_EQ(bag->members.size(), 2u);
  Node* m1 = *bag->members.begin();
  Node* m2 = *bag->members.rbegin();
  EXPECT_EQ(m1->text, "m1");
  EXPECT_EQ(m2->number, 2);
  EXPECT_EQ(m1->parent, nullptr);
  ASSERT_EQ(m1->children.size(), 3u);
  EXPECT_EQ(m1->children[2], nullptr);
  Node* c1 = m1->children[0];
  Node* c2 = m1->children[1];
  EXPECT_EQ(c1->parent, m1);
  ASSERT_EQ(c2->children.size(), 1u);
  Node* g = c2->children[0];
  EXPECT_EQ(g->parent, c2);
  // Compares addresses: each favourite must be the very node in the tree, not a copy with equal
  // fields.
  EXPECT_EQ(bag->favourites, (std::vector<Node*>{c1, nullptr, m2, g}));
}

}  // namespace
