#pragma once
// A program started for one measurement: fresh, its standard input empty, its standard
// output read through a pipe, its standard error shown or dropped.
#include <sys/types.h>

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
  // The peak resident size the kernel reports at the end (the largest of the program and the
  // children it waited for), in bytes.
  double PeakResidentBytes() const { return peakBytes_; }

 private:
  pid_t pid_ = -1;
  int output_descriptor_ = -1;
  std::string output_;
  double peakBytes_ = 0;
};

// CPU time a process (all its threads) has used so far, in seconds; negative when it cannot
// be read.
double CpuSeconds(pid_t pid);
// The peak resident size of a running process so far (VmHWM), in bytes; negative when unknown.
double PeakResidentBytesSoFar(pid_t pid);
