/*
 * Checks how an event node is opened, read and lost, using a FIFO in a scratch directory in place
 * of a device. The fixture holds the writing end while each test opens an EventNode on the same
 * path, so bytes written by the test come out of Read as input records. Closing the writing end
 * plays the unplugging of the device. The writer has to be open before the node reads, or an empty
 * FIFO would look like one that has ended.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "input/EventNode.h"
#include "support/ScratchDirectory.h"

namespace {

// The time is fixed and not zero, so equal arguments give equal bytes and a record joined at the
// wrong place shows in its time too.
input_event Button(unsigned short code, int value) {
  input_event record{};
  record.time.tv_sec = 1700000000;
  record.time.tv_usec = 250000;
  record.type = EV_KEY;
  record.code = code;
  record.value = value;
  return record;
}

bool Same(const input_event& a, const input_event& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A stand-in event node: a FIFO whose writing end the test holds.
class StandInNode : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
    // Opening a FIFO for writing only would wait for a reader. On Linux, O_RDWR returns at once.
    writer = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0) << std::strerror(errno);
  }
  void TearDown() override {
    if (writer >= 0) close(writer);
  }
  void Write(const void* bytes, std::size_t size) { ASSERT_EQ(write(writer, bytes, size), static_cast<ssize_t>(size)); }
  // Closes the only writing end: the reader still gets what is buffered, then the end of input.
  // The -1 keeps TearDown from closing the descriptor again.
  void Unplug() {
    close(writer);
    writer = -1;
  }

  // Must stay above path, whose initialiser calls it; members are initialised in the order of
  // their declaration.
  ScratchDirectory scratch;
  const std::string path = scratch.File("event7");
  int writer = -1;
};

TEST_F(StandInNode, OpensForReadingOnlyWithoutBlockingAndNotIntoChildren) {
  EventNode node(path);
  ASSERT_TRUE(node.IsOpen()) << std::strerror(node.Error());
  const int status = fcntl(node.Descriptor(), F_GETFL);
  // O_RDONLY is 0 on Linux, so it cannot be tested as a bit; the access mode has to be masked out
  // and compared.
  EXPECT_EQ(status & O_ACCMODE, O_RDONLY);
  EXPECT_TRUE(status & O_NONBLOCK);
  EXPECT_TRUE(fcntl(node.Descriptor(), F_GETFD) & FD_CLOEXEC);
  // A FIFO knows no grab (ENOTTY): no error.
  EXPECT_TRUE(node.CheckNotGrabbed());
  EXPECT_EQ(node.Error(), 0);
}

TEST_F(StandInNode, ReadsWholeRecordsAlsoWhenOneComesInTwoWrites) {
  EventNode node(path);
  std::vector<input_event> records;
  EXPECT_TRUE(node.Read(records)) << "nothing waiting is no end";
  EXPECT_TRUE(records.empty());

  const input_event first[] = {Button(BTN_LEFT, 1), Button(BTN_LEFT, 0)};
  const input_event split = Button(BTN_RIGHT, 1);
  const auto* splitBytes = reinterpret_cast<const unsigned char*>(&split);
  Write(first, sizeof first);
  // Ten bytes are less than one record, so the Read below must return the two whole ones and keep
  // these for later.
  Write(splitBytes, 10);
  ASSERT_TRUE(node.Read(records));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(Same(records[0], first[0]));
  EXPECT_TRUE(Same(records[1], first[1]));

  Write(splitBytes + 10, sizeof split - 10);
  ASSERT_TRUE(node.Read(records));
  // Read appends: the two earlier records are still there, and the completed one comes third.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_TRUE(Same(records[2], split));
}

TEST_F(StandInNode, EndOfInputIsAnUnplug) {
  EventNode node(path);
  const input_event press = Button(BTN_LEFT, 1);
  Write(&press, sizeof press);
  Unplug();
  std::vector<input_event> records;
  EXPECT_TRUE(node.Read(records));
  EXPECT_EQ(records.size(), 1u) << "what was written before the end is read";
  // The end shows only in the Read after the last record. It is no error, so Error stays 0, but
  // the node is closed and later reads fail too.
  EXPECT_FALSE(node.Read(records));
  EXPECT_TRUE(node.Ended());
  EXPECT_EQ(node.Error(), 0);
  EXPECT_FALSE(node.IsOpen());
  EXPECT_FALSE(node.Read(records));
}

TEST_F(StandInNode, AMissingNodeTellsWhy) {
  EventNode node(scratch.File("event8"));
  EXPECT_FALSE(node.IsOpen());
  EXPECT_EQ(node.Error(), ENOENT);
  std::vector<input_event> records;
  EXPECT_FALSE(node.Read(records));
}

}  // namespace
