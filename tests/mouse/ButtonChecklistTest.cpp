/*
 * Feeds hand-made kernel input records to a button checklist and checks its captions, its
 * completion and its account of what is missing. Each case turns bitmap text into Capabilities,
 * one per event node, and builds one checklist over them all. The records then go in one at a time
 * through Take; whenever that returns a finished item, the caption for it is collected. Order
 * matters: a button needs its press before its release, and movement needs both axes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "input/Capabilities.h"
#include "mouse/ButtonChecklist.h"

namespace {

// The bitmap lines of real records (64-bit kernel).
const char* const threeButtonMouse = "B: PROP=0\nB: EV=17\nB: KEY=70000 0 0 0 0\nB: REL=903\nB: MSC=10\n";
// The words run from the highest down, so the first of five 64-bit words starts at bit 4 * 64 =
// 256. 1f0000 sets its bits 16 to 20, which are 272 to 276: BTN_LEFT, BTN_RIGHT, BTN_MIDDLE,
// BTN_SIDE and BTN_EXTRA.
const char* const fiveButtonMouse = "B: PROP=0\nB: EV=17\nB: KEY=1f0000 0 0 0 0\nB: REL=1943\n";
// Here the word that holds the mouse buttons is the second of six, and 10000 sets bit 16 alone:
// BTN_LEFT without BTN_RIGHT.
const char* const clickpad = "B: PROP=5\nB: EV=b\nB: KEY=e520 10000 0 0 0 0\nB: ABS=660800011000003\n";
// An I2C touchpad's two records: its mouse interface says two buttons, but it is a clickpad.
const char* const i2cMouse = "B: PROP=0\nB: EV=17\nB: KEY=30000 0 0 0 0\nB: REL=3\n";
const char* const i2cTouchpad = "B: PROP=5\nB: EV=1b\nB: KEY=e520 10000 0 0 0 0\nB: ABS=2e0800000000003\n";
// A 32-bit kernel writes words of 32 bits: BTN_LEFT is bit 16 of the ninth word.
const char* const mouse32 = "B: KEY=70000 0 0 0 0 0 0 0 0\nB: REL=103\n";

// The braces zero the timestamp, so the records of a case differ only in type, code and value.
input_event Record(unsigned short type, unsigned short code, int value) {
  input_event record{};
  record.type = type;
  record.code = code;
  record.value = value;
  return record;
}
input_event Down(unsigned short code) { return Record(EV_KEY, code, 1); }
input_event Up(unsigned short code) { return Record(EV_KEY, code, 0); }
input_event Rel(unsigned short code, int value) { return Record(EV_REL, code, value); }
input_event Abs(unsigned short code, int value) { return Record(EV_ABS, code, value); }

struct Case {
  const char* name;
  std::vector<const char*> nodes;
  unsigned wordBits;
  std::vector<input_event> records;
  const char* before;                 // the caption before any record
  std::vector<std::string> captions;  // one per completed item
  bool done;
  // Empty exactly when done is true. A press without a release reads "not released", no press at
  // all "never pressed".
  const char* missing;
};

TEST(ButtonChecklist, EveryButtonTheDeviceHasAndMovementAlongBothAxes) {
  const Case cases[] = {
      {"a three-button mouse",
       {threeButtonMouse},
       64,
       {Down(BTN_LEFT), Up(BTN_LEFT), Rel(REL_X, 3), Down(BTN_MIDDLE), Rel(REL_Y, -1), Up(BTN_MIDDLE), Down(BTN_RIGHT),
        Up(BTN_RIGHT)},
       "still wanted: left, right, middle, movement",
       {"left done; still wanted: right, middle, movement", "movement done; still wanted: right, middle",
        "middle done; still wanted: right", "right done"},
       true,
       ""},
      {"a five-button mouse missing its side buttons and Y",
       {fiveButtonMouse},
       64,
       {Down(BTN_LEFT), Up(BTN_LEFT), Down(BTN_RIGHT), Up(BTN_RIGHT), Rel(REL_X, 1), Down(BTN_MIDDLE), Up(BTN_MIDDLE),
        Down(BTN_SIDE), Rel(REL_WHEEL, 1)},
       "still wanted: left, right, middle, side, extra, movement",
       {"left done; still wanted: right, middle, side, extra, movement",
        "right done; still wanted: middle, side, extra, movement",
        "middle done; still wanted: side, extra, movement along Y"},
       false,
       "side button not released; extra button never pressed; no movement along Y"},
      {"a release without its press, and a zero move, count for nothing",
       {threeButtonMouse},
       64,
       {Up(BTN_LEFT), Rel(REL_X, 0), Rel(REL_Y, 2)},
       "still wanted: left, right, middle, movement",
       {},
       false,
       "left button never pressed; right button never pressed; middle button never pressed; no movement along X"},
      // A clickpad is one button; an absolute position moves when it changes.
      {"a clickpad",
       {clickpad},
       64,
       {Abs(ABS_X, 1200), Abs(ABS_Y, 800), Abs(ABS_X, 1210), Down(BTN_LEFT), Up(BTN_LEFT), Abs(ABS_Y, 790)},
       "still wanted: left, movement",
       {"left done; still wanted: movement along Y", "movement done"},
       true,
       ""},
      {"a clickpad touched but not moved",
       {clickpad},
       64,
       {Abs(ABS_MT_POSITION_X, 1200), Abs(ABS_MT_POSITION_Y, 800), Abs(ABS_MT_POSITION_X, 1200)},
       "still wanted: left, movement",
       {},
       false,
       "left button never pressed; no movement"},
      {"an I2C touchpad's two nodes",
       {i2cMouse, i2cTouchpad},
       64,
       {Down(BTN_LEFT), Up(BTN_LEFT), Rel(REL_X, 1), Abs(ABS_MT_POSITION_Y, 5), Abs(ABS_MT_POSITION_Y, 9)},
       "still wanted: left, movement",
       {"left done; still wanted: movement", "movement done"},
       true,
       ""},
      {"a 32-bit kernel's mouse",
       {mouse32},
       32,
       {},
       "still wanted: left, right, middle, movement",
       {},
       false,
       "left button never pressed; right button never pressed; middle button never pressed; no movement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Capabilities> nodes;
    for (const char* node : c.nodes) nodes.emplace_back(node, c.wordBits);
    // One checklist covers all nodes of the case, so a click from one and movement from the other
    // complete it together: in the I2C case X comes through REL_X and Y through the touch
    // position.
    ButtonChecklist checklist(nodes);
    EXPECT_EQ(checklist.Caption(std::nullopt), c.before);
    std::vector<std::string> captions;
    // Not each record finishes something. In the first case the REL_X of 3 yields nothing, the
    // REL_Y of -1 finishes movement and only then the release finishes middle, so eight records
    // give four captions.
    for (const input_event& record : c.records)
      if (const std::optional<std::string> done = checklist.Take(record)) captions.push_back(checklist.Caption(done));
    EXPECT_EQ(captions, c.captions);
    EXPECT_EQ(checklist.Done(), c.done);
    EXPECT_EQ(checklist.Missing(), c.missing);
    // Completed counts finished items, not records: the five-button case takes nine records and
    // expects three.
    EXPECT_EQ(checklist.Completed(), static_cast<unsigned>(c.captions.size()));
  }
}

}  // namespace
