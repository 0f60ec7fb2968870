#pragma once
#include <chrono>

// Clicks the pictures of the pointer test window as a user would, through XTest: the left
// button on the top-left picture, the right button on the bottom-right one. The window is a
// homogeneous 3 x 5 table inside a 30-pixel border; each picture is centred in its cell.
class PointerClicker {
 public:
  // Waits for the window to be shown, then clicks; false when no window appeared in time.
  static bool ClickWhenShown(std::chrono::seconds timeout = std::chrono::seconds(30));
  // Waits for the window to be shown; false when none appeared in time.
  static bool WaitForWindow(std::chrono::seconds timeout = std::chrono::seconds(30));
  // Clicks both pictures of the window now shown; false when there is none.
  static bool Click();
};
