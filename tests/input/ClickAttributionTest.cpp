#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "input/ClickAttribution.h"

namespace {

using Source = ClickAttribution::Source;
using namespace std::chrono_literals;

// The watched nodes of every case: the mouse under test has two, beside a touchpad and a
// pointing stick.
enum : std::size_t { mouse, mouseSecond, touchpad, stick };
std::vector<ClickAttribution::Node> Nodes() {
  return {{"Logitech USB Receiver Mouse", true, false},
          {"Logitech USB Receiver Mouse", true, false},
          {"SynPS/2 Synaptics TouchPad", false, true},
          {"TPPS/2 IBM TrackPoint", false, false}};
}

// A record read from a node, or a press or release the window reported, at a time in ms.
struct Step {
  int ms;
  bool report;
  bool press;  // of a report
  std::size_t node;
  input_event record;
};
Step Record(int ms, std::size_t node, unsigned short type, unsigned short code, int value) {
  input_event record{};
  record.type = type;
  record.code = code;
  record.value = value;
  return {ms, false, false, node, record};
}
Step Key(int ms, std::size_t node, unsigned short code, int value) { return Record(ms, node, EV_KEY, code, value); }
Step Sync(int ms, std::size_t node, unsigned short code = SYN_REPORT) { return Record(ms, node, EV_SYN, code, 0); }
Step Press(int ms) { return {ms, true, true, 0, {}}; }
Step Release(int ms) { return {ms, true, false, 0, {}}; }

struct Expected {
  Source source;
  const char* device;
};
constexpr Expected counts{Source::device, ""};
constexpr Expected none{Source::noDevice, ""};

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<Expected> verdicts;  // one per report, in order
};

TEST(ClickAttribution, TheOldestUnusedButtonRecordOfTheLastHalfSecondDecides) {
  const Case cases[] = {
      // The display server makes a right click of a clickpad's lower right corner; the
      // kernel says BTN_LEFT.
      {"clickpad right click",
       {Key(0, mouse, BTN_LEFT, 1), Sync(0, mouse), Press(8), Key(90, mouse, BTN_LEFT, 0), Sync(90, mouse),
        Release(97)},
       {counts, counts}},
      // A left-handed mapping swaps the buttons after the kernel.
      {"left-handed mapping",
       {Key(0, mouse, BTN_RIGHT, 1), Press(5), Key(60, mouse, BTN_RIGHT, 0), Release(66)},
       {counts, counts}},
      {"a click on the device's second node",
       {Key(0, mouseSecond, BTN_MIDDLE, 1), Press(4), Key(50, mouseSecond, BTN_MIDDLE, 0), Release(55)},
       {counts, counts}},
      {"a button of another device",
       {Key(0, stick, BTN_LEFT, 1), Press(4), Key(50, stick, BTN_LEFT, 0), Release(55)},
       {{Source::otherDevice, "TPPS/2 IBM TrackPoint"}, {Source::otherDevice, "TPPS/2 IBM TrackPoint"}}},
      // Two devices pressed 2 ms apart give two press reports: the first goes to the oldest.
      {"two devices 2 ms apart, the other one first",
       {Key(0, stick, BTN_LEFT, 1), Key(2, mouse, BTN_LEFT, 1), Press(6), Press(7)},
       {{Source::otherDevice, "TPPS/2 IBM TrackPoint"}, counts}},
      {"two devices 2 ms apart, the mouse first",
       {Key(0, mouse, BTN_LEFT, 1), Key(2, stick, BTN_LEFT, 1), Press(6), Press(7)},
       {counts, {Source::otherDevice, "TPPS/2 IBM TrackPoint"}}},
      // A tap clicks without any button record at the kernel.
      {"a tap",
       {Key(0, touchpad, BTN_TOUCH, 1), Record(0, touchpad, EV_ABS, ABS_MT_TRACKING_ID, 41), Sync(0, touchpad),
        Key(80, touchpad, BTN_TOUCH, 0), Press(190), Release(250)},
       {{Source::tap, "SynPS/2 Synaptics TouchPad"}, {Source::tap, "SynPS/2 Synaptics TouchPad"}}},
      {"a second finger's tap (a new tracking ID only)",
       {Record(0, touchpad, EV_ABS, ABS_MT_TRACKING_ID, 42), Press(120)},
       {{Source::tap, "SynPS/2 Synaptics TouchPad"}}},
      {"a touch more than a second before", {Key(0, touchpad, BTN_TOUCH, 1), Press(1100)}, {none}},
      {"a lifted finger is no touch", {Record(0, touchpad, EV_ABS, ABS_MT_TRACKING_ID, -1), Press(100)}, {none}},
      // A button record decides before a touch.
      {"a button record beats a touch",
       {Key(0, touchpad, BTN_TOUCH, 1), Key(10, mouse, BTN_LEFT, 1), Press(15)},
       {counts}},
      {"no record at all", {Press(0), Release(80)}, {none, none}},
      {"a record 600 ms old", {Key(0, mouse, BTN_LEFT, 1), Press(600)}, {none}},
      {"a record just 500 ms old", {Key(0, mouse, BTN_LEFT, 1), Press(500)}, {counts}},
      {"a press record does not count for a release", {Key(0, mouse, BTN_LEFT, 1), Release(5)}, {none}},
      {"autorepeat and keys outside the mouse buttons are no clicks",
       {Key(0, mouse, BTN_LEFT, 2), Key(0, mouse, KEY_A, 1), Key(0, mouse, BTN_JOYSTICK, 1), Press(5)},
       {none}},
      {"BTN_TASK is the last mouse button", {Key(0, mouse, BTN_TASK, 1), Press(5)}, {counts}},
      // After SYN_DROPPED the node's records up to its next SYN_REPORT are dropped; then it counts again.
      {"SYN_DROPPED",
       {Sync(0, mouse, SYN_DROPPED), Key(0, mouse, BTN_LEFT, 1), Sync(0, mouse), Press(5), Key(300, mouse, BTN_LEFT, 1),
        Press(305)},
       {none, counts}},
      {"SYN_DROPPED on one node leaves the others",
       {Sync(0, stick, SYN_DROPPED), Key(1, mouse, BTN_LEFT, 1), Press(5)},
       {counts}},
      // GDK adds a 2BUTTON_PRESS to the second press of a double click: reported as well, it
      // finds no record left.
      {"a synthesized double click",
       {Key(0, mouse, BTN_LEFT, 1), Press(3), Key(60, mouse, BTN_LEFT, 0), Release(62), Key(150, mouse, BTN_LEFT, 1),
        Press(152), Press(152), Key(210, mouse, BTN_LEFT, 0), Release(212)},
       {counts, counts, counts, none, counts}},
      {"each record decides one report", {Key(0, mouse, BTN_LEFT, 1), Press(5), Press(6)}, {counts, none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClickAttribution rule(Nodes());
    const auto start = ClickAttribution::Clock::now();
    std::vector<ClickAttribution::Verdict> verdicts;
    for (const Step& step : c.steps) {
      const auto at = start + std::chrono::milliseconds(step.ms);
      if (step.report)
        verdicts.push_back(rule.Report(step.press, at));
      else
        rule.Read(step.node, step.record, at);
    }
    ASSERT_EQ(verdicts.size(), c.verdicts.size());
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
      EXPECT_EQ(verdicts[i].source, c.verdicts[i].source) << "report " << i;
      EXPECT_EQ(verdicts[i].device, c.verdicts[i].device) << "report " << i;
    }
  }
}

}  // namespace
