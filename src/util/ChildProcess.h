#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// A program run as the real user and group of this process (all three IDs the real ones; the
// real user's groups when the effective user is root), in a process group of its own, with
// pipes for its standard input, output and error and no other descriptor of ours. Its process
// is held through a pidfd: it is never signalled once it has ended, and an end the host took
// (a host that reaps every child, or ignores SIGCHLD) is known as such, not made up.
// One thread uses an object; any number may exist at once.
class ChildProcess {
 public:
  // Where a start failed: making the pipes or the process, the identity switch, or exec.
  enum class Step { none, pipes, process, setgroups, setgid, setuid, exec };
  enum class End { running, exited, signaled, unknown };

  ChildProcess() = default;
  // A child still running is killed and reaped.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts arguments[0] with these arguments and this process's environment; returns once it
  // runs the program or has failed to. False: FailedStep() and FailedError() say why.
  bool Start(const std::vector<std::string>& arguments);
  Step FailedStep() const { return failedStep; }
  int FailedError() const { return failedError; }

  // This side's ends of the pipes, close-on-exec and non-blocking; -1 once closed.
  int Input() const { return input; }
  int Output() const { return output; }
  int Errors() const { return errors; }
  // The whole text to its input; false when it does not take it now (ended, or not reading).
  // A child that has gone raises no SIGPIPE here.
  bool Write(const std::string& text);
  void CloseInput();
  void CloseOutput();
  void CloseErrors();
  // Readable once the child has ended (for poll); -1 before a start.
  int EndDescriptor() const { return pidfd; }

  // Whether the child has ended, without waiting; the first call that sees it reaps it.
  bool Ended();
  // Waits until the child has ended.
  void Wait();
  // SIGKILL, unless its end is known already.
  void Kill();
  End HowItEnded() const { return end; }
  // The exit status or the signal number, as HowItEnded says.
  int Code() const { return code; }

 private:
  bool Reap(bool wait);
  void Failed(Step step, int error);

  int pidfd = -1;
  int input = -1;
  int output = -1;
  int errors = -1;
  bool started = false;
  End end = End::running;
  int code = 0;
  Step failedStep = Step::none;
  int failedError = 0;
};
