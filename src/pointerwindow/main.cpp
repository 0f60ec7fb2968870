// zandrel-pointer-window: the pointer test's full-screen window, started by the library for each
// run with the IDs of the real user. Arguments: the two label texts and the countdown line's
// (its "%s" the seconds left), already translated, and `watched` when the library judges the
// clicks.
// Standard input is the library's control channel, which opens the window with its time limit
// once the run's prompt has been answered; the reports go to standard output (WindowReports.h).
// Exit status 0 when the run passed, 1 when it did not, 2 for wrong arguments.
#include <unistd.h>
#include <cstdio>
#include <cstring>

#include "pointerwindow/PointerTestWindow.h"
#include "pointerwindow/WindowReports.h"

int main(int argc, char** argv) {
  const bool watched = argc == 5 && std::strcmp(argv[4], windowcontrol::watched) == 0;
  if (argc != 4 && !watched) {
    std::fprintf(stderr, "usage: %s LEFT-LABEL RIGHT-LABEL COUNTDOWN [%s]\n", argv[0], windowcontrol::watched);
    return 2;
  }
  const int seconds = awaitOpen(STDIN_FILENO);
  if (seconds < 0) return 1;
  return doPointerTest(seconds, argv[1], argv[2], argv[3], STDIN_FILENO, watched) ? 0 : 1;
}
