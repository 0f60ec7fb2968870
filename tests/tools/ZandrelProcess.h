#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The built zandrel (or another program) running as a child process, with its standard
// input, output and error on pipes.
class ZandrelProcess {
 public:
  // Environment changes: a value sets the variable, nullopt removes it.
  using Environment = std::map<std::string, std::optional<std::string>>;

  struct Outcome {
    int status = -1;  // exit status; -1 when killed by a signal or timed out
    std::string out;
    std::string err;
  };

  // Starts program with the arguments; input is written to its standard input, which is then
  // closed unless keepInputOpen. errorOnTerminal: standard error is a terminal (a raw
  // pseudo-terminal, so that the bytes arrive as written) instead of a pipe. readerGone:
  // standard output is a pipe whose reader has gone before the program starts.
  ZandrelProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const Environment& environment = {}, const std::string& input = "", bool keepInputOpen = false,
                 bool errorOnTerminal = false, bool readerGone = false);
  ~ZandrelProcess();
  ZandrelProcess(const ZandrelProcess&) = delete;
  ZandrelProcess& operator=(const ZandrelProcess&) = delete;

  // Reads output until standard error contains the text; false after the timeout or at exit.
  bool WaitForError(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(30));
  void Signal(int signal);
  // Ctrl-C twice with standard error on a terminal, its output held meanwhile as Ctrl-S holds
  // it, each taken before the next is sent: the second comes while the child still waits to
  // tell of the first, however quickly it would act on that.
  bool InterruptTwice();
  // Waits for the exit (killing the child after the timeout) and returns all it wrote. An input
  // kept open stays open until then.
  Outcome Finish(std::chrono::seconds timeout = std::chrono::seconds(60));

 private:
  // Reads what is there until the deadline; false once both outputs are closed.
  bool Pump(std::chrono::steady_clock::time_point deadline);
  // Waits until no signal of the kind is pending for the child: one of its threads has taken the
  // last one sent and runs its handler next. Another one sent before that would merge with it.
  bool WaitUntilTaken(int signal, std::chrono::seconds timeout);
  // Stops or restarts the output of the terminal that is standard error (TCOOFF, TCOON): while
  // stopped, every write to it waits.
  void FlowError(int action);

  pid_t pid_ = -1;
  int input_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string terminal_;  // the terminal's name, when standard error is one
  Outcome outcome_;
};

// The built zandrel with the arguments; its outcome.
ZandrelProcess::Outcome RunZandrel(const std::vector<std::string>& arguments,
                                   const ZandrelProcess::Environment& environment = {}, const std::string& input = "");
// The arguments that start the built zandrel with the given arguments where the kernel's
// input-device list is the fixture: bound over /proc/bus/input/devices in a mount namespace of
// the child's own. Run by /usr/bin/unshare.
std::vector<std::string> OnList(const std::string& fixture, const std::vector<std::string>& arguments);
// The built zandrel with the arguments, on that list; its outcome.
ZandrelProcess::Outcome RunOnList(const std::string& fixture, const std::vector<std::string>& arguments,
                                  const ZandrelProcess::Environment& environment = {}, const std::string& input = "");
// The built zandrel with the arguments, its output's reader gone; its outcome.
ZandrelProcess::Outcome RunWithoutReader(const std::vector<std::string>& arguments);
// The environment for a run without an X display.
ZandrelProcess::Environment WithoutDisplay(ZandrelProcess::Environment environment = {});
