#include "input/EventNode.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "framework/Substitute.h"
#include "framework/Translator.h"

namespace {

// Records taken in one call at most, so that a flooding node cannot hold the caller.
constexpr std::size_t recordsPerCall = 256;

}  // namespace

EventNode::EventNode(std::string nodePath) : path(std::move(nodePath)) {
  fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) error = errno;
}

EventNode::~EventNode() { Close(); }

EventNode::EventNode(EventNode&& other) noexcept
    : path(std::move(other.path)),
      fd(std::exchange(other.fd, -1)),
      error(other.error),
      ended(other.ended),
      partialSize(other.partialSize) {
  std::memcpy(partial, other.partial, partialSize);
}

EventNode& EventNode::operator=(EventNode&& other) noexcept {
  if (this != &other) {
    Close();
    path = std::move(other.path);
    fd = std::exchange(other.fd, -1);
    error = other.error;
    ended = other.ended;
    partialSize = other.partialSize;
    std::memcpy(partial, other.partial, partialSize);
  }
  return *this;
}

void EventNode::Close() {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool EventNode::CheckNotGrabbed() {
  if (fd < 0) return false;
  if (ioctl(fd, EVIOCGRAB, 1) == 0) {
    ioctl(fd, EVIOCGRAB, 0);
    return true;
  }
  if (errno == ENOTTY || errno == EINVAL) return true;
  error = errno;
  return false;
}

bool EventNode::Discard() {
  std::vector<input_event> records;
  for (int reads = 0; reads < 16 && Read(records) && !records.empty(); ++reads) records.clear();
  return !ended;
}

bool EventNode::Read(std::vector<input_event>& records) {
  if (fd < 0 || ended) return false;
  unsigned char buffer[recordsPerCall * sizeof(input_event)];
  std::memcpy(buffer, partial, partialSize);
  ssize_t got;
  do {
    got = read(fd, buffer + partialSize, sizeof buffer - partialSize);
  } while (got < 0 && errno == EINTR);
  if (got < 0 && errno == EAGAIN) return true;
  if (got <= 0) {
    // End of input: no writer is left (a stand-in closed); a device's node says ENODEV.
    error = got < 0 ? errno : 0;
    ended = true;
    Close();
    return false;
  }
  const std::size_t bytes = partialSize + static_cast<std::size_t>(got);
  const std::size_t whole = bytes / sizeof(input_event);
  const std::size_t before = records.size();
  records.resize(before + whole);
  std::memcpy(records.data() + before, buffer, whole * sizeof(input_event));
  partialSize = bytes - whole * sizeof(input_event);
  std::memcpy(partial, buffer + whole * sizeof(input_event), partialSize);
  return true;
}

std::string EventNode::Problem() const { return path + ": " + std::strerror(error); }

std::string EventNode::UnpluggedReason() const {
  return Substitute(Translate("the device was unplugged (%s)"), {error ? Problem() : path});
}
