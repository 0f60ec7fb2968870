#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class Session;

// Turns Ctrl-C into a cancel of the running test. The signal handler only writes to a pipe;
// this object's thread reads it and sends the cancel-test command while the run-test command
// is still executing on the main thread. A second Ctrl-C, or one outside a run, exits with 130.
class CancelWatcher {
 public:
  // stateFile: the state file that quitting at once leaves unsaved; "" for none.
  CancelWatcher(Session& session, const std::string& stateFile, bool debug);
  ~CancelWatcher();
  CancelWatcher(const CancelWatcher&) = delete;
  CancelWatcher& operator=(const CancelWatcher&) = delete;

  // The test now running, which a Ctrl-C cancels.
  void BeginRun(const std::string& device, const std::string& test);
  void EndRun();
  // From a prompt that cannot be answered: cancels the run and returns once the cancel is sent.
  void CancelNow();
  // Becomes readable once a cancel was sent, so that a waiting prompt stops waiting.
  int CanceledFd() const { return canceledPipe_[0]; }
  // True when a cancel reached the running test.
  bool Canceled();
  // A prompt is waiting for the user's answer: a Ctrl-C there is told by the prompt alone.
  void AtPrompt(bool waiting) { atPrompt_ = waiting; }
  // The user has been told that the run is canceled; the run's end need not tell it again.
  void MarkCancelTold() { cancelTold_ = true; }
  bool CancelTold() const { return cancelTold_; }

 private:
  void Watch();
  void SendCancel();
  static void OnInterrupt(int);

  Session& session_;
  std::string stateFile_;
  bool debug_;
  int wakePipe_[2];
  int canceledPipe_[2];
  std::mutex mutex_;
  std::condition_variable handled_;
  std::string device_;
  std::string test_;
  bool running_ = false;
  bool canceled_ = false;
  int interrupts_ = 0;
  int cancelRequests_ = 0;
  int cancelRequestsHandled_ = 0;
  std::atomic<bool> atPrompt_{false};
  std::atomic<bool> cancelTold_{false};
  std::thread thread_;
};
