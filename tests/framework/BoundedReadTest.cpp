/*
 * Checks that ReadBounded keeps at most the given number of bytes and reports whether the source
 * ended, held more or failed. The table drives it with a scripted callable, the last test with a
 * file descriptor and a stream. A read that fails part way also leaves the output string empty.
 */
#include "framework/BoundedRead.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct BoundedCase {
  const char* name;
  std::vector<std::string> pieces;  // what the source gives, read by read; "!" fails
  std::size_t limit;
  ReadEnd end;
  std::string bytes;
};

class BoundedReads : public ::testing::TestWithParam<BoundedCase> {};

TEST_P(BoundedReads, KeepAtMostTheLimit) {
  const BoundedCase& c = GetParam();
  std::size_t next = 0;
  // Plays one piece per call, then 0 for the end of the data. The reader has to ask once more
  // after the limit is full: with limit 4, abcd then 0 is whole, but abcd then e is cut.
  const auto source = [&](char* buffer, std::size_t size) -> long {
    if (next == c.pieces.size()) return 0;
    const std::string& piece = c.pieces[next++];
    if (piece == "!") return -1;
    EXPECT_LE(piece.size(), size);
    piece.copy(buffer, size);
    return static_cast<long>(std::min(piece.size(), size));
  };
  // Old text must be gone in every case, even for an empty or failed source.
  std::string bytes = "left over";
  EXPECT_EQ(ReadBounded(source, c.limit, bytes), c.end);
  EXPECT_EQ(bytes, c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedReads,
    ::testing::Values(BoundedCase{"Empty", {}, 4, ReadEnd::whole, ""},
                      BoundedCase{"InPieces", {"ab", "c"}, 4, ReadEnd::whole, "abc"},
                      BoundedCase{"ExactlyTheLimit", {"abcd"}, 4, ReadEnd::whole, "abcd"},
                      BoundedCase{"OneByteMore", {"abcd", "e"}, 4, ReadEnd::cut, "abcd"},
                      BoundedCase{"FailsPartWay", {"ab", "!"}, 4, ReadEnd::failed, ""}),
    [](const ::testing::TestParamInfo<BoundedCase>& info) { return std::string(info.param.name); });

TEST(BoundedReadSources, DescriptorFromItsOffsetAndStream) {
  char path[] = "/tmp/bounded-read-XXXXXX";
  const int descriptor = mkstemp(path);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(write(descriptor, "header\nrest", 11), 11);
  ASSERT_EQ(lseek(descriptor, 7, SEEK_SET), 7);
  std::string bytes;
  EXPECT_EQ(ReadBounded(descriptor, 100, bytes), ReadEnd::whole);
  EXPECT_EQ(bytes, "rest");
  close(descriptor);
  unlink(path);

  const int directory = open("/tmp", O_RDONLY | O_DIRECTORY);
  // Opening a directory succeeds, but read on it fails, with EISDIR on Linux.
  EXPECT_EQ(ReadBounded(directory, 100, bytes), ReadEnd::failed);
  close(directory);

  std::istringstream stream("0123456789");
  EXPECT_EQ(ReadBounded(stream, 8, bytes), ReadEnd::cut);
  EXPECT_EQ(bytes, "01234567");
}

}  // namespace
