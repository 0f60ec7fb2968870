/*
 * Looks a device up in recorded kernel input lists by event node and name, and checks which nodes
 * are then watched, in what order and with which flags. Each case reads its fixture into text,
 * hands that text with the node and name to WatchedNodes, and compares the result entry by entry.
 * Both the node and the name have to match the list; where they don't, nothing is found and no
 * nodes are expected.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/InputDeviceList.h"
#include "input/WatchedNodes.h"

namespace {

struct Want {
  const char* path;
  const char* device;
  bool underTest;
  // Set for each node by itself, not for its device: event12 and event13 belong to the same
  // touchpad, yet only event13 expects true.
  bool touchpad;
};

struct Case {
  const char* fixture;
  const char* node;
  const char* name;
  bool found;
  std::vector<Want> nodes;
};

TEST(WatchedNodes, TheDevicesNodesFirstThenTheOtherPointingDevicesNamedAfterTheirDevice) {
  const Case cases[] = {
      {"laptop-receiver-touchpad.txt",
       "/dev/input/event7",
       "Logitech USB Receiver Mouse",
       true,
       {{"/dev/input/event7", "Logitech USB Receiver Mouse", true, false},
        {"/dev/input/event9", "SynPS/2 Synaptics TouchPad", false, true}}},
      // One touchpad listed twice: both of its records are its nodes, named after the stronger.
      {"i2c-touchpad-trackpoint.txt",
       "/dev/input/event13",
       "SYNA8004:00 06CB:CD8B Touchpad",
       true,
       {{"/dev/input/event12", "SYNA8004:00 06CB:CD8B Touchpad", true, false},
        {"/dev/input/event13", "SYNA8004:00 06CB:CD8B Touchpad", true, true},
        {"/dev/input/event5", "TPPS/2 Elan TrackPoint", false, false}}},
      {"i2c-touchpad-trackpoint.txt",
       "/dev/input/event5",
       "TPPS/2 Elan TrackPoint",
       true,
       {{"/dev/input/event5", "TPPS/2 Elan TrackPoint", true, false},
        {"/dev/input/event12", "SYNA8004:00 06CB:CD8B Touchpad", false, false},
        {"/dev/input/event13", "SYNA8004:00 06CB:CD8B Touchpad", false, true}}},
      // Renumbered after a replug: the node now belongs to another device.
      {"laptop-receiver-touchpad.txt", "/dev/input/event9", "Logitech USB Receiver Mouse", false, {}},
      {"laptop-receiver-touchpad.txt", "/dev/input/event8", "Logitech USB Receiver Mouse", false, {}},
      {"laptop-receiver-touchpad.txt", "/dev/mouse", "Logitech USB Receiver Mouse", false, {}},
      {"empty.txt", "/dev/input/event7", "Logitech USB Receiver Mouse", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.node);
    const std::string list = InputDeviceList::ReadFile((std::string(ZANDREL_FIXTURES) + "/" + c.fixture).c_str());
    const WatchedNodes watched(list, c.node, c.name);
    EXPECT_EQ(watched.Found(), c.found);
    // Sizes must agree before the loop, which indexes both lists by the expected length. As an
    // ASSERT it ends the whole test, so later cases don't run after a mismatch here.
    ASSERT_EQ(watched.Nodes().size(), c.nodes.size());
    for (std::size_t i = 0; i < c.nodes.size(); ++i) {
      const WatchedNodes::Node& got = watched.Nodes()[i];
      EXPECT_EQ(got.path, c.nodes[i].path);
      EXPECT_EQ(got.device, c.nodes[i].device);
      EXPECT_EQ(got.underTest, c.nodes[i].underTest) << got.path;
      EXPECT_EQ(got.touchpad, c.nodes[i].touchpad) << got.path;
    }
  }
}

}  // namespace
