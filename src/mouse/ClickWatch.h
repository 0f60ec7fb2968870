#pragma once
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/ClickAttribution.h"
#include "input/EventNode.h"

// The pointer test's watch over the event nodes of its device (a device of the identification
// by devices) and of the other pointing devices, in the library's own process: which device
// made each press and release the window reports, and the words for a click that did not
// count. Read-only; no node stays grabbed.
class ClickWatch {
 public:
  using Clock = ClickAttribution::Clock;

  // Finds the device in the kernel's list (`list`, its text) by the node and kernel name the
  // identification stored, and opens the nodes.
  ClickWatch(std::string_view list, const std::string& node, const std::string& kernelName);

  // False when the node is gone or belongs to another device now: the run cannot start.
  bool Found() const { return found; }
  // Why the run cannot start, translated.
  std::string NotFoundReason() const;
  // The device's nodes are open: every click is judged. Otherwise the run goes on unwatched.
  bool Watching() const { return rule != nullptr; }
  // The window's labels and the result's output say so when not watching, translated: "This
  // window cannot tell which device clicked (/dev/input/event7: Permission denied): use only
  // 'Logitech USB Receiver Mouse'".
  std::string UnwatchedSentence() const;

  // The descriptors to wait on beside the helper's reports.
  std::vector<int> Descriptors() const;
  // Reads every record waiting on the nodes, at `now`. False once a node of the device has
  // ended: it was unplugged, UnpluggedReason() says so.
  bool ReadNodes(Clock::time_point now);
  // Drops every record waiting on the nodes: what the device did before the window opened.
  void Drain();
  std::string UnpluggedReason() const;

  struct Verdict {
    bool counts;
    std::string rejection;  // why not, translated, when it does not count
  };
  // A press (release) the window reported at `at`, once the nodes were read.
  Verdict Judge(bool press, Clock::time_point at);
  // What the clicks that did not count were: " (2 clicks came from 'SynPS/2 Synaptics
  // TouchPad')", or "" when every one counted; translated.
  std::string RejectedSummary() const;

 private:
  bool found = false;
  std::string node;
  std::string kernelName;
  std::string problem;  // the first of the device's nodes that cannot be watched, and why
  std::vector<EventNode> nodes;
  std::vector<bool> underTest;
  std::unique_ptr<ClickAttribution> rule;
  std::string unplugged;
  // Rejected presses by what made them, in the order first seen.
  std::vector<std::pair<ClickAttribution::Verdict, int>> rejected;
};
