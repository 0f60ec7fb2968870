/*
 * Drives the two-button pointer window with scripted X input and checks the verdict, log text and
 * reason that each run brings back. Each case calls runWindow with a time limit in seconds and a
 * script; the script moves, presses and captures through an XSession and follows the window
 * through a WindowView, whose picture places and press flags change while it runs. What holds
 * during the run is checked inside the script, the result after runWindow has returned. The window
 * lives in a helper process, so the fixture also checks after each case that neither widgets nor a
 * window remain.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "framework/Debug.h"
#include "mouse/PointerWindowProcess.h"
#include "pointerwindow/MousePictures.h"
#include "window/WindowDriver.h"

namespace {

enum class Side { left, right };

// X numbers the pointer buttons from 1: left is 1, middle is 2, right is 3.
unsigned buttonOf(Side side) { return side == Side::left ? 1 : 3; }
Side otherOf(Side side) { return side == Side::left ? Side::right : Side::left; }
Rect pictureOf(const WindowView& view, Side side) { return side == Side::left ? view.left : view.right; }
const Picture& pressedPictureOf(Side side) {
  // Built on the first call and kept for the rest of the process, so the returned reference stays
  // valid.
  static const Picture left(leftPressedPicture), right(rightPressedPicture);
  return side == Side::left ? left : right;
}
// A reading of the moment: the flag follows the release with a delay, so callers that expect a
// change poll this through waitFor.
int flagOf(const WindowView& view, Side side) { return side == Side::left ? view.leftPressed : view.rightPressed; }

// Every case runs real windows in the helper; the host holds none of its widgets.
class PointerTestWindow : public testing::Test {
 protected:
  void SetUp() override { EnableDebugOutput(true); }
  void TearDown() override {
    // Runs after a failed assertion as well, so a case that leaves something behind is reported
    // itself instead of upsetting the next one.
    EXPECT_EQ(topLevelWindow, nullptr);
    EXPECT_EQ(leftImageBox, nullptr);
    EXPECT_EQ(rightImageBox, nullptr);
    EXPECT_FALSE(PointerWindowProcess::WindowOpen());
    // Each poll opens a new XSession, independent of the one the script used.
    EXPECT_TRUE(waitFor([] { return XSession().viewableTopLevels() == 0; }, std::chrono::seconds(1)))
        << "a window is still on screen";
  }
};

// No window manager runs here, as on a diagnostics boot medium: the window must place itself.
TEST_F(PointerTestWindow, CoversTheScreenWithThePicturesInOppositeCorners) {
  const RunResult run = runWindow(5, [](XSession& x, WindowView& view) {
    const Rect screen = x.screen();
    const Rect window = x.geometry(view.window);
    EXPECT_EQ(window.x, 0);
    EXPECT_EQ(window.y, 0);
    EXPECT_EQ(window.width, screen.width);
    EXPECT_EQ(window.height, screen.height);
    // Copied once, so that all the checks below look at the same rectangles.
    const Rect left = view.left, right = view.right;
    EXPECT_EQ(left.width, 91);
    EXPECT_EQ(left.height, 85);
    // On a 1024x768 screen the left picture's centre must lie left of x 204 and above y 256, the
    // right one's beyond x 819 and below y 512.
    EXPECT_LT(left.centreX(), screen.width / 5);
    EXPECT_LT(left.centreY(), screen.height / 3);
    EXPECT_GT(right.centreX(), screen.width * 4 / 5);
    EXPECT_GT(right.centreY(), screen.height * 2 / 3);
    x.requestClose();
  });
  // Closed before either button was used, so the run must not count as a pass.
  EXPECT_FALSE(run.passed);
}

struct PassCase {
  const char* name;
  Side first;
  bool releaseAway;         // the first button is released away from its picture
  const char* screenshots;  // prefix of the screenshots to keep, or null
};

TEST_F(PointerTestWindow, BothButtonsPressedAndReleasedOnTheirPicturesPass) {
  const PassCase cases[] = {
      {"left first", Side::left, false, "window"},
      {"right first", Side::right, false, nullptr},
      // The button that got the press keeps the pointer until the release.
      {"left released over the right picture", Side::left, true, nullptr},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.name);
    // With the prefix "window" this writes window-before.png, window-left-pressed.png and
    // window-both-pressed.png. Only one case has a prefix, so no other case overwrites them.
    const auto shot = [&](XSession& x, const char* what) {
      if (c.screenshots) x.screenshot(std::string(ZANDREL_BINARY_DIR) + "/" + c.screenshots + "-" + what + ".png");
    };
    const RunResult run = runWindow(5, [&](XSession& x, WindowView& view) {
      shot(x, "before");
      for (Side side : {c.first, otherOf(c.first)}) {
        const bool last = side != c.first;
        const Rect picture = pictureOf(view, side);
        x.moveTo(picture.centreX(), picture.centreY());
        x.press(buttonOf(side));
        // The press is handled in another process, so the picture changes some time later. Waiting
        // for it also ensures that the press has been taken before the flag is checked below.
        EXPECT_TRUE(waitFor([&] { return x.shows(pressedPictureOf(side), picture); })) << "no pressed picture";
        if (!last) {
          // Navy pixels mark a pressed picture; none on the other side means that the press
          // changed its own picture only.
          EXPECT_EQ(x.countPixels(pictureOf(view, otherOf(side)), navy), 0);
          shot(x, side == Side::left ? "left-pressed" : "right-pressed");
          if (c.releaseAway) {
            const Rect other = pictureOf(view, otherOf(side));
            x.moveTo(other.centreX(), other.centreY());
          }
        } else {
          shot(x, "both-pressed");
        }
        EXPECT_EQ(flagOf(view, side), 0) << "a press alone counted";
        x.release(buttonOf(side));
        // Checked for the first button only: the second release closes the window, so there is
        // nothing left on screen to compare, and the result of the run tells the rest.
        if (!last) {
          EXPECT_TRUE(waitFor([&] { return flagOf(view, side) == 1; }));
          EXPECT_TRUE(x.shows(pressedPictureOf(side), picture)) << "the pressed picture went back on release";
        }
      }
    });
    EXPECT_TRUE(run.passed);
    EXPECT_EQ(run.log.find("time elapsed"), std::string::npos) << "the window did not close at the second release";
    // These are the globals of this process, not the fields of the view: the outcome must have
    // arrived here too.
    EXPECT_EQ(leftPressed, 1);
    EXPECT_EQ(rightPressed, 1);
    EXPECT_NE(run.log.find("rightClicked = 1  leftClicked = 1 \n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Returning value from main, leftPressed=1 rightPressed=1\n"), std::string::npos);
  }
}

TEST_F(PointerTestWindow, OtherButtonsOnAPictureChangeNothing) {
  const RunResult run = runWindow(2, [](XSession& x, WindowView& view) {
    for (Side side : {Side::left, Side::right}) {
      const Rect picture = pictureOf(view, side);
      x.moveTo(picture.centreX(), picture.centreY());
      // The right button on the left picture, the left button on the right one, and the middle
      // button on both.
      x.click(buttonOf(otherOf(side)));
      x.click(2);
    }
    // Nothing is expected to happen, so there is no condition to wait for. Half a second gives a
    // wrong reaction time to show and stays well within the limit of 2 seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (Side side : {Side::left, Side::right}) {
      EXPECT_EQ(x.countPixels(pictureOf(view, side), navy), 0);
      EXPECT_EQ(flagOf(view, side), 0);
    }
  });
  EXPECT_FALSE(run.passed);
  EXPECT_EQ(run.log.find("pushed"), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("was released"), std::string::npos) << run.log;
  EXPECT_EQ(run.reason, "time limit of 2 seconds reached: left button never pressed, right button never pressed");
}

TEST_F(PointerTestWindow, PressWithoutReleaseFailsAtTheTimeOut) {
  const RunResult run = runWindow(2, [](XSession& x, WindowView& view) {
    const Rect picture = view.left;
    x.moveTo(picture.centreX(), picture.centreY());
    x.press(1);
    EXPECT_TRUE(waitFor([&] { return x.countPixels(picture, navy) > 0; })) << "no pressed picture at once";
    // The button is held until the window has gone; released earlier, it would complete the left
    // button and change the reason. The 4 seconds leave room beyond the limit of 2.
    waitFor([&] { return !view.shown; }, std::chrono::seconds(4));
    x.release(1);
  });
  EXPECT_FALSE(run.passed);
  EXPECT_GE(run.seconds, 1.9);
  // The press is logged, but the flag counts only a press followed by its release.
  EXPECT_EQ(leftPressed, 0);
  EXPECT_NE(run.log.find("The left mouse button was pushed!\n"), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("was released"), std::string::npos) << run.log;
  EXPECT_EQ(run.reason, "time limit of 2 seconds reached: left button not released, right button never pressed");
}

TEST_F(PointerTestWindow, TimeOutAloneFailsAndReportsTheLimit) {
  const RunResult run = runWindow(1, [](XSession&, WindowView&) {});
  EXPECT_FALSE(run.passed);
  EXPECT_GE(run.seconds, 1.0);
  EXPECT_LT(run.seconds, 1.6);
  EXPECT_NE(run.log.find("\ntime elapsed: 1 seconds, calling gtk_main_quit"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("Returning value from main, leftPressed=0 rightPressed=0\n"), std::string::npos);
}

TEST_F(PointerTestWindow, ClosingTheWindowFails) {
  for (bool leftDone : {false, true}) {
    SCOPED_TRACE(leftDone ? "after the left button" : "untouched");
    const RunResult run = runWindow(5, [&](XSession& x, WindowView& view) {
      if (leftDone) {
        // The place is held in an atomic, so it has to be loaded before a member of the rectangle
        // can be called.
        x.moveTo(view.left.load().centreX(), view.left.load().centreY());
        x.click(1);
        // Without this wait the close request could overtake the click, and the reason would name
        // the left button too.
        EXPECT_TRUE(waitFor([&] { return view.leftPressed == 1; }));
      }
      x.requestClose();
    });
    EXPECT_FALSE(run.passed);
    EXPECT_EQ(run.log.find("time elapsed"), std::string::npos) << "closing did not end the run";
    EXPECT_EQ(run.reason, leftDone ? "window closed: right button never pressed"
                                   : "window closed: left button never pressed, right button never pressed");
  }
}

TEST_F(PointerTestWindow, ASecondRunGetsItsFullTime) {
  // Closed at once, this run ends with most of its 2 seconds unused. A timer left over from it
  // would end the second run before 1.95 seconds.
  const RunResult first = runWindow(2, [](XSession& x, WindowView&) { x.requestClose(); });
  EXPECT_EQ(first.log.find("time elapsed"), std::string::npos);
  const RunResult second = runWindow(2, [](XSession&, WindowView&) {});
  EXPECT_FALSE(second.passed);
  EXPECT_GE(second.seconds, 1.95) << "the first run's time-out ended the second run";
  EXPECT_NE(second.log.find("time elapsed: 2 seconds"), std::string::npos) << second.log;
}

// The cancel request reaches the helper through its input: the window goes at once.
TEST_F(PointerTestWindow, ACancelClosesTheWindowAtOnce) {
  std::chrono::steady_clock::time_point asked;
  double closedAfter = 0;
  const RunResult run = runWindow(30, [&](XSession& x, WindowView& view) {
    asked = std::chrono::steady_clock::now();
    view.cancel = true;
    EXPECT_TRUE(waitFor([&] { return x.viewableTopLevels() == 0; }, std::chrono::seconds(1)));
    // Includes the polling of waitFor. If the window stays, this comes to about a second and the
    // bound of 0.5 below fails as well.
    closedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  });
  EXPECT_TRUE(run.canceled);
  EXPECT_LT(closedAfter, 0.5);
  // Far below the limit of 30 seconds, so a time-out cannot be what ended the run.
  EXPECT_LT(run.seconds, 5);
  std::printf("window closed %.0f ms after the cancel request\n", closedAfter * 1000);
}

// A helper that dies or stops answering fails the run with its reason; the host lives on.
TEST_F(PointerTestWindow, AHelperThatDiesOrHangsFailsTheRun) {
  struct Case {
    const char* name;
    int signal;
    const char* reason;
  } cases[] = {
      {"killed", SIGKILL, "window helper ended by signal 9"},
      {"aborted", SIGABRT, "window helper ended by signal 6"},
      // Stopped, it answers nothing: the limit of 1 second plus the margin ends it.
      {"hanging", SIGSTOP, "window helper did not end within 11 seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SIGSTOP cannot be caught or ignored, so the helper stays alive but silent and this case
    // lasts about 11 seconds.
    const RunResult run = runWindow(1, [&](XSession&, WindowView&) { kill(helperProcess(), c.signal); });
    EXPECT_FALSE(run.passed);
    EXPECT_FALSE(run.canceled);
    EXPECT_EQ(run.reason, c.reason);
    // Zero means that there is no helper. The stopped one cannot end by itself, so the host has to
    // have ended it.
    EXPECT_EQ(helperProcess(), 0) << "the helper was left behind";
  }
}

// Escape gives up at once, and the reason says what was still missing.
TEST_F(PointerTestWindow, EscapeEndsTheWindowAtOnce) {
  for (bool leftDone : {false, true}) {
    SCOPED_TRACE(leftDone ? "after the left button" : "untouched");
    const RunResult run = runWindow(5, [&](XSession& x, WindowView& view) {
      x.moveTo(view.left.load().centreX(), view.left.load().centreY());
      if (leftDone) {
        x.click(1);
        EXPECT_TRUE(waitFor([&] { return view.leftPressed == 1; }));
      }
      x.key("Escape");
      EXPECT_TRUE(waitFor([&] { return x.viewableTopLevels() == 0; }, std::chrono::seconds(1)));
    });
    EXPECT_FALSE(run.passed);
    EXPECT_FALSE(run.canceled);
    // Below the limit of 5 seconds, so the key and not the time-out ended the run.
    EXPECT_LT(run.seconds, 4);
    EXPECT_EQ(run.reason, leftDone ? "ended with the Escape key: right button never pressed"
                                   : "ended with the Escape key: left button never pressed, right button never pressed");
  }
}

// Where the window's middle row shows something else than its background: the leftmost and
// rightmost column, -1 when it shows nothing.
std::pair<int, int> InkColumns(const std::vector<unsigned long>& band, int width) {
  std::pair<int, int> columns{-1, -1};
  for (std::size_t i = 0; i < band.size(); ++i) {
    // The first pixel, in the top left corner of the band, is taken as the background, so nothing
    // may be drawn there. An empty band never gets here and gives -1, -1.
    if (band[i] == band[0]) continue;
    // The pixels lie row after row: with a width of 5, indexes 7 and 13 are columns 2 and 3, which
    // gives the pair 2, 3.
    const int x = static_cast<int>(i % static_cast<std::size_t>(width));
    if (columns.first < 0 || x < columns.first) columns.first = x;
    columns.second = std::max(columns.second, x);
  }
  return columns;
}

// One line in the middle of the window counts the seconds down; the pictures and their labels
// keep their places while it changes.
TEST_F(PointerTestWindow, ALineInTheMiddleCountsTheSecondsDown) {
  const RunResult run = runWindow(5, [](XSession& x, WindowView& view) {
    const Rect screen = x.screen();
    // A strip of 80 rows around the middle: on a screen 768 high it covers rows 344 to 423. The
    // cast is needed because braces allow no narrowing from int.
    const Rect band{0, static_cast<std::int16_t>(screen.height / 2 - 40), screen.width, 80};
    const Rect left = view.left, right = view.right;
    const std::vector<unsigned long> first = x.pixels(band);
    const auto [from, to] = InkColumns(first, band.width);
    std::printf("pictures at %d,%d and %d,%d on a %dx%d screen; the line from x %d to %d\n", left.x, left.y, right.x,
                right.y, screen.width, screen.height, from, to);
    // A failure here leaves only the script, before its close request; the check after the run is
    // still made.
    ASSERT_GE(from, 0) << "nothing shown in the middle of the window";
    // On a screen 1024 wide, a line from 400 to 620 has its middle at 510, 2 off the centre, and
    // passes.
    EXPECT_LT(std::abs((from + to) / 2 - screen.width / 2), 4) << from << ".." << to;
    EXPECT_GT(to - from, 100) << "shorter than a line of text";
    EXPECT_TRUE(waitFor([&] { return x.pixels(band) != first; }, std::chrono::milliseconds(1500)))
        << "the line did not change within a second";
    const Picture plain(mousePicture);
    // Compared only after the line has changed, at the places read before it did, so a layout that
    // shifts with the text is noticed.
    EXPECT_TRUE(x.shows(plain, left));
    EXPECT_TRUE(x.shows(plain, right));
    x.requestClose();
  });
  EXPECT_FALSE(run.passed);
}

}  // namespace
