#include "util/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/sched.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

extern char** environ;

namespace {

// The real user's supplementary groups, for a process that acts for its user with root's
// effective ID; empty when the groups stay as they are.
std::vector<gid_t> realUsersGroups() {
  if (geteuid() != 0 || getuid() == 0) return {};
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {getgid()};
  int count = 64;
  std::vector<gid_t> groups(count);
  if (getgrouplist(found->pw_name, getgid(), groups.data(), &count) < 0) {
    groups.resize(count);
    if (getgrouplist(found->pw_name, getgid(), groups.data(), &count) < 0) return {getgid()};
  }
  groups.resize(count);
  return groups;
}

// Everything the child needs, made before it exists: from there to exec only system calls.
struct ChildPlan {
  const char* path;
  char* const* argv;
  char* const* envp;
  int standard[3];  // its input, output and error
  int failures;     // where it writes the step and errno that failed; closed by exec
  uid_t uid;
  gid_t gid;
  const std::vector<gid_t>* groups;
  int maxFd;
};

// The sanitizers' bookkeeping is the parent's: the child runs uninstrumented until exec.
#define CHILD_CODE __attribute__((no_sanitize("address", "thread", "undefined"), noinline))

[[noreturn]] CHILD_CODE void childFailed(const ChildPlan& plan, ChildProcess::Step step) {
  const int failure[2] = {static_cast<int>(step), errno};
  syscall(SYS_write, plan.failures, failure, sizeof failure);
  syscall(SYS_exit_group, 127);
  __builtin_unreachable();
}

[[noreturn]] CHILD_CODE void becomeProgram(const ChildPlan& plan) {
  using Step = ChildProcess::Step;
  // The host's handlers must not run here: every signal is blocked until they are reset.
  for (int signal = 1; signal <= 64; ++signal) {
    unsigned long action[4] = {};  // the kernel's sigaction; the handler comes first
    if (syscall(SYS_rt_sigaction, signal, nullptr, action, 8) != 0) continue;
    if (action[0] == reinterpret_cast<unsigned long>(SIG_DFL) || action[0] == reinterpret_cast<unsigned long>(SIG_IGN))
      continue;
    const unsigned long byDefault[4] = {};
    syscall(SYS_rt_sigaction, signal, byDefault, nullptr, 8);
  }
  // Its own process group: a terminal's Ctrl-C is the host's to turn into a cancel.
  syscall(SYS_setpgid, 0, 0);
  const std::uint64_t noSignals = 0;
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &noSignals, nullptr, sizeof noSignals);
  for (int fd = 0; fd < 3; ++fd)
    if (syscall(SYS_dup2, plan.standard[fd], fd) < 0) childFailed(plan, Step::process);
  if (!plan.groups->empty() && syscall(SYS_setgroups, plan.groups->size(), plan.groups->data()) != 0)
    childFailed(plan, Step::setgroups);
  if (syscall(SYS_setresgid, plan.gid, plan.gid, plan.gid) != 0) childFailed(plan, Step::setgid);
  if (syscall(SYS_setresuid, plan.uid, plan.uid, plan.uid) != 0) childFailed(plan, Step::setuid);
  // Nothing of ours beyond the three: the failure pipe closes itself at exec.
  const unsigned failures = static_cast<unsigned>(plan.failures);
  if (syscall(SYS_close_range, 3U, failures - 1, 0U) != 0 || syscall(SYS_close_range, failures + 1, ~0U, 0U) != 0)
    for (int fd = 3; fd < plan.maxFd; ++fd)
      if (fd != plan.failures) syscall(SYS_close, fd);
  syscall(SYS_execve, plan.path, plan.argv, plan.envp);
  childFailed(plan, Step::exec);
}

// A close-on-exec pipe whose ends are not among the standard descriptors, so the child's
// dup2 onto them can clobber nothing.
bool makePipe(int ends[2]) {
  int raw[2];
  if (pipe2(raw, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    ends[i] = raw[i] > STDERR_FILENO ? raw[i] : fcntl(raw[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (ends[i] != raw[i]) close(raw[i]);
  }
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  for (int i = 0; i < 2; ++i)
    if (ends[i] >= 0) close(ends[i]);
  return false;
}

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

ChildProcess::~ChildProcess() {
  CloseInput();
  if (started && end == End::running) {
    Kill();
    Wait();
  }
  closeFd(pidfd);
  CloseOutput();
  CloseErrors();
}

bool ChildProcess::Start(const std::vector<std::string>& arguments) {
  if (started || arguments.empty()) {
    Failed(Step::process, EINVAL);
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const std::vector<gid_t> groups = realUsersGroups();
  rlimit files{};
  const int maxFd =
      getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < INT_MAX ? static_cast<int>(files.rlim_cur) : 65536;

  // in, out, err, failures; [i][0] is the reading end.
  int pipes[4][2];
  for (int i = 0; i < 4; ++i)
    if (!makePipe(pipes[i])) {
      const int error = errno;
      for (int made = 0; made < i; ++made) {
        close(pipes[made][0]);
        close(pipes[made][1]);
      }
      Failed(Step::pipes, error);
      return false;
    }
  const ChildPlan plan{arguments[0].c_str(),
                       argv.data(),
                       environ,
                       {pipes[0][0], pipes[1][1], pipes[2][1]},
                       pipes[3][1],
                       getuid(),
                       getgid(),
                       &groups,
                       maxFd};

  // The parent goes on once the child has run exec or ended, so a failure is known here.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  int newPidfd = -1;
  const long pid = syscall(SYS_clone, CLONE_VFORK | CLONE_PIDFD | SIGCHLD, nullptr, &newPidfd, nullptr, nullptr);
  if (pid == 0) becomeProgram(plan);
  const int cloneError = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);

  close(pipes[0][0]);
  close(pipes[1][1]);
  close(pipes[2][1]);
  close(pipes[3][1]);
  input = pipes[0][1];
  output = pipes[1][0];
  errors = pipes[2][0];
  if (pid < 0) {
    close(pipes[3][0]);
    CloseInput();
    CloseOutput();
    CloseErrors();
    Failed(Step::process, cloneError);
    return false;
  }
  pidfd = newPidfd;
  started = true;
  // Non-blocking: another process forked meanwhile may hold the writing end as well.
  setNonBlocking(pipes[3][0]);
  int failure[2] = {};
  const ssize_t got = read(pipes[3][0], failure, sizeof failure);
  close(pipes[3][0]);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    Failed(static_cast<Step>(failure[0]), failure[1]);
    CloseInput();
    Wait();
    CloseOutput();
    CloseErrors();
    return false;
  }
  setNonBlocking(input);
  setNonBlocking(output);
  setNonBlocking(errors);
  return true;
}

bool ChildProcess::Write(const std::string& text) {
  if (input < 0) return false;
  sigset_t pipeSignal, before, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  sigpending(&pending);
  const bool pendingBefore = sigismember(&pending, SIGPIPE);
  std::size_t done = 0;
  int error = 0;
  while (done < text.size()) {
    const ssize_t written = write(input, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error = written < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  if (error == EPIPE && !pendingBefore) {
    const timespec now{};
    sigtimedwait(&pipeSignal, nullptr, &now);  // the signal this write raised, taken back
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return error == 0;
}

void ChildProcess::CloseInput() { closeFd(input); }
void ChildProcess::CloseOutput() { closeFd(output); }
void ChildProcess::CloseErrors() { closeFd(errors); }

bool ChildProcess::Ended() { return Reap(false); }

void ChildProcess::Wait() { Reap(true); }

void ChildProcess::Kill() {
  if (started && end == End::running) syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0U);
}

bool ChildProcess::Reap(bool wait) {
  if (!started) return true;
  while (end == End::running) {
    siginfo_t info{};
    if (waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | (wait ? 0 : WNOHANG)) == 0) {
      if (info.si_pid == 0) return false;
      end = info.si_code == CLD_EXITED ? End::exited : End::signaled;
      code = info.si_status;
    } else if (errno != EINTR) {
      end = End::unknown;  // the host reaped it
    }
  }
  return true;
}

void ChildProcess::Failed(Step step, int error) {
  failedStep = step;
  failedError = error;
}
