#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "util/ChildProcess.h"

class ClickWatch;

struct _GtkWidget;

// The window's process-wide state, exported for front ends that read it. The window itself
// runs in the helper's process, so the widget pointers stay null here; the flags and the time
// limit are kept from the helper's reports.
extern _GtkWidget* topLevelWindow;
extern _GtkWidget* leftMouseItemsBox;
extern _GtkWidget* rightMouseItemsBox;
extern _GtkWidget* leftImageBox;
extern _GtkWidget* rightImageBox;
extern int leftPressed;
extern int rightPressed;
extern int mouseTestTimeoutSeconds;

// One run of the pointer test window in its helper program (zandrel-pointer-window), started
// as the real user and group: GTK never enters the host, and the host's IDs never change.
// Runs on the calling thread; one window at a time in the process.
class PointerWindowProcess {
 public:
  enum class Outcome { passed, failed, canceled };
  enum class Step { mapped, leftReleased, rightReleased };

  // cancelRequested is asked several times a second while the window is open; progress is
  // called on the calling thread when the window is on screen and when a button is released
  // for the first time, after leftPressed or rightPressed has been set.
  PointerWindowProcess(std::function<bool()> cancelRequested, std::function<void(Step)> progress);
  ~PointerWindowProcess();
  PointerWindowProcess(const PointerWindowProcess&) = delete;
  PointerWindowProcess& operator=(const PointerWindowProcess&) = delete;

  // The process's one window, taken when free. A run holds it from its check for being
  // blocked to its end, so two runs started together never both pass that check.
  class Slot {
   public:
    Slot();
    ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    bool Taken() const { return taken; }

   private:
    const bool taken;
  };

  // Before Prepare: the window's clicks count only as the watch judges them (the watched
  // mode); `rejected` is told why one did not count. A watch that cannot watch its device
  // leaves the window as it is, its labels saying so. The watch outlives this object.
  void Watch(ClickWatch* watch, std::function<void(const std::string&)> rejected);
  // Finds and starts the helper and waits until it is ready to open its window, so that a
  // missing or broken helper is known before the run asks anything of the user. False when it
  // is not: Reason() says why, unless the run was canceled meanwhile (Canceled()).
  bool Prepare();
  // Opens the window, preparing first when Prepare was not called. Under a slot of its own.
  Outcome Run(int seconds);
  // Under a slot the caller holds; failed when it was not taken.
  Outcome Run(int seconds, const Slot& slot);
  // Why a run failed, translated.
  const std::string& Reason() const { return reason; }
  bool Canceled() const { return canceled; }

  static bool WindowOpen();
  // Where the helper is looked for, in order: beside the library, then the installed place.
  static std::vector<std::string> HelperDirectories();
  static const char* HelperName() { return "zandrel-pointer-window"; }

 private:
  using Clock = std::chrono::steady_clock;
  // Where the helper is in its reports: each report is allowed only in its phase.
  enum class Phase { loading, starting, open, ended };

  bool Start(const std::string& helper);
  // The reports until the helper has ended, or only until it is ready when `untilReady`; a
  // helper out of its protocol, past `limit` or canceled and slow to end is killed, the time
  // limit failing the run with `late`.
  void ReadReports(Clock::time_point limit, const std::string& late, bool untilReady);
  // Why the helper ended when its reports do not say.
  void FailWithItsEnd();
  // What the helper wrote to its output and standard error, at most `budget` bytes of each.
  void ReadOutput(std::size_t budget);
  // One report; false when it does not fit the protocol at this point.
  bool Handle(const std::string& line);
  void BrokeProtocol(const std::string& line);
  void Fail(const std::string& why);

  // A press or release the window reported, in the watched mode: the watch's verdict goes
  // back to the helper; false when the report does not count.
  bool Judge(bool press, bool left);

  std::function<bool()> cancelRequested;
  std::function<void(Step)> progress;
  ClickWatch* watch = nullptr;  // judging, when it watches
  std::function<void(const std::string&)> rejected;
  bool unplugged = false;  // the watched device went: the window is being closed
  std::string helperPath;
  ChildProcess helper;  // its input is the control channel: closing it closes the window
  std::string pendingReport;
  std::string pendingError;
  Phase phase = Phase::loading;
  bool broken = false;  // out of its protocol: being killed
  bool mapped = false;
  bool leftPushed = false;
  bool rightPushed = false;
  std::string result;  // the helper's result line
  bool canceled = false;
  std::string reason;
};
