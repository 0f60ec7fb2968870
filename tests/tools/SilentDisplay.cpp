/*
 * Claims the first display number from 52 to 89 that is free, by listening at both its abstract
 * name and its socket path. A number counts only when both are had; otherwise name_ and path_ stay
 * empty and the destructor unlinks nothing.
 */
#include "SilentDisplay.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace {
// A socket listening at the address; -1 when it cannot be had.
int Listen(const std::string& address, bool abstract) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un where = {};
  where.sun_family = AF_UNIX;
  // An abstract name starts with a NUL byte.
  std::memcpy(where.sun_path + (abstract ? 1 : 0), address.data(), address.size());
  // Every byte within the length belongs to an abstract name, so it is counted exactly: for
  // /tmp/.X11-unix/X52 that is 2 + 18 + 1 = 21.
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size() + (abstract ? 1 : 0));
  if (bind(fd, reinterpret_cast<sockaddr*>(&where), length) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}
}  // namespace

SilentDisplay::SilentDisplay() {
  mkdir("/tmp/.X11-unix", 01777);
  for (int number = 52; number < 90 && name_.empty(); ++number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    struct stat info;
    // lstat also counts a dangling link as taken.
    if (lstat(path.c_str(), &info) == 0 || lstat(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), &info) == 0)
      continue;
    sockets_[0] = Listen(path, true);
    if (sockets_[0] < 0) continue;
    sockets_[1] = Listen(path, false);
    if (sockets_[1] < 0) {
      close(sockets_[0]);
      sockets_[0] = -1;
      continue;
    }
    path_ = path;
    name_ = ":" + std::to_string(number);
  }
}

SilentDisplay::~SilentDisplay() {
  for (int fd : sockets_)
    if (fd >= 0) close(fd);
  if (!path_.empty()) unlink(path_.c_str());
}
