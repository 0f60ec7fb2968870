#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "input/Capabilities.h"

// The event nodes a run of a pointing device watches, found again in the kernel's list by
// the device's stored node and kernel name: every record folded into the device (the
// interfaces of one physical device, as the identification folds them), then the nodes of
// the other pointing devices, each named after its device.
class WatchedNodes {
 public:
  struct Node {
    std::string path;    // "/dev/input/event7"
    std::string device;  // the kernel's name of its device
    bool underTest;
    bool touchpad;
    Capabilities capabilities;
  };

  // `list` is the text of the kernel's list; `node` and `name` are what the identification
  // stored.
  WatchedNodes(std::string_view list, const std::string& node, const std::string& name);

  // False when the node is gone from the list or now belongs to another device (renumbered
  // after a replug or a reboot).
  bool Found() const { return found; }
  // The device's nodes first, in list order, then the others'.
  const std::vector<Node>& Nodes() const { return nodes; }
  // Why a run of the device stored at `node` cannot start when it was not Found(), translated.
  static std::string NotFoundReason(const std::string& node);

 private:
  bool found = false;
  std::vector<Node> nodes;
};
