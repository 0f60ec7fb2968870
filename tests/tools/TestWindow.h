#pragma once
// The pointer test window as the user meets it on the X server of the test command: waited
// for, clicked or closed through XTest from the test's own X connection.
#include <gtest/gtest.h>

bool HaveDisplay();
// Waits for the window's two pictures.
bool WaitForWindow();
// The left button on the left picture, the right one on the right picture, as a user does.
bool ClickBothPictures();
// Waits until no window is on screen.
bool WaitForNoWindow();
// Waits for the window and closes it as a window manager does, so the try fails at once.
bool CloseTheWindow();

// Tests that open the window; skipped where no X server runs.
class RunWithDisplay : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "needs the X server the test command starts";
  }
};
