#pragma once
// Real input for the pointer test window: finds the window's two picture buttons on the X
// server and injects presses and releases through XTest, from its own X connection.
#include <chrono>
#include <string>

typedef struct _XDisplay Display;

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

class XClicker {
 public:
  XClicker();
  ~XClicker();
  XClicker(const XClicker&) = delete;
  XClicker& operator=(const XClicker&) = delete;

  bool Connected() const { return display != nullptr; }
  // Waits until a viewable top-level window shows the two pictures; their centres,
  // left one first.
  bool WaitForPictures(std::chrono::milliseconds timeout, ScreenPoint& left, ScreenPoint& right);
  // Waits until no viewable top-level window is left.
  bool WaitForNoWindow(std::chrono::milliseconds timeout);
  // Waits until the window whose pictures were found last, or the one last asked to close, is
  // unmapped or destroyed, whether or not another window has come up meanwhile.
  bool WaitForGone(std::chrono::milliseconds timeout);
  // The size of the viewable top-level window, if there is one.
  bool TopLevelSize(int& width, int& height);
  void Press(ScreenPoint at, int button);
  void Release(ScreenPoint at, int button);
  void Click(ScreenPoint at, int button);
  // Presses and releases the key of the keysym ("Escape").
  void Key(const char* keysym);
  // Asks the top-level window to close as a window manager would (WM_DELETE_WINDOW).
  bool CloseTopLevel();
  // Waits until the window last asked to close is no longer on screen (another may be).
  bool WaitForClosed(std::chrono::milliseconds timeout) { return WaitForGone(timeout); }
  // Writes the whole screen as a PNG (through ImageMagick); false when that fails.
  bool Screenshot(const std::string& pngPath);

 private:
  unsigned long FindTopLevel();
  // Selects the window's structure events: its unmap reaches us as an event even if the next
  // window, of a new client in the same slot, gets the same ID.
  void Watch(unsigned long window);
  Display* display = nullptr;
  unsigned long watched = 0;
};
