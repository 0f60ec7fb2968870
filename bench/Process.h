#pragma once
// A program started for one measurement: fresh, its standard input empty, its standard
// output read through a pipe, its standard error shown or dropped.
#include <sys/types.h>

#include <future>
#include <string>
#include <vector>

class Process {
 public:
  enum Errors { showErrors, dropErrors };
  explicit Process(const std::vector<std::string>& arguments, Errors errors = showErrors);
  // One still running is killed and reaped.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // Reads the output to its end and reaps the program; true when it exited with 0.
  bool Wait();
  const std::string& Output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int output_descriptor_ = -1;
  std::string output_;
};

// The peak resident size of a process, read as it exits: traced, it stops at its exit before
// its memory is released. (What wait4 reports cannot serve: it counts the memory of the
// process that started it, whose pages the child shared until it executed its program.)
// The tracing thread passes each signal on at once, so a traced process never waits at one
// (a SIGCHLD of a child it started) for the caller to ask for the peak.
class PeakAtExit {
 public:
  // Traces the process (a child, or a child's child) from now on.
  explicit PeakAtExit(pid_t pid);
  PeakAtExit(const PeakAtExit&) = delete;
  PeakAtExit& operator=(const PeakAtExit&) = delete;
  // A process whose peak was never asked for is killed, so that the trace can end.
  ~PeakAtExit();

  // Waits for the process's exit and returns its peak resident size in bytes (negative when
  // the trace failed). Its parent reaps it as ever.
  double Wait();

 private:
  pid_t pid_;
  std::future<double> peak_;
};

// CPU time a process (all its threads) has used so far, in seconds; negative when it cannot
// be read.
double CpuSeconds(pid_t pid);
// The peak resident size of a running process so far (VmHWM), in bytes; negative when unknown.
double PeakResidentBytesSoFar(pid_t pid);
