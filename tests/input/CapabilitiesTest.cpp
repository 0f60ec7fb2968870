// What a record's bitmaps say, as the inventory's kinds and the tests on event nodes read them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/InputDeviceList.h"

namespace {

struct Case {
  const char* name;
  const char* lines;  // the first record after its I: line; more records may follow
  std::vector<unsigned> buttons;  // of BTN_LEFT to BTN_TASK
  bool moves;
  const char* kind;
};

TEST(Capabilities, AreWhatTheRecordsKindWasMadeOf) {
  const Case cases[] = {
      {"a mouse", "B: KEY=70000 0 0 0 0 0 0 0 0\nB: REL=3\n", {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}, true, "mouse"},
      {"a later line replaces an earlier one", "B: KEY=10000 0 0 0 0 0 0 0 0\nB: KEY=20000 0 0 0 0 0 0 0 0\nB: REL=3\n",
       {BTN_RIGHT}, true, "other"},
      {"a line without words leaves the earlier one", "B: KEY=70000 0 0 0 0 0 0 0 0\nB: KEY=\nB: REL=3 \r\n",
       {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}, true, "mouse"},
      {"letters, tabs and doubled blanks count as nothing", "B: KEY=7z0000 0 0 0 0 0 0 0  0\nB: REL=\t3\n",
       {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}, true, "mouse"},
      {"a 32-bit kernel's words", "B: KEY=70000 0 0 0 0\nB: REL=3\n", {}, true, "other"},
      {"a 64-bit word in any bitmap of the list", "B: KEY=70000 0 0 0 0\nB: REL=3\n\nB: EV=100000000\n",
       {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}, true, "mouse"},
      // Three axes and a key no header names yet: no accelerometer.
      {"a key past the named codes", "B: KEY=1 0 0 0 0 0 0 0 0 0 0 0 0\nB: ABS=0000000007\n", {}, false, "other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string("I: Bus=0003 Vendor=046d Product=c077 Version=0111\n") + c.lines;
    const InputDeviceList list(text);
    ASSERT_FALSE(list.Devices().empty());
    const InputDevice& device = list.Devices()[0];
    const Capabilities& capabilities = device.GetCapabilities();
    std::vector<unsigned> buttons;
    for (unsigned code = BTN_LEFT; code <= BTN_TASK; ++code)
      if (capabilities.HasKey(code)) buttons.push_back(code);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(capabilities.HasRelative(REL_X) && capabilities.HasRelative(REL_Y), c.moves);
    EXPECT_STREQ(InputDevice::KindName(device.GetKind()), c.kind);
  }
}

}  // namespace
