/*
 * Carries a SIGINT from the signal handler through a pipe to a thread, which sends the cancel
 * command beside the running test. CancelNow uses the same pipe, so Watch handles both kinds of
 * request one at a time. mutex_ guards the run's names, flags and counters; a second pipe tells a
 * waiting prompt that the cancel got through. BeginRun must come first, since outside a run
 * SendCancel does nothing and Ctrl-C quits.
 */
#include "CancelWatcher.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "Console.h"
#include "Session.h"
#include "Texts.h"
#include "XmlNode.h"

namespace {
// The write end of the wake pipe, for the signal handler.
volatile sig_atomic_t interruptFd = -1;

const char interruptByte = 'i';
const char cancelByte = 'c';
const char quitByte = 'q';

void MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
}

void Send(int fd, char byte) {
  while (write(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}
}  // namespace

void CancelWatcher::OnInterrupt(int) {
  // write may change errno, which the interrupted code could be about to read.
  int saved = errno;
  char byte = interruptByte;
  if (interruptFd >= 0 && write(interruptFd, &byte, 1) < 0) {
    // Nothing can be done inside a signal handler; the pipe never fills in practice.
  }
  errno = saved;
}

CancelWatcher::CancelWatcher(Session& session, const std::string& stateFile, bool debug)
    : session_(session), stateFile_(stateFile), debug_(debug) {
  MakePipe(wakePipe_);
  MakePipe(canceledPipe_);
  // Watch reads wakePipe_, so the pipes must exist before the thread starts; likewise interruptFd
  // is set before the handler that uses it is installed.
  thread_ = std::thread(&CancelWatcher::Watch, this);
  interruptFd = wakePipe_[1];
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

CancelWatcher::~CancelWatcher() {
  signal(SIGINT, SIG_DFL);
  interruptFd = -1;
  Send(wakePipe_[1], quitByte);
  // The thread must have ended before the descriptors it uses are closed.
  thread_.join();
  for (int fd : {wakePipe_[0], wakePipe_[1], canceledPipe_[0], canceledPipe_[1]}) close(fd);
}

void CancelWatcher::BeginRun(const std::string& device, const std::string& test) {
  std::lock_guard<std::mutex> lock(mutex_);
  device_ = device;
  test_ = test;
  running_ = true;
}

void CancelWatcher::EndRun() {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = false;
}

bool CancelWatcher::Canceled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return canceled_;
}

void CancelWatcher::CancelNow() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A caller waits for its own number: with tickets 1 and 2 out, the first handled request
  // releases only ticket 1. The wait unlocks mutex_, which Watch needs; on the Watch thread itself
  // it would never return.
  int ticket = ++cancelRequests_;
  Send(wakePipe_[1], cancelByte);
  handled_.wait(lock, [&] { return cancelRequestsHandled_ >= ticket; });
}

void CancelWatcher::Watch() {
  for (;;) {
    char byte = 0;
    ssize_t got = read(wakePipe_[0], &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || byte == quitByte) return;
    if (byte == cancelByte) {
      SendCancel();
      std::lock_guard<std::mutex> lock(mutex_);
      ++cancelRequestsHandled_;
      handled_.notify_all();
      continue;
    }
    bool firstDuringRun;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Outside a run the count is not touched, because && stops at running_.
      firstDuringRun = running_ && ++interrupts_ == 1;
    }
    if (!firstDuringRun) {
      // Quitting now skips the component's orderly end: say what that leaves undone.
      Console::Message(stateFile_.empty() ? Text("interrupted")
                                          : Subst(Text("interrupted: the state was not saved to %s"), stateFile_));
      _exit(130);
    }
    if (!atPrompt_) Console::Message(Text("canceling the run (press Ctrl-C again to quit)"));
    SendCancel();
  }
}

void CancelWatcher::SendCancel() {
  std::string device, test;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_ || canceled_) return;
    // Copied so that the lock is not held during the command, when Canceled or EndRun may need it.
    device = device_;
    test = test_;
  }
  std::string command =
      XmlElement("cancelTest", {{"device", device}, {"test", test}, {"component", session_.ComponentName()}});
  try {
    if (debug_) Console::Message(Text("command:") + " " + command);
    std::optional<std::string> reply = session_.ExecuteBeside(command);
    if (!reply) return;
    if (debug_) Console::Message(Text("reply:") + " " + *reply);
    if (XmlNode::Parse(*reply).Name() != "diagOutput") {
      Console::Message(Subst(Text("the cancel failed: %s"), *reply));
      return;
    }
    {
      // Set before the pipe is written, so a prompt woken by it finds Canceled() true. ReadLine
      // only polls for the byte and leaves it there, so later prompts see it as well.
      std::lock_guard<std::mutex> lock(mutex_);
      canceled_ = true;
    }
    Send(canceledPipe_[1], cancelByte);
  } catch (const std::exception& error) {
    Console::Message(Subst(Text("the cancel failed: %s"), error.what()));
  } catch (...) {
    Console::Message(Subst(Text("the cancel failed: %s"), Text("unknown error")));
  }
}
