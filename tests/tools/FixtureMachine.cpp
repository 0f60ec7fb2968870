// The machine every zandrel of these tests sees: a desktop with a USB keyboard and a USB mouse.
// Before any test starts, this program takes a mount namespace of its own and binds that
// fixture over the kernel's input-device list, so the children find one known mouse whatever
// the machine running the tests has (often nothing at all). Tests of other lists bind theirs
// over it in a namespace of the child's own.
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
struct FixtureMachine {
  FixtureMachine() {
    const std::string list = std::string(ZANDREL_FIXTURES) + "/usb-mouse.txt";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(list.c_str(), "/proc/bus/input/devices", nullptr, MS_BIND, nullptr) != 0)
      std::fprintf(stderr,
                   "tools tests: cannot lay %s over /proc/bus/input/devices (%s): the tests that identify a "
                   "mouse need root\n",
                   list.c_str(), std::strerror(errno));
  }
} fixtureMachine;
}  // namespace
