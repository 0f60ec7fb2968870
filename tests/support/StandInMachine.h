#pragma once
// The kernel's side of a machine's input devices, stood in for inside a mount namespace of
// the calling process alone, so that the production code keeps its real paths: a tmpfs over
// /dev with a FIFO at each /dev/input/eventN, whose writing ends this object holds (closing
// one is an unplug), and a device list bound over /proc/bus/input/devices. Enter it only in a
// process of its own (a death test's child): the namespace is the whole process's only when
// it has one thread.
#include <fcntl.h>
#include <linux/input.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class StandInMachine {
 public:
  ~StandInMachine() {
    for (auto& [node, fd] : writers) close(fd);
  }

  // Enters the namespace with FIFOs for the nodes ("event7") and `list` as the kernel's list;
  // "" when done, else what failed.
  std::string Enter(const std::string& list, const std::vector<std::string>& nodes) {
    if (unshare(CLONE_NEWNS) != 0) return Failed("unshare");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Failed("private mounts");
    // /dev/null stays usable: bound into the new /dev before it covers the old one.
    char staging[] = "/tmp/zandrel-dev-XXXXXX";
    if (mkdtemp(staging) == nullptr) return Failed("mkdtemp");
    const std::string dev = staging;
    if (mount("tmpfs", staging, "tmpfs", 0, "mode=755") != 0) return Failed("tmpfs");
    if (mkdir((dev + "/input").c_str(), 0755) != 0) return Failed("mkdir input");
    const int null = open((dev + "/null").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
    if (null < 0) return Failed("null");
    close(null);
    if (mount("/dev/null", (dev + "/null").c_str(), nullptr, MS_BIND, nullptr) != 0) return Failed("bind null");
    for (const std::string& node : nodes)
      if (mkfifo((dev + "/input/" + node).c_str(), 0600) != 0) return Failed("mkfifo " + node);
    if (mount(staging, "/dev", nullptr, MS_MOVE, nullptr) != 0) return Failed("move over /dev");
    rmdir(staging);
    if (mount(list.c_str(), "/proc/bus/input/devices", nullptr, MS_BIND, nullptr) != 0) return Failed("bind list");
    for (const std::string& node : nodes) {
      // Read and write: the open needs no reader, and the FIFO ends when this end closes.
      const int fd = open(("/dev/input/" + node).c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0) return Failed("open " + node);
      writers[node] = fd;
    }
    return "";
  }

  // Another list in place of the kernel's.
  std::string Relist(const std::string& list) {
    if (umount("/proc/bus/input/devices") != 0) return Failed("unmount list");
    if (mount(list.c_str(), "/proc/bus/input/devices", nullptr, MS_BIND, nullptr) != 0) return Failed("bind list");
    return "";
  }

  // Writes the records, each frame of the device ended by a SYN_REPORT.
  bool Write(const std::string& node, std::vector<input_event> records) {
    const auto found = writers.find(node);
    if (found == writers.end()) return false;
    std::vector<input_event> frames;
    for (input_event& record : records) {
      frames.push_back(record);
      frames.push_back(Record(EV_SYN, SYN_REPORT, 0));
    }
    const std::size_t bytes = frames.size() * sizeof(input_event);
    return write(found->second, frames.data(), bytes) == static_cast<ssize_t>(bytes);
  }
  bool Press(const std::string& node, unsigned short code) { return Write(node, {Record(EV_KEY, code, 1)}); }
  bool Release(const std::string& node, unsigned short code) { return Write(node, {Record(EV_KEY, code, 0)}); }

  void Unplug(const std::string& node) {
    const auto found = writers.find(node);
    if (found == writers.end()) return;
    close(found->second);
    writers.erase(found);
  }

  static input_event Record(unsigned short type, unsigned short code, int value) {
    input_event record{};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    record.time.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    record.time.tv_usec = std::chrono::duration_cast<std::chrono::microseconds>(now).count() % 1000000;
    record.type = type;
    record.code = code;
    record.value = value;
    return record;
  }

 private:
  static std::string Failed(const std::string& step) { return step + ": " + std::strerror(errno); }

  std::map<std::string, int> writers;
};
