#pragma once
#include <linux/input.h>

#include <cstddef>
#include <string>
#include <vector>

// One event node of the kernel's input devices (/dev/input/eventN), open for reading
// whole `struct input_event` records: read-only, non-blocking, close-on-exec. The node is
// never kept grabbed: the display server would stop seeing the device.
class EventNode {
 public:
  // Opens the node; IsOpen() and Error() tell how that went.
  explicit EventNode(std::string path);
  ~EventNode();
  EventNode(EventNode&& other) noexcept;
  EventNode& operator=(EventNode&& other) noexcept;
  EventNode(const EventNode&) = delete;
  EventNode& operator=(const EventNode&) = delete;

  const std::string& Path() const { return path; }
  bool IsOpen() const { return fd >= 0; }
  // What failed last: opening, the grab check, or the read that ended the node; 0 for none
  // and for an end of input.
  int Error() const { return error; }
  int Descriptor() const { return fd; }
  // "/dev/input/event7: Permission denied": the node and its Error(), for a reason text.
  std::string Problem() const;
  // Why an ended node of the device under test ended its run, translated.
  std::string UnpluggedReason() const;

  // Takes the exclusive grab and gives it back at once: false, with Error() EBUSY, when
  // another program holds the node. A node that knows no such request (ENOTTY, a
  // stand-in) counts as free.
  bool CheckNotGrabbed();
  // Appends the whole records one read gives (at most 256; none when nothing is waiting); a
  // record's bytes may come in several reads. False once the node has ended: end of input,
  // or ENODEV (the device is gone).
  bool Read(std::vector<input_event>& records);
  // Reads and drops what is waiting, in a bounded number of reads: what the device did before
  // it was wanted. False once the node has ended, as Read.
  bool Discard();
  bool Ended() const { return ended; }

 private:
  void Close();

  std::string path;
  int fd = -1;
  int error = 0;
  bool ended = false;
  unsigned char partial[sizeof(input_event)];  // the start of a record not yet whole
  std::size_t partialSize = 0;
};
