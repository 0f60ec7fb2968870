#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Drives the pointer test window the way a user does: the library starts the window helper
// and reads its reports on the test's thread, while a second thread finds the pictures on the
// screen and presses buttons through XTest on a connection of its own.

// Small enough for a lock-free atomic.
struct Rect {
  std::int16_t x, y, width, height;
  int centreX() const { return x + width / 2; }
  int centreY() const { return y + height / 2; }
};

// What the run's thread heard from the helper and the injecting thread found on screen.
struct WindowView {
  std::atomic<bool> shown{false};
  std::atomic<unsigned long> window{0};
  std::atomic<Rect> left{Rect{}};
  std::atomic<Rect> right{Rect{}};
  std::atomic<int> leftPressed{0};
  std::atomic<int> rightPressed{0};
  std::atomic<bool> cancel{false};  // a script's cancel request
};

// An XPM picture as 0xRRGGBB pixels.
struct Picture {
  explicit Picture(const char* const* xpm);
  int width = 0, height = 0;
  std::vector<unsigned long> pixels;
};

// The injecting thread's own X connection.
class XSession {
 public:
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  void moveTo(int x, int y);
  void press(unsigned button);
  void release(unsigned button);
  void click(unsigned button);
  // Presses and releases the key of the keysym ("Escape").
  void key(const char* keysym);
  // Asks the window to close as a window manager does (WM_PROTOCOLS / WM_DELETE_WINDOW).
  void requestClose();
  // Pixels of the colour 0xRRGGBB shown on screen inside the rectangle.
  int countPixels(const Rect& area, unsigned long rgb);
  // The screen's pixels inside the rectangle as 0xRRGGBB, row by row.
  std::vector<unsigned long> pixels(const Rect& area);
  Rect geometry(unsigned long window);  // on screen
  Rect screen();
  int viewableTopLevels();
  unsigned long topLevel();  // the viewable top-level window, 0 when none
  // Where the screen shows exactly this picture inside the area; width 0 when nowhere.
  Rect find(const Picture& picture, const Rect& area);
  bool shows(const Picture& picture, const Rect& at);
  void screenshot(const std::string& pngPath);

 private:
  struct _XDisplay* display;  // Xlib's Display, whose macros stay out of the tests
};

constexpr unsigned long navy = 0x000080;
constexpr unsigned long lightGrey = 0xC0C0C0;

// The running window helper this process started, 0 when there is none.
int helperProcess();

// Polls the condition every 10 ms until it holds or the time is up.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(3));

struct RunResult {
  bool passed;
  bool canceled;
  double seconds;
  std::string log;
  std::string reason;
};

class ClickWatch;

// Runs the window for `seconds` on this thread, its clicks judged by `watch` when given. Once
// both pictures are on screen, the script
// runs on a second thread; its failures are reported as test failures.
RunResult runWindow(int seconds, const std::function<void(XSession&, WindowView&)>& script,
                    ClickWatch* watch = nullptr);
