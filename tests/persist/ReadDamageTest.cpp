/*
 * Feeds hand-made and altered files to iptstream and checks that bad bytes end in the damage error
 * with no object leaked or freed twice. Bytes builds a file field by field, DamageOf writes it to
 * the scratch file and reads it as a root, and Counted::live must then be zero. The expected
 * offsets follow from the layout: a marker byte (0 null, 1 new object, 2 reference), eight-byte
 * lengths, counts and indices, and four-byte ints. The last tests damage a really saved Bag
 * instead.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "persist/TestObjects.h"
#include "support/ScratchDirectory.h"

namespace {

class ReadDamageTest : public ::testing::Test {
 protected:
  // A leak in one test should not fail the ones after it.
  void SetUp() override { Counted::live = 0; }
  void TearDown() override { EXPECT_EQ(Counted::live, 0) << "objects leaked or freed twice"; }

  // Reads the bytes as a whole file; the error's XML when it is the damage error, else "".
  std::string DamageOf(const std::string& bytes) {
    WriteFile(file, bytes);
    iptstream in(file.c_str());
    try {
      // A successful read hands the object to the caller, so it is deleted here. An exception
      // other than NorvError escapes and fails the test.
      delete in.ReadRoot();
    } catch (const NorvError& error) {
      EXPECT_EQ(error.GetCaption(), "Damaged persistence file");
      return error.GetXml();
    }
    return "";
  }

  ScratchDirectory dir;
  const std::string file = dir.File("state.bin");
};

struct DamageCase {
  const char* name;
  std::string bytes;
  std::string what;
};

// Comes to 37 bytes: 12 for marker and class name, 1 for flag, then size, an empty tag count and
// the member count at 8 each. The caller adds the members and the favourites count.
Bytes BagHead(std::uint64_t members) { return Bytes().New("Bag").Byte(0).Long(0).Long(0).Long(members); }

// A chain of nodes, each the only child of the one before.
std::string Chain(int depth) {
  Bytes bytes;
  // Each head with its child count takes 33 bytes: 13 for marker and class name, 4 for the number,
  // 8 for the empty text and 8 for the count.
  for (int i = 1; i < depth; ++i) bytes.NodeHead(i, "").Long(1);
  bytes.Childless(depth, "").Null();
  // The parent fields of the enclosing nodes come after their children, innermost first, and close
  // the chain.
  for (int i = 1; i < depth; ++i) bytes.Null();
  return bytes.str();
}

TEST_F(ReadDamageTest, EveryKindOfDamageRaisesAndFreesWhatWasRead) {
  // Offsets count from the start of the file. A Childless node with a one-letter text takes 34
  // bytes, so the bad index after the next marker is at byte 35. Two equal keys show at 37 + 35 +
  // 35 = 107, once the second node is complete. In Chain(257), 256 nodes take 8448 bytes and the
  // last one's marker and class name 13 more, giving 8461: the limit strikes before its fields are
  // read.
  const DamageCase cases[] = {
      {"empty file", "", "file ends early at byte 0"},
      {"unknown marker", Bytes().Byte(3).str(), "unknown object marker at byte 0"},
      {"null root", Bytes().Null().str(), "no object at byte 1"},
      {"reference as root", Bytes().Reference(0).str(), "reference to an object not read at byte 1"},
      {"unknown class", Bytes().New("Nope").str(), "unknown class at byte 1"},
      {"absurd class name length", Bytes().Byte(1).Long(1ULL << 62).str(), "string longer than the file at byte 1"},
      {"absurd string length", Bytes().New("Node").Int(1).Long(1000).Text("x").str(),
       "string longer than the file at byte 17"},
      {"absurd count", Bytes().NodeHead(1, "a").Long(1ULL << 40).Null().str(),
       "element count larger than the file at byte 26"},
      {"truncated field", Bytes().NodeHead(1, "a").Byte(0).str(), "file ends early at byte 26"},
      {"index out of range", Bytes().Childless(1, "a").Reference(1).str(),
       "reference to an object not read at byte 35"},
      {"reference in an owning list", Bytes().NodeHead(1, "a").Long(1).Reference(0).Null().str(),
       "reference where an owned object is required at byte 34"},
      {"list element of another class", Bytes().NodeHead(1, "a").Long(1).New("Leaf").Null().str(),
       "list element of the wrong class at byte 47"},
      {"pointer to another class", Bytes().Childless(1, "a").New("Leaf").str(),
       "object of the wrong class at byte 47"},
      {"embedded object of another class", Bytes().New("Bag").Byte(0).Long(0).Long(1).Text("Tog").Text("").str(),
       "embedded object of another class at byte 29"},
      {"null in a set", BagHead(1).Null().Long(0).str(), "null or foreign set element at byte 38"},
      {"foreign set element", BagHead(1).New("Leaf").Long(0).str(), "null or foreign set element at byte 50"},
      {"two equal set keys", BagHead(2).Childless(1, "k").Null().Childless(2, "k").Null().Long(0).str(),
       "two set elements with equal keys at byte 107"},
      {"object owned by nothing", Bytes().Childless(1, "a").Childless(2, "b").Null().str(),
       "object owned by nothing at byte 69"},
      {"bytes after the object", Bytes().Childless(1, "a").Null().Byte(0).str(), "bytes after the object at byte 35"},
      {"nesting beyond the limit", Chain(257), "objects nested too deeply at byte 8461"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(DamageOf(c.bytes).find(c.what), std::string::npos) << DamageOf(c.bytes);
    EXPECT_EQ(Counted::live, 0);
  }
}

TEST_F(ReadDamageTest, NestingUpToTheLimitReads) { EXPECT_EQ(DamageOf(Chain(256)), ""); }

TEST_F(ReadDamageTest, MissingFileRaisesOnFirstRead) {
  iptstream in(dir.File("missing").c_str());
  // Opening does not throw here; good() tells of the failure and the first read raises it.
  EXPECT_FALSE(in.good());
  EXPECT_THROW(in.ReadRoot(), NorvError);
  iptstream directory(dir.Path().c_str());
  EXPECT_FALSE(directory.good());
}

// What is no regular file, or far larger than any save, is never read (a FIFO would block,
// /dev/zero would never end) and its damage says why.
TEST_F(ReadDamageTest, OnlyARegularFileOfSaneSizeIsRead) {
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  WriteFile(file, "x");
  // One byte over the limit, as 64 << 20 is 67108864. truncate extends an existing file, hence the
  // write before it.
  ASSERT_EQ(truncate(file.c_str(), (off_t{64} << 20) + 1), 0);
  const struct {
    std::string path;
    const char* why;
  } cases[] = {{dir.File("fifo"), "not a regular file"},
               {"/dev/zero", "not a regular file"},
               {dir.Path(), "not a regular file"},
               {file, "larger than 67108864 bytes"}};
  for (const auto& c : cases) {
    iptstream in(c.path.c_str());
    EXPECT_FALSE(in.good()) << c.path;
    try {
      delete in.ReadRoot();
      ADD_FAILURE() << c.path << " read";
    } catch (const NorvError& error) {
      EXPECT_NE(error.GetXml().find(c.why), std::string::npos) << error.GetXml();
    }
  }
}

// A class's own failure mid-read: whatever it leaves behind is freed exactly once.
TEST_F(ReadDamageTest, FailureInsideAnObjectFreesEveryObjectOnce) {
  const int boom = Node::explosive;
  // Node throws right after reading its number, so the bytes behind boom go unread. Indices follow
  // the order of reading: in the second case r is 0, c is 1 and g is 2, so g's parent is
  // Reference(1) and c's is Reference(0). In the third the failing node is r's parent, a pointer
  // that owns nothing.
  const std::pair<const char*, std::string> cases[] = {
      {"root", Bytes().Childless(boom, "r").Null().str()},
      {"after an owned child with a grandchild",
       Bytes().NodeHead(1, "r").Long(2)
           .NodeHead(2, "c").Long(1).Childless(3, "g").Reference(1).Reference(0)
           .Childless(boom, "x").Reference(0).Null().str()},
      {"in an object nobody owns yet", Bytes().Childless(1, "r").Childless(boom, "p").Null().str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    WriteFile(file, c.second);
    iptstream in(file.c_str());
    EXPECT_THROW(in.ReadRoot(), std::runtime_error);
    EXPECT_EQ(Counted::live, 0);
  }
}

TEST_F(ReadDamageTest, FailedRootLeavesObjectsReadBeforeToTheirReader) {
  WriteFile(file, Bytes().Childless(1, "a").Null().Byte(3).str());
  iptstream in(file.c_str());
  Persistent* first = nullptr;
  in >> first;
  // Once the read returns, the object is the caller's. The failing read must leave it alone, so
  // live stays 1 until owner frees it.
  std::unique_ptr<Persistent> owner(first);
  EXPECT_THROW(in.ReadRoot(), NorvError);
  EXPECT_EQ(Counted::live, 1);
}

// Objects read before and freed by their reader: a later object the allocator places where an
// owned one was is still owned by nothing, and freed once.
TEST_F(ReadDamageTest, AnOwnedObjectFreedBeforeLendsNoOwnershipToItsAddress) {
  // The first tree is p with its owned child c. In the second, x is merely r's parent, so the read
  // must fail even if x lands on c's old address.
  WriteFile(file, Bytes().NodeHead(1, "p").Long(1).Childless(2, "c").Reference(0).Null()
                      .Childless(3, "r").Childless(4, "x").Null().str());
  iptstream in(file.c_str());
  Persistent* first = nullptr;
  in >> first;
  delete first;
  EXPECT_THROW(delete in.ReadRoot(), NorvError);
  EXPECT_EQ(Counted::live, 0);
}

// A real file with every field kind, for the damage loops below.
std::string SavedBag(const std::string& path) {
  Bag bag;
  bag.flag = true;
  bag.size = 3;
  bag.tags = {Tag("t1"), Tag("t2")};
  Node* m1 = new Node(1, "m1");
  Node* c = m1->Adopt(new Node(2, "c"));
  c->Adopt(new Node(3, "g"));
  m1->children.push_back(nullptr);
  Node* m2 = new Node(4, "m2");
  bag.members = {m1, m2};
  // By the time favourites are written, c and m2 have gone out under members, so references stand
  // here.
  bag.favourites = {c, m2, nullptr};
  optstream out(path.c_str());
  out << static_cast<const Persistent*>(&bag);
  EXPECT_TRUE(out.close());
  return ReadFile(path);
}

TEST_F(ReadDamageTest, EveryTruncationIsDamage) {
  const std::string whole = SavedBag(file);
  // The undamaged file must read, or the failures below would prove nothing.
  ASSERT_EQ(DamageOf(whole), "");
  for (std::size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_NE(DamageOf(whole.substr(0, length)), "");
    ASSERT_EQ(Counted::live, 0);
  }
}

// Each changed byte either still reads or raises the damage error; nothing crashes or leaks.
TEST_F(ReadDamageTest, ChangedBytesReadOrRaiseDamage) {
  const std::string whole = SavedBag(file);
  // Flips the whole byte, its lowest or its highest bit, or sets it to 0, 2 or 0x7F; 0 and 2 are
  // also the null and reference markers.
  const std::function<char(char)> changes[] = {
      [](char b) { return static_cast<char>(b ^ 0xFF); }, [](char b) { return static_cast<char>(b ^ 0x01); },
      [](char b) { return static_cast<char>(b ^ 0x80); }, [](char) { return '\0'; },
      [](char) { return '\x02'; }, [](char) { return '\x7F'; }};
  int damaged = 0;
  for (const auto& change : changes) {
    for (std::size_t at = 0; at < whole.size(); ++at) {
      SCOPED_TRACE(at);
      std::string bytes = whole;
      bytes[at] = change(bytes[at]);
      if (!DamageOf(bytes).empty()) ++damaged;
      ASSERT_EQ(Counted::live, 0);
    }
  }
  EXPECT_GT(damaged, 0);
}

}  // namespace
