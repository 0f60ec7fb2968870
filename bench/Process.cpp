/*
 * Starts a child with posix_spawn, collects its output through a pipe, and reads CPU time and peak
 * memory from /proc by pid. Those /proc figures are read while the process still exists, so they
 * are taken before its parent reaps it. PeakAtExit catches the last such moment by tracing the
 * process on a thread of its own and handing the figure back through a future.
 */
#include "Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

extern char** environ;

Process::Process(const std::vector<std::string>& arguments, Errors errors) {
  int pipeEnds[2];
  // Close-on-exec keeps both original ends out of the program; the copy that dup2 makes on its
  // standard output stays open.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  if (errors == dropErrors) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // While this copy of the write end stayed open, Wait would never read an end of file.
  close(pipeEnds[1]);
  output_descriptor_ = pipeEnds[0];
}

Process::~Process() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_descriptor_ >= 0) close(output_descriptor_);
}

bool Process::Wait() {
  if (pid_ <= 0) return false;
  char block[4096];
  for (ssize_t count; (count = read(output_descriptor_, block, sizeof block)) != 0;)
    if (count > 0) output_.append(block, static_cast<std::size_t>(count));
  int status = 0;
  const pid_t ended = waitpid(pid_, &status, 0);
  // Once reaped, the pid may be reused, so the destructor must not signal it.
  pid_ = -1;
  return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double CpuSeconds(pid_t pid) {
  // The scheduler's account per thread, in nanoseconds: finer than the clock ticks of stat.
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(tasks.c_str()), &closedir);
  if (!directory) return -1;
  double nanoseconds = 0;
  while (const dirent* entry = readdir(directory.get())) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
    double onCpu = 0;
    // A thread that ended after being listed yields no number and adds nothing.
    if (in >> onCpu) nanoseconds += onCpu;
  }
  return nanoseconds / 1e9;
}

double PeakResidentBytesSoFar(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    double kib = 0;
    // "VmHWM: 2048 kB" gives 2097152 bytes.
    if (std::sscanf(line.c_str(), "VmHWM: %lf kB", &kib) == 1) return kib * 1024;
  }
  return -1;
}

namespace {

// Runs on the tracing thread: ptrace takes its stops only on the thread that attached.
double TraceToExit(pid_t pid) {
  if (pid <= 0 || ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACEEXIT) != 0) return -1;
  for (int status = 0; waitpid(pid, &status, __WALL) == pid && WIFSTOPPED(status);) {
    // An exit stop carries the event number above SIGTRAP; other stops fall through and are
    // resumed.
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      const double peak = PeakResidentBytesSoFar(pid);
      // Untraced, it ends as if it never was, and its parent reaps it.
      ptrace(PTRACE_DETACH, pid, nullptr, 0);
      return peak;
    }
    ptrace(PTRACE_CONT, pid, nullptr, WSTOPSIG(status));
  }
  return -1;
}

}  // namespace

PeakAtExit::PeakAtExit(pid_t pid) : pid_(pid), peak_(std::async(std::launch::async, TraceToExit, pid)) {}

PeakAtExit::~PeakAtExit() {
  // The future's destructor blocks until the tracing thread returns; after Wait the future is no
  // longer valid, so nothing is killed.
  if (peak_.valid() && pid_ > 0) kill(pid_, SIGKILL);
}

double PeakAtExit::Wait() { return peak_.get(); }
