#include "util/FileLock.h"

#include <unistd.h>

namespace {

// The file's length, with the position left where it was; -1 when the file cannot seek.
off_t RegionLength(int fd) {
  const off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0) return -1;
  const off_t length = lseek(fd, 0, SEEK_END);
  return lseek(fd, position, SEEK_SET) < 0 ? -1 : length;
}

}  // namespace

int lockfile(int fd) { return lockf(fd, F_LOCK, RegionLength(fd)); }

int unlockfile(int fd) { return lockf(fd, F_ULOCK, RegionLength(fd)); }
