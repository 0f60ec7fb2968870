#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string>

#include "MouseFixture.h"
#include "framework/XmlObject.h"
#include "framework/xmldef.h"
#include "xsupport/XClicker.h"

namespace {

using namespace std::chrono_literals;

std::string StateOf(const std::string& result) { return XmlObject(result).GetAttributeValue(xmldef::currentState, ""); }

// There is one screen: while the USB mouse's window is open, the PS/2 mouse's test is refused,
// and it runs again once the window has gone.
TEST_F(MouseComponentTest, OnePointerTestWindowAtATime) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  component->IdentifyFrom(Fixture("laptop-receiver-touchpad.txt").c_str());
  const auto run = [this](const char* device) {
    XmlObject command("<runTest device=\"" + std::string(device) + "\" test=\"pointerTest\" retries=\"0\"/>");
    return component->RunTest(command);
  };
  XClicker clicker;
  ScreenPoint left, right;
  std::future<std::string> first = std::async(std::launch::async, run, "mouse0");
  // The window must be up before mouse1 is tried, or that run might not be refused.
  ASSERT_TRUE(clicker.WaitForPictures(10s, left, right));
  EXPECT_EQ(StateOf(run("mouse1")), "blocked");
  // In X, button 1 is the left one and button 3 the right one.
  clicker.Click(left, 1);
  clicker.Click(right, 3);
  // get() would wait without limit, so the result must be ready first.
  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(StateOf(first.get()), "passed");

  std::future<std::string> second = std::async(std::launch::async, run, "mouse1");
  ASSERT_TRUE(clicker.WaitForPictures(10s, left, right));
  clicker.Click(left, 1);
  clicker.Click(right, 3);
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(StateOf(second.get()), "passed");
}

// Escape gives up one try: the retries go on, and the next try may pass.
TEST_F(MouseComponentTest, EscapeFailsOneTryAndTheRetriesGoOn) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  component->IdentifyFrom(Fixture("usb-mouse.txt").c_str());
  XClicker clicker;
  ScreenPoint left, right;
  std::future<std::string> run = std::async(std::launch::async, [this] {
    XmlObject command("<runTest device=\"mouse0\" test=\"pointerTest\" retries=\"1\"/>");
    return component->RunTest(command);
  });
  ASSERT_TRUE(clicker.WaitForPictures(10s, left, right));
  clicker.Key("Escape");
  EXPECT_TRUE(clicker.WaitForGone(2s));
  ASSERT_TRUE(clicker.WaitForPictures(10s, left, right)) << "no second try";
  clicker.Click(left, 1);
  clicker.Click(right, 3);
  ASSERT_EQ(run.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(StateOf(run.get()), "passed");
  EXPECT_EQ(Sent("diagPrompt").size(), 2u);
}

}  // namespace
