// zandrel-pointer-window: the pointer test's full-screen window, started by the library for each
// run with the IDs of the real user. Arguments: the time limit in seconds and the two label
// texts, already translated. Standard input is the library's control channel; the reports go
// to standard output (WindowReports.h). Exit status 0 when the run passed, 1 when it did not,
// 2 for wrong arguments.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "pointerwindow/PointerTestWindow.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SECONDS LEFT-LABEL RIGHT-LABEL\n", argv[0]);
    return 2;
  }
  return doPointerTest(std::atoi(argv[1]), argv[2], argv[3], STDIN_FILENO) ? 0 : 1;
}
