// The window of the watched mode: a side changes only on the library's verdict. The laptop's
// event nodes are FIFOs in a mount namespace of a process of the test's own (a death test's
// child), and the test writes the record of the device it plays before its XTest press.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "input/InputDeviceList.h"
#include "mouse/ClickWatch.h"
#include "pointerwindow/MousePictures.h"
#include "support/StandInMachine.h"
#include "window/WindowDriver.h"

namespace {

using namespace std::chrono_literals;

class WatchedWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: it mounts over /dev and /proc/bus/input/devices";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

// A press no device made leaves its picture as it was and shows why under it for a few
// seconds; the device's own press swaps the picture, and its release counts the side.
int RejectedPressScenario() {
  StandInMachine machine;
  const std::string list = ZANDREL_FIXTURES "/laptop-receiver-touchpad.txt";
  const std::string entered = machine.Enter(list, {"event7", "event9"});
  if (!entered.empty()) {
    std::fprintf(stderr, "stand-in machine: %s\n", entered.c_str());
    return 1;
  }
  ClickWatch watch(InputDeviceList::ReadFile(list.c_str()), "/dev/input/event7", "Logitech USB Receiver Mouse");
  if (!watch.Watching()) {
    std::fprintf(stderr, "not watching: %s\n", watch.UnwatchedSentence().c_str());
    return 1;
  }
  std::mutex mutex;
  std::string problems;
  const auto problem = [&](const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex);
    problems += what + "\n";
  };
  const Picture plain(mousePicture), leftPressed(leftPressedPicture), rightPressed(rightPressedPicture);
  const RunResult run = runWindow(
      20,
      [&](XSession& x, WindowView& view) {
        const Rect left = view.left, right = view.right;
        // The label sits under the picture's button (30 pixels of border, the button's frame and
        // 25 of spacing), in the left column.
        const Rect label{0, static_cast<std::int16_t>(left.y + left.height + 45),
                         static_cast<std::int16_t>(x.screen().width / 2), 100};
        const int text = x.countPixels(label, 0x000000);
        x.moveTo(left.centreX(), left.centreY());
        x.press(1);
        if (!waitFor([&] { return x.countPixels(label, 0x000000) != text; })) problem("no reason under the picture");
        if (!x.shows(plain, left) || x.shows(leftPressed, left)) problem("a rejected press swapped the picture");
        x.release(1);
        if (!waitFor([&] { return x.countPixels(label, 0x000000) == text; }, 8s))
          problem("the label's own text did not come back");
        if (view.leftPressed != 0) problem("a rejected click counted");

        machine.Press("event7", BTN_LEFT);
        x.press(1);
        if (!waitFor([&] { return x.shows(leftPressed, left); })) problem("the device's press left the picture");
        machine.Release("event7", BTN_LEFT);
        x.release(1);
        if (!waitFor([&] { return view.leftPressed == 1; })) problem("the device's click did not count");

        x.moveTo(right.centreX(), right.centreY());
        machine.Press("event7", BTN_RIGHT);
        x.press(3);
        if (!waitFor([&] { return x.shows(rightPressed, right); })) problem("the right press left the picture");
        machine.Release("event7", BTN_RIGHT);
        x.release(3);
      },
      &watch);
  if (!run.passed) problem("not passed: " + run.reason);
  std::fprintf(stderr, "%s", problems.c_str());
  return problems.empty() ? 0 : 1;
}

TEST_F(WatchedWindow, ARejectedPressLeavesThePictureAndShowsItsReasonForAWhile) {
  EXPECT_EXIT(std::exit(RejectedPressScenario()), testing::ExitedWithCode(0), "");
}

}  // namespace
