/*
 * Runs a child with its standard streams on pipes, or standard error on a pseudo-terminal, and
 * collects what it writes. The constructor starts the child; after that, output is read only while
 * WaitForError or Finish is calling Pump, and it gathers in outcome_. Finish reaps the child and
 * sets pid_ to -1, so the destructor kills and reaps only a child that was never finished. The
 * free functions at the end wrap this for the usual kinds of run.
 */
#include "ZandrelProcess.h"

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <spawn.h>
#include <stdexcept>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
// The inherited environment with the changes applied. A changed name is first left out, then added
// again if it has a value, so no name that is changed appears twice.
std::vector<std::string> MergedEnvironment(const ZandrelProcess::Environment& changes) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    if (changes.count(text.substr(0, text.find('='))) == 0) result.push_back(text);
  }
  for (const auto& change : changes)
    if (change.second) result.push_back(change.first + "=" + *change.second);
  return result;
}

// The null-ended array that posix_spawn wants. It points into texts, which must stay alive and
// unaltered while the array is used.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}
}  // namespace

ZandrelProcess::ZandrelProcess(const std::string& program, const std::vector<std::string>& arguments,
                               const Environment& environment, const std::string& input, bool keepInputOpen,
                               bool errorOnTerminal, bool readerGone) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the parent's ends out of the child. If the child held the writing end of
  // its own input, it would never see that input end. The copies made by dup2 below do not carry
  // the flag.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe");
  if (errorOnTerminal) {
    termios raw;
    cfmakeraw(&raw);
    char name[PATH_MAX];
    if (openpty(&err[0], &err[1], name, &raw, nullptr) != 0) throw std::runtime_error("openpty");
    terminal_ = name;
    // openpty takes no close-on-exec flag, so it is set afterwards.
    fcntl(err[0], F_SETFD, FD_CLOEXEC);
    fcntl(err[1], F_SETFD, FD_CLOEXEC);
  } else if (pipe2(err, O_CLOEXEC)) {
    throw std::runtime_error("pipe");
  }
  // Gone before the start: a child quicker than the test cannot write to it first.
  if (readerGone) {
    close(out[0]);
    // With -1 here, Pump and Finish treat standard output as already ended.
    out[0] = -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp = MergedEnvironment(environment);
  int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, Pointers(argv).data(), Pointers(envp).data());
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copies. While the parent still held a writing end, reading would never
  // reach the end of the output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  input_ = in[1];
  out_ = out[0];
  err_ = err[0];
  if (failed) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
  }
  // Writing to a child that has already exited would otherwise kill the test process; now write
  // fails instead. The setting holds for the whole process.
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty() && write(input_, input.data(), input.size()) < 0) {
    // A child that exits before reading its input is the test's to judge.
  }
  // Closing tells the child that its input has ended.
  if (!keepInputOpen) {
    close(input_);
    input_ = -1;
  }
}

ZandrelProcess::~ZandrelProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {input_, out_, err_})
    if (fd >= 0) close(fd);
}

// Does one round of reading. False means that both streams have ended or poll failed; true means
// that something was handled or the time is up, so callers check the deadline themselves.
bool ZandrelProcess::Pump(std::chrono::steady_clock::time_point deadline) {
  while (out_ >= 0 || err_ >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    // poll skips negative descriptors and clears their revents, so a stream that has ended can
    // keep its place.
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (!fds[i].revents) continue;
      int& fd = i == 0 ? out_ : err_;
      char buffer[4096];
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? outcome_.out : outcome_.err).append(buffer, static_cast<std::size_t>(got));
      } else {
        // A pipe ends with a read of 0, a terminal whose other side is closed with an error; both
        // count as the end.
        close(fd);
        fd = -1;
      }
    }
    return true;
  }
  return false;
}

bool ZandrelProcess::WaitForError(const std::string& text, std::chrono::seconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Searches everything received since the start, so text that came before the call is found at
  // once.
  while (outcome_.err.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline || !Pump(deadline)) return false;
  }
  return true;
}

// Only for use before Finish: kill reads a pid of -1 as every process it may signal.
void ZandrelProcess::Signal(int signal) { kill(pid_, signal); }

bool ZandrelProcess::WaitUntilTaken(int signal, std::chrono::seconds timeout) {
  // A signal sent to the process waits in its shared pending set until a thread takes it.
  const unsigned long long bit = 1ULL << (signal - 1);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    bool found = false;
    while (!found && std::getline(status, line)) found = line.rfind("ShdPnd:", 0) == 0;
    if (!found) return false;  // the child is gone
    // The mask is hexadecimal. SIGINT is 2, so its bit has the value 2: a mask ending in 2 still
    // holds it, one of all zeros does not.
    if ((std::stoull(line.substr(7), nullptr, 16) & bit) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the next look
  }
  return false;
}

void ZandrelProcess::FlowError(int action) {
  if (terminal_.empty()) throw std::logic_error("standard error is no terminal");
  // Flow control acts on the side the child writes to, reached here through a descriptor of
  // its own, so that the child's last close still ends the terminal.
  int side = open(terminal_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  const bool done = side >= 0 && tcflow(side, action) == 0;
  // Saved first, because close may change errno.
  const int error = errno;
  if (side >= 0) close(side);
  if (!done) throw std::runtime_error("tcflow " + terminal_ + ": " + std::strerror(error));
}

// Needs standard error on a terminal. Ordinary signals do not queue: a second SIGINT sent while
// the first is pending would merge with it, so each is awaited. Output is resumed even if one was
// not taken, or the child could stay blocked in a write.
bool ZandrelProcess::InterruptTwice() {
  FlowError(TCOOFF);
  bool taken = true;
  for (int press = 0; press < 2 && taken; ++press) {
    Signal(SIGINT);
    taken = WaitUntilTaken(SIGINT, std::chrono::seconds(10));
  }
  FlowError(TCOON);
  return taken;
}

ZandrelProcess::Outcome ZandrelProcess::Finish(std::chrono::seconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Pump does the work; the loop ends when both streams have ended or the time is up.
  while (std::chrono::steady_clock::now() < deadline && Pump(deadline)) {
  }
  int status = 0;
  if (out_ >= 0 || err_ >= 0) kill(pid_, SIGKILL);  // still writing at the deadline: hung
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // A child ended by a signal, or cut off at the deadline, gets -1, which no exit status can be.
  outcome_.status = WIFEXITED(status) && !(out_ >= 0 || err_ >= 0) ? WEXITSTATUS(status) : -1;
  return outcome_;
}

ZandrelProcess::Outcome RunZandrel(const std::vector<std::string>& arguments,
                                   const ZandrelProcess::Environment& environment, const std::string& input) {
  return ZandrelProcess(ZANDREL_PROGRAM, arguments, environment, input).Finish();
}

// Arguments for unshare that run zandrel with the fixture in place of the input device list. The
// private mount namespace keeps the bind mount from the rest of the system. After sh -c the
// fixture is $0, and "$@" is the program with its arguments; exec lets the program take over the
// shell's process, so signals and the exit status are its own.
std::vector<std::string> OnList(const std::string& fixture, const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {"--mount",
                                      "--propagation",
                                      "private",
                                      "sh",
                                      "-c",
                                      "mount --bind \"$0\" /proc/bus/input/devices && exec \"$@\"",
                                      std::string(ZANDREL_FIXTURES) + "/" + fixture,
                                      ZANDREL_PROGRAM};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

ZandrelProcess::Outcome RunOnList(const std::string& fixture, const std::vector<std::string>& arguments,
                                  const ZandrelProcess::Environment& environment, const std::string& input) {
  return ZandrelProcess("/usr/bin/unshare", OnList(fixture, arguments), environment, input).Finish();
}

ZandrelProcess::Outcome RunWithoutReader(const std::vector<std::string>& arguments) {
  return ZandrelProcess(ZANDREL_PROGRAM, arguments, {}, "", false, false, true).Finish();
}

// Works on a copy, so the caller's environment is unchanged.
ZandrelProcess::Environment WithoutDisplay(ZandrelProcess::Environment environment) {
  environment["DISPLAY"] = std::nullopt;
  environment["WAYLAND_DISPLAY"] = std::nullopt;
  return environment;
}
