#pragma once
#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "framework/XmlObject.h"
#include "persist/Persistent.h"
#include "test/ParameterList.h"
#include "util/TickTimer.h"

class ConcurrentPrompt;
class Device;
class NorvError;
class Parameter;
class Prompt;
class iptstream;

// Base of every test a device offers. The body is DoRun; everything around it is here, one
// concern to a source file: the object, its copy and its persistence (Test.cpp), the run loop
// (TestRunLoop.cpp), states, events and results (TestResults.cpp), the description
// (TestDescription.cpp) and prompts (TestPrompts.cpp).
class Test : public Persistent {
 public:
  Test();
  Test(const std::string& name, Device* device);
  Test(const Test& other);
  Test& operator=(const Test&) = delete;
  ~Test() override;

  void ReadAndWrite(ptstream& stream, direction d, unsigned int version) override;
  virtual bool LocksDevice() { return false; }
  virtual bool IsBlocked() const;
  // Takes what a run must have to itself beside its device at once with the check for being
  // blocked, so two runs started together never both pass it; false: blocked. ReleaseRun gives
  // it back when the run ends.
  virtual bool ClaimRun() { return !IsBlocked(); }
  virtual void ReleaseRun() {}
  // The description element as XML text.
  virtual std::string GetXmlString() const;
  // The retries the description offers by default.
  virtual int OfferedRetries() const { return 1; }
  virtual void SetParameters() {}
  virtual void DoSetup(const XmlObject&) {}
  virtual void DoCleanup(const XmlObject&) {}
  virtual bool DoRun(const XmlObject& command) = 0;

  const std::string& GetName() const { return name; }
  const std::string& GetCaption() const { return caption; }
  Device* GetDevice() { return device; }

  // What a run writes while other threads read it: a cancel reply, a refused second run, a
  // concurrent prompt and a save. The fields are private to this class, so every reader and
  // writer, a derived test included, goes through the accessors, which take the guard.
  struct RunState {
    int loop = 0;
    int recordNum = 0;
    bool canceled = false;
    int retries = 0;
    int currentTry = 0;
    std::string status;
    int percentComplete = 0;
    std::string operationCaption;
    int cpu = 0;
  };
  // All of them in one consistent reading.
  RunState GetRunState() const;
  bool IsCanceled() const { return canceled.load(); }
  void Cancel() { canceled.store(true); }
  int GetCurrentTry() const { return currentTry.load(); }
  int GetLoop() const;
  int GetRecordNum() const;
  void SetStatus(const std::string& state);
  std::string GetStatus() const;
  int GetPercentComplete() const { return percentComplete.load(); }
  std::string GetOperationCaption() const;
  // Seconds since the run started its tries.
  double GetElapsedSeconds() const;
  void ClearOutput() { output.str(std::string()); output.clear(); }
  void AddParameter(Parameter* parameter) { parameters.Insert(parameter); }

  // Held by a run command from its start to its result. The first holder marks the test as
  // mid-run and forgets earlier cancel requests, so a cancel acknowledged from then on (while
  // the start is logged, say) stands; a second run of the object meanwhile holds nothing.
  class RunMark {
   public:
    explicit RunMark(Test& test);
    ~RunMark();
    RunMark(const RunMark&) = delete;
    RunMark& operator=(const RunMark&) = delete;
    bool Held() const { return held; }

   private:
    friend class Test;
    Test& test;
    bool held;
  };

  // The run loop: the result element's XML text.
  std::string Run(XmlObject& command);
  // The same under a mark the caller took earlier; refused as overlapping when not held.
  std::string Run(XmlObject& command, const RunMark& mark);
  // The body once, parameters parsed; no states, events, retries or error handling.
  bool DirectDoRun(const XmlObject& command);

  // States, events and results.
  XmlObject CreateEventObject(const std::string& tag);
  XmlObject GetTestResult();
  void SetProgress(unsigned int done, unsigned int total);
  void SetOperationCaption(const std::string& operation);
  // Both at once, told in one event.
  void SetStep(const std::string& operation, unsigned int done, unsigned int total);
  // Without an event: the next one tells of no operation.
  void ClearOperationCaption();
  void Begin();
  std::string Pass();
  std::string Fail();
  std::string Abort();
  std::string Block();
  void SetErrorObject(NorvError& error);
  std::string HandleError(std::string message);

  // Prompts.
  std::string PromptUserText(const std::string& text, const std::vector<std::string>& items,
                             const std::string& type, const std::string& width, const std::string& height);
  int PromptUser(const std::string& text, const std::vector<std::string>& items, const std::string& type,
                 const std::string& width, const std::string& height);
  int PromptUser(const std::string& text, const std::string& first, const std::string& second,
                 const std::string& third, const std::string& fourth);
  ConcurrentPrompt* ConcurrentPromptUser(const std::string& text, const std::vector<std::string>& items,
                                         const std::string& type, const std::string& width,
                                         const std::string& height);
  ConcurrentPrompt* startSuperLEDPrompt();
  std::string SuperLEDResponseString(const ConcurrentPrompt* prompt);
  Prompt* SwitchPrompt(Prompt* newPrompt);

 protected:
  void SendProgressEvent();
  // Puts them all at once, as a restore does.
  void SetRunState(const RunState& state);

  std::string name;
  Device* device = nullptr;
  std::string caption;
  std::string description;
  std::ostringstream output;
  XmlObject errorObject;
  bool interactive = false;
  bool requiresMedia = false;
  bool requiresEquipment = false;
  bool requiresWindow = false;
  bool quick = false;
  bool complete = false;
  bool localOnly = false;
  bool singleThread = false;
  bool fieldtest = false;
  bool destructive = false;
  bool runMeNow = false;
  bool romTest = false;
  int disableUITime = 0;
  bool blankPromptTitle = false;
  std::string unavailable;
  Prompt* prompt = nullptr;
  std::vector<ConcurrentPrompt*> concurrentPrompts;
  ParameterList parameters;
  bool superLedTest = false;

 private:
  // The run from the retries setting to the result; the errors it raises are Run's to handle.
  std::string RunTries(XmlObject& command);
  void RecordProcessor();
  XmlObject EventElement(const std::string& tag, int percent, const std::string& state, int loopNumber,
                         int record, const std::string& operation) const;
  // The result element: an event element with the output text and the run time.
  static XmlObject ResultElement(XmlObject event, const std::string& outputText, double seconds);
  // The blocked answer to a run of this object while it is mid-run; it writes no field.
  std::string RefuseOverlappingRun();

  // The run's state: the numbers atomic, the rest under sharedFieldsMutex.
  int loop = 0;
  int recordNum = 0;
  std::atomic<bool> canceled{false};  // set by a cancel command on another thread
  std::atomic<int> retries{0};
  std::atomic<int> currentTry{0};
  std::string status;
  std::atomic<int> percentComplete{0};
  std::string operationCaption;
  std::atomic<int> cpu{0};
  TickTimer timer;
  // True while a run holds its mark: a second run of the same object is refused without
  // touching these fields.
  std::atomic<bool> inRun{false};
  // Guards loop, recordNum, status, operationCaption and timer, and makes a reading of the
  // whole state consistent.
  mutable std::mutex sharedFieldsMutex;
};

iptstream& operator>>(iptstream& stream, Test*& test);
