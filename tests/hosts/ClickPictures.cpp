// Waits for the pointer test window and clicks its pictures through XTest, for hosts written
// in other languages: "click-pictures [both|left|none] [SECONDS]" exits 0 once it has clicked
// (for "none": once the window is up), 1 when no window came.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "xsupport/XClicker.h"

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "both";
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  XClicker x;
  ScreenPoint left, right;
  if (!x.Connected() || !x.WaitForPictures(std::chrono::seconds(seconds), left, right)) {
    std::fprintf(stderr, "click-pictures: no pointer test window\n");
    return 1;
  }
  if (what != "none") x.Click(left, 1);
  if (what == "both") x.Click(right, 3);
  return 0;
}
