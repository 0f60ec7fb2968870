#include "framework/BoundedRead.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

ReadEnd ReadBounded(const std::function<long(char*, std::size_t)>& source, std::size_t limit, std::string& bytes,
                    std::size_t expected) {
  bytes.clear();
  std::size_t size = 0;
  for (;;) {
    // Room for one byte past the limit, or past what is expected: it tells a source that holds
    // more from one that ends there.
    if (size == bytes.size())
      bytes.resize(std::min(limit + 1, std::max({2 * size, expected + 1, std::size_t{1} << 14})));
    const long got = source(&bytes[size], bytes.size() - size);
    if (got < 0) {
      bytes = std::string();
      return ReadEnd::failed;
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
    if (size > limit) {
      bytes.resize(limit);
      return ReadEnd::cut;
    }
  }
  bytes.resize(size);
  return ReadEnd::whole;
}

ReadEnd ReadBounded(int descriptor, std::size_t limit, std::string& bytes) {
  // A regular file tells its size; the kernel's lists and pipes do not.
  struct stat info {};
  const off_t here = ::lseek(descriptor, 0, SEEK_CUR);
  const std::size_t expected = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && here >= 0 && info.st_size > here
                                   ? static_cast<std::size_t>(info.st_size - here)
                                   : 0;
  return ReadBounded(
      [descriptor](char* buffer, std::size_t size) -> long {
        for (;;) {
          const ssize_t got = ::read(descriptor, buffer, size);
          if (got >= 0 || errno != EINTR) return got;
        }
      },
      limit, bytes, std::min(expected, limit));
}

ReadEnd ReadBounded(std::istream& stream, std::size_t limit, std::string& bytes) {
  // A stream of a regular file tells the size of its rest by a seek; the kernel's lists do not.
  std::streambuf& buffer = *stream.rdbuf();
  const std::streampos here = buffer.pubseekoff(0, std::ios::cur, std::ios::in);
  std::size_t expected = 0;
  if (here != std::streampos(-1)) {
    const std::streampos end = buffer.pubseekoff(0, std::ios::end, std::ios::in);
    buffer.pubseekpos(here, std::ios::in);
    if (end > here) expected = std::min(static_cast<std::size_t>(end - here), limit);
  }
  return ReadBounded(
      [&stream](char* into, std::size_t size) -> long {
        stream.read(into, static_cast<std::streamsize>(size));
        return stream.bad() ? -1 : static_cast<long>(stream.gcount());
      },
      limit, bytes, expected);
}
