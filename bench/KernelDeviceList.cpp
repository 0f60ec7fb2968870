/*
 * Puts a scratch file in the place of the kernel's input-device list for this process, and builds
 * the texts to write there. The constructor makes the file, moves into a mount namespace and binds
 * the file over the kernel's path, keeping the reason in failure_ when a step fails. Write then
 * replaces the content through the open descriptor, so the mount needs no renewal.
 */
#include "KernelDeviceList.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

const char* const kernelList = "/proc/bus/input/devices";

bool WriteFile(const char* path, const std::string& text) {
  std::ofstream out(path);
  return static_cast<bool>(out << text);
}

// Without the right to mount, a user namespace of our own grants it, the same user as ever
// mapped to its root.
bool OwnMountNamespace(std::string& failure) {
  if (unshare(CLONE_NEWNS) == 0) return true;
  // Both ids are read before unshare: inside the new user namespace an id not yet mapped reads as
  // the overflow id.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    failure = std::string("no mount namespace of its own: ") + std::strerror(errno);
    return false;
  }
  // An unprivileged process may write gid_map only after setgroups is denied. For user 1000 the
  // uid map reads "0 1000 1": a single id, 0 inside and 1000 outside.
  if (!WriteFile("/proc/self/setgroups", "deny") ||
      !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    failure = "the user namespace's identities could not be mapped";
    return false;
  }
  return true;
}

}  // namespace

KernelDeviceList::KernelDeviceList() {
  char path[] = "/tmp/zandrel-bench-devices-XXXXXX";
  descriptor_ = mkostemp(path, O_CLOEXEC);
  if (descriptor_ < 0) {
    failure_ = std::string("no scratch file: ") + std::strerror(errno);
    return;
  }
  fchmod(descriptor_, 0644);
  // The mounts are made private before the bind, which could otherwise spread to the namespace
  // this one was copied from.
  const bool bound = OwnMountNamespace(failure_) &&
                     mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                     mount(path, kernelList, nullptr, MS_BIND, nullptr) == 0;
  if (!bound && failure_.empty()) failure_ = std::string("cannot bind over ") + kernelList + ": " + std::strerror(errno);
  // The mount holds the file; no name is left behind, whatever happens to this process.
  unlink(path);
}

KernelDeviceList::~KernelDeviceList() {
  if (descriptor_ >= 0) close(descriptor_);
}

void KernelDeviceList::Write(const std::string& text) {
  // A benchmark over a list other than the one it names would be a lie.
  if (!failure_.empty() || ftruncate(descriptor_, 0) != 0 || pwrite(descriptor_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    std::abort();
}

std::string FixtureList(const char* name) {
  std::ifstream in(std::string(ZANDREL_FIXTURES) + "/" + name);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string FixtureRecords(std::size_t records) {
  std::vector<std::string> pool;
  for (const char* name : {"desktop-mac-emulation.txt", "laptop-receiver-touchpad.txt", "laptop-jog-dial.txt",
                           "thinkpad-split-names.txt", "virtual-machine.txt", "usb-mouse.txt"}) {
    const std::string text = FixtureList(name);
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find("\n\n", start);
      // The blank line stays with its record, so pieces can be joined as they are: "A\n\nB\n\n"
      // splits into "A\n\n" and "B\n\n".
      end = end == std::string::npos ? text.size() : end + 2;
      pool.push_back(text.substr(start, end - start));
      start = end;
    }
  }
  std::string list;
  // A pool of 3 asked for 5 records gives 0, 1, 2, 0, 1.
  for (std::size_t i = 0; i < records; ++i) list += pool[i % pool.size()];
  return list;
}
