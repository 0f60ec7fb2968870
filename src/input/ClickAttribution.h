#pragma once
#include <linux/input.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

// Which input device made a click the window saw. The display server tells which button, the
// kernel which device: every press and release the window reports is matched against the
// button records read from the watched event nodes. No I/O: the records and reports come
// with the times the caller read them at, on one monotonic clock.
class ClickAttribution {
 public:
  using Clock = std::chrono::steady_clock;

  // A watched event node.
  struct Node {
    std::string device;  // the kernel's name of the device it belongs to
    bool underTest;      // one of the nodes of the device under test
    bool touchpad;       // a touch on it may click by itself (a tap)
  };
  enum class Source {
    device,       // counts for the device under test
    otherDevice,  // a button of another watched device
    tap,          // no button anywhere, but a touch began on a touchpad
    noDevice      // no input device of this machine: a remote or simulated click
  };
  struct Verdict {
    Source source;
    std::string device;  // the other device, or the touchpad tapped
  };

  // How far back a report looks for its button record, and for a touch.
  static constexpr std::chrono::milliseconds buttonWindow{500};
  static constexpr std::chrono::milliseconds touchWindow{1000};

  explicit ClickAttribution(std::vector<Node> nodes);

  // One record as read from nodes[node]; records come in the order they were read.
  void Read(std::size_t node, const input_event& record, Clock::time_point at);
  // A press (or release) the window reported: the oldest unused button press (release)
  // record of the last 500 ms decides, and is used up.
  Verdict Report(bool press, Clock::time_point at);

 private:
  struct Button {
    Clock::time_point at;
    std::size_t node;
    bool press;
    bool used;
  };
  struct Touch {
    Clock::time_point at;
    std::size_t node;
  };

  void Forget(Clock::time_point now);

  std::vector<Node> nodes;
  std::vector<bool> dropping;  // per node: the rest of a frame the kernel dropped records of
  std::deque<Button> buttons;
  std::deque<Touch> touches;
};
