#include "test/Test.h"

#include <cxxabi.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "component/ComponentScope.h"
#include "component/TestComponent.h"
#include "device/Device.h"
#include "framework/Debug.h"
#include "framework/Machine.h"
#include "framework/NorvError.h"
#include "framework/StringUtil.h"
#include "framework/Translator.h"
#include "framework/xmldef.h"
#include "persist/Streams.h"
#include "prompt/ConcurrentPrompt.h"
#include "prompt/Prompt.h"
#include "prompt/SuperLEDPrompt.h"

namespace {
// atoi's reading (leading blanks, sign, digits; 0 when none), saturated instead of overflowing.
int ToInt(const std::string& text) {
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

const char* Flag(bool on) { return on ? "1" : "0"; }

// The result element: an event element with the output text and the run time.
XmlObject ResultElement(XmlObject event, const std::string& outputText, double seconds) {
  XmlObject outputElement;
  outputElement.SetTag(xmldef::output);
  outputElement.SetContent(outputText);
  event.AddObject(outputElement);
  event.SetAttribute(xmldef::testTime, GetElapsedTimeString(seconds));
  return event;
}
}  // namespace

Test::Test() : prompt(new Prompt) {}

Test::Test(const std::string& name, Device* device) : name(name), device(device), prompt(new Prompt) {}

Test::Test(const Test& other)
    : Persistent(other),
      name(other.name),
      device(other.device),
      caption(other.caption),
      description(other.description),
      errorObject(other.errorObject),
      interactive(other.interactive),
      requiresMedia(other.requiresMedia),
      requiresEquipment(other.requiresEquipment),
      requiresWindow(other.requiresWindow),
      quick(other.quick),
      complete(other.complete),
      localOnly(other.localOnly),
      singleThread(other.singleThread),
      fieldtest(other.fieldtest),
      destructive(other.destructive),
      runMeNow(other.runMeNow),
      romTest(other.romTest),
      disableUITime(other.disableUITime),
      blankPromptTitle(other.blankPromptTitle),
      unavailable(other.unavailable),
      prompt(new Prompt),
      parameters(other.parameters),
      superLedTest(other.superLedTest) {
  SetRunState(other.GetRunState());
  std::lock_guard<std::mutex> lock(other.sharedFieldsMutex);
  timer = other.timer;
}

Test::~Test() {
  // Each prompt's destructor waits for its thread, which still calls into this test.
  for (ConcurrentPrompt* concurrent : concurrentPrompts) delete concurrent;
  concurrentPrompts.clear();
  delete prompt;
}

void Test::ReadAndWrite(ptstream& stream, direction d, unsigned int) {
  Persist(stream, d, name);
  PersistPointer(stream, d, device);
  // A save may run while a run of this test is inside: it writes one consistent reading of
  // the run's state and puts nothing back, or a cancel or the run's own writes made meanwhile
  // would be overwritten with what the save had read.
  RunState state = d == reading ? RunState() : GetRunState();
  Persist(stream, d, state.loop);
  Persist(stream, d, state.recordNum);
  Persist(stream, d, state.canceled);
  Persist(stream, d, state.retries);
  Persist(stream, d, state.currentTry);
  Persist(stream, d, caption);
  Persist(stream, d, description);
  Persist(stream, d, state.status);
  Persist(stream, d, state.percentComplete);
  Persist(stream, d, state.operationCaption);
  Persist(stream, d, state.cpu);
  if (d == reading) SetRunState(state);
  for (bool* flag : {&interactive, &requiresMedia, &requiresEquipment, &requiresWindow, &quick, &complete,
                     &localOnly, &singleThread, &fieldtest, &destructive, &runMeNow, &romTest})
    Persist(stream, d, *flag);
  Persist(stream, d, disableUITime);
  Persist(stream, d, unavailable);
}

Test::RunState Test::GetRunState() const {
  std::lock_guard<std::mutex> lock(sharedFieldsMutex);
  return RunState{loop,   recordNum,         canceled.load(),  retries.load(), currentTry.load(),
                  status, percentComplete.load(), operationCaption, cpu.load()};
}

void Test::SetRunState(const RunState& state) {
  std::lock_guard<std::mutex> lock(sharedFieldsMutex);
  loop = state.loop;
  recordNum = state.recordNum;
  canceled.store(state.canceled);
  retries.store(state.retries);
  currentTry.store(state.currentTry);
  status = state.status;
  percentComplete.store(state.percentComplete);
  operationCaption = state.operationCaption;
  cpu.store(state.cpu);
}

int Test::GetLoop() const {
  std::lock_guard<std::mutex> lock(sharedFieldsMutex);
  return loop;
}

int Test::GetRecordNum() const {
  std::lock_guard<std::mutex> lock(sharedFieldsMutex);
  return recordNum;
}

void Test::SetStatus(const std::string& state) {
  std::lock_guard<std::mutex> lock(sharedFieldsMutex);
  status = state;
}

std::string Test::GetStatus() const {
  std::lock_guard<std::mutex> lock(sharedFieldsMutex);
  return status;
}

std::string Test::GetOperationCaption() const {
  std::lock_guard<std::mutex> lock(sharedFieldsMutex);
  return operationCaption;
}

double Test::GetElapsedSeconds() const {
  std::lock_guard<std::mutex> lock(sharedFieldsMutex);
  return timer.GetElapsedSeconds();
}

bool Test::IsBlocked() const { return device != nullptr && device->IsBusy(); }

std::string Test::GetXmlString() const {
  XmlObject element;
  element.SetTag(xmldef::test);
  element.SetAttribute(xmldef::name, name);
  element.SetAttribute(xmldef::caption, caption);
  element.SetAttribute(xmldef::description, description);
  element.SetAttribute(xmldef::interactive, Flag(interactive));
  element.SetAttribute(xmldef::requiresMedia, Flag(requiresMedia));
  element.SetAttribute(xmldef::requiresEquipment, Flag(requiresEquipment));
  element.SetAttribute(xmldef::quick, Flag(quick));
  element.SetAttribute(xmldef::complete, Flag(complete));
  element.SetAttribute(xmldef::requiresWindow, Flag(requiresWindow));
  element.SetAttribute(xmldef::localOnly, Flag(localOnly));
  element.SetAttribute(xmldef::singleThread, Flag(singleThread));
  element.SetAttribute(xmldef::destructive, Flag(destructive));
  element.SetAttribute(xmldef::romTest, Flag(romTest));
  element.SetAttribute(xmldef::fieldtest, Flag(fieldtest));
  if (runMeNow) element.SetAttribute(xmldef::runMeNow, "1");
  if (disableUITime > 0) element.SetAttribute(xmldef::disableUITime, disableUITime, 10);
  if (!unavailable.empty()) element.SetAttribute(xmldef::unavailable, unavailable);
  if (!romTest) {
    // The bounds and default the run loop applies to the command's retries.
    XmlObject retriesParameter;
    retriesParameter.SetTag(xmldef::parameter);
    retriesParameter.SetAttribute(xmldef::name, xmldef::retries);
    retriesParameter.SetAttribute(xmldef::caption, Translate("Retries"));
    retriesParameter.SetAttribute(xmldef::description, Translate("Number of retries if test fails"));
    retriesParameter.SetAttribute(xmldef::type, xmldef::int_x);
    retriesParameter.SetAttribute(xmldef::min, "0");
    retriesParameter.SetAttribute(xmldef::max, "5");
    retriesParameter.SetAttribute(xmldef::defaultValue, "1");
    element.AddObject(retriesParameter);
  }
  element.AddObject(parameters.ToXml());
  return element.GetXmlString();
}

Test::RunMark::RunMark(Test& test) : test(test) {
  bool idle = false;
  held = test.inRun.compare_exchange_strong(idle, true);
  // Requests from before this run are forgotten; one from now on stands.
  if (held) test.canceled.store(false);
}

Test::RunMark::~RunMark() {
  if (held) test.inRun.store(false);
}

std::string Test::Run(XmlObject& command) {
  const RunMark mark(*this);
  return Run(command, mark);
}

std::string Test::Run(XmlObject& command, const RunMark& mark) {
  if (!mark.Held() || &mark.test != this) {
    if (device == nullptr) throw NorvError("Device not found", "", "");
    return RefuseOverlappingRun();
  }

  ClearOperationCaption();
  superLedTest = command.GetAttributeValue(xmldef::superLedTest, "0") != "0";
  errorObject = XmlObject();
  if (device == nullptr) throw NorvError("Device not found", "", "");
  if (!ClaimRun()) return Block();
  const auto release = [](Test* test) { test->ReleaseRun(); };
  const std::unique_ptr<Test, decltype(release)> claim(this, release);

  // Cleared on every way out, a failing start or result event included.
  auto clearBusy = [](Device* busyDevice) { busyDevice->SetBusyFlag(false); };
  std::unique_ptr<Device, decltype(clearBusy)> busyMark(nullptr, clearBusy);
  if (LocksDevice()) {
    device->SetBusyFlag(true);
    busyMark.reset(device);
  }
  {
    std::lock_guard<std::mutex> lock(sharedFieldsMutex);
    loop = ToInt(command.GetAttributeValue(xmldef::loop, ""));
    recordNum = ToInt(command.GetAttributeValue(xmldef::recordNum, ""));
  }
  Begin();

  try {
    return RunTries(command);
  } catch (FrontendError& error) {
    error.CrossReference("frontEnd", "frontEnd");
    SetErrorObject(error);
    return Fail();
  } catch (NorvError& error) {
    error.CrossReference(device->GetClassName(), name);
    SetErrorObject(error);
    return Fail();
  } catch (const char* text) {
    return HandleError(text != nullptr ? text : "");
  } catch (const std::string& text) {
    return HandleError(text);
  } catch (const std::exception& error) {
    return HandleError(error.what());
  } catch (abi::__forced_unwind&) {
    throw;  // a cancelled thread must finish unwinding
  } catch (...) {
    return HandleError("");
  }
}

std::string Test::RunTries(XmlObject& command) {
  const std::string retriesText = command.GetAttributeValue(xmldef::retries, strprintf("%d", 1));
  const int tries = romTest ? 0
                            : std::isdigit(static_cast<unsigned char>(retriesText.c_str()[0])) ? ToInt(retriesText)
                                                                                              : 1;
  retries = tries;
  if (tries > 5 || tries < 0) throw FrontendError(Translate("Parameter outside acceptable range"), "");
  {
    std::lock_guard<std::mutex> lock(sharedFieldsMutex);
    timer.Start();
  }
  DoSetup(command);
  cpu = 0;
  dbgprintf("%s\n", command.GetXmlString().c_str());
  SetParameters();
  parameters.Parse(command);

  bool passed = false;
  for (int i = 0; i <= tries && !passed; ++i) {
    currentTry = i + 1;
    command.SetAttribute(xmldef::currentTry, i + 1, 10);
    ClearOutput();
    if (IsCanceled()) break;
    try {
      passed = DoRun(command);
    } catch (NorvError& error) {
      RecordProcessor();
      // Sliced on purpose: the run reports a framework error, whatever kind the body raised.
      if (i == tries) throw NorvError(error);
      continue;
    }
    RecordProcessor();
  }
  DoCleanup(command);
  if (IsCanceled()) return Abort();
  return passed ? Pass() : Fail();
}

void Test::RecordProcessor() {
  cpu = dvmGetCurrentCPU();
  dbgprintf("current test running on CPU %d\n", cpu.load());
  dvmSetTaskAffinity(dvmGetCpuAvailMask());
}

bool Test::DirectDoRun(const XmlObject& command) {
  SetParameters();
  parameters.Parse(command);
  return DoRun(command);
}

std::string Test::RefuseOverlappingRun() {
  int runLoop = 0;
  int runRecord = 0;
  double seconds = 0;
  {
    std::lock_guard<std::mutex> lock(sharedFieldsMutex);
    runLoop = loop;
    runRecord = recordNum;
    seconds = timer.GetElapsedSeconds();
  }
  if (TestComponent* component = ComponentScope::Current())
    component->SendEventNotification(
        EventElement(xmldef::diagUpdate, 0, xmldef::blocked, runLoop, runRecord, "").GetXmlString());
  return ResultElement(EventElement(xmldef::testResult, 0, xmldef::blocked, runLoop, runRecord, ""), "", seconds)
      .GetXmlString();
}

XmlObject Test::EventElement(const std::string& tag, int percent, const std::string& state, int loopNumber,
                             int record, const std::string& operation) const {
  XmlObject event;
  event.SetTag(tag);
  if (device != nullptr) event.SetAttribute(xmldef::device, device->GetName());
  event.SetAttribute(xmldef::test, name);
  event.SetAttribute(xmldef::percentComplete, percent, 10);
  event.SetAttribute(xmldef::currentState, state);
  event.SetAttribute(xmldef::loop, loopNumber, 10);
  event.SetAttribute(xmldef::recordNum, record, 10);
  event.SetAttribute(xmldef::OperationCaption, operation);
  return event;
}

XmlObject Test::CreateEventObject(const std::string& tag) {
  std::unique_lock<std::mutex> lock(sharedFieldsMutex);
  const std::string state = status;
  const std::string operation = operationCaption;
  const int runLoop = loop;
  const int runRecord = recordNum;
  lock.unlock();
  return EventElement(tag, percentComplete, state, runLoop, runRecord, operation);
}

XmlObject Test::GetTestResult() {
  XmlObject result = ResultElement(CreateEventObject(xmldef::testResult), output.str(), GetElapsedSeconds());
  ClearOutput();
  if (errorObject.GetTag() == xmldef::error) result.AddObject(errorObject);
  return result;
}

void Test::SendProgressEvent() {
  if (TestComponent* component = ComponentScope::Current())
    component->SendEventNotification(CreateEventObject(xmldef::diagUpdate).GetXmlString());
}

namespace {
// The product wraps modulo 2^32, as the front end's other components compute it.
int Percent(unsigned int done, unsigned int total) {
  const std::uint32_t product = static_cast<std::uint32_t>(done) * 100u;
  return total == 0 ? 100 : static_cast<int>(product / static_cast<std::uint32_t>(total));
}
}  // namespace

void Test::SetProgress(unsigned int done, unsigned int total) {
  percentComplete = Percent(done, total);
  SendProgressEvent();
}

void Test::SetOperationCaption(const std::string& operation) {
  {
    std::lock_guard<std::mutex> lock(sharedFieldsMutex);
    operationCaption = operation;
  }
  SendProgressEvent();
}

void Test::SetStep(const std::string& operation, unsigned int done, unsigned int total) {
  {
    std::lock_guard<std::mutex> lock(sharedFieldsMutex);
    operationCaption = operation;
    percentComplete = Percent(done, total);
  }
  SendProgressEvent();
}

void Test::ClearOperationCaption() {
  std::lock_guard<std::mutex> lock(sharedFieldsMutex);
  operationCaption.clear();
}

void Test::Begin() {
  SetStatus(xmldef::running);
  SetProgress(0, 100);
}

std::string Test::Pass() {
  SetStatus(xmldef::passed);
  SetProgress(100, 100);
  return GetTestResult().GetXmlString();
}

std::string Test::Fail() {
  SetStatus(xmldef::failed);
  SetProgress(100, 100);
  XmlObject result = GetTestResult();
  if (result.FindObjects("error").empty())
    result.AddObject(XmlObject(NorvError("Missing Error Description", "", "").GetXml()));
  return result.GetXmlString();
}

std::string Test::Abort() {
  SetStatus(xmldef::canceled);
  return GetTestResult().GetXmlString();
}

std::string Test::Block() {
  SetStatus(xmldef::blocked);
  SetProgress(0, 100);
  ClearOutput();
  return GetTestResult().GetXmlString();
}

void Test::SetErrorObject(NorvError& error) {
  errorObject = XmlObject(error.GetXml());
  const std::string ownText = errorObject.GetContent();
  std::string content = device != nullptr ? device->GetDescription() : "";
  if (!content.empty()) content += ", ";
  if (!ownText.empty()) content += ownText + ", ";
  content += Translate("Ran on CPU ") + strprintf("%d", cpu.load());
  errorObject.SetContent(content);
}

std::string Test::HandleError(std::string message) {
  const std::string detail = (device != nullptr ? device->GetName() + ", " : "") + name + ", " + message;
  NorvError error("Quillon internal error", detail, "");
  error.CrossReference("frontEnd", "frontEnd");
  SetErrorObject(error);
  return Fail();
}

std::string Test::PromptUserText(const std::string& text, const std::vector<std::string>& items,
                                 const std::string& type, const std::string& width, const std::string& height) {
  if (!interactive) throw NorvError("Invalid Prompt: test is not interactive", "", "");
  std::string promptText = text;
  const int tryNumber = currentTry;
  if (tryNumber > 1) promptText += strprintf(" (%s #%d)", Translate("try").c_str(), tryNumber);
  std::string deviceCaption = "no device caption";
  std::string deviceName = "no device name";
  if (device != nullptr) {
    deviceCaption = device->GetCaption();
    deviceName = device->GetName();
  }
  prompt->Set(name, deviceName, caption.empty() ? name : caption, deviceCaption, GetLoop(), GetRecordNum(), superLedTest,
              blankPromptTitle);
  SetStatus(xmldef::waitingForPrompt);
  const std::string answer = prompt->PromptUserText(promptText, items, type, width, height);
  SetStatus(xmldef::running);
  return answer;
}

int Test::PromptUser(const std::string& text, const std::vector<std::string>& items, const std::string& type,
                     const std::string& width, const std::string& height) {
  return ToInt(PromptUserText(text, items, type, width, height));
}

int Test::PromptUser(const std::string& text, const std::string& first, const std::string& second,
                     const std::string& third, const std::string& fourth) {
  std::vector<std::string> items{first};
  for (const std::string* option : {&second, &third, &fourth})
    if (!option->empty()) items.push_back(*option);
  return PromptUser(text, items, "button", "500", "200");
}

ConcurrentPrompt* Test::ConcurrentPromptUser(const std::string& text, const std::vector<std::string>& items,
                                             const std::string& type, const std::string& width,
                                             const std::string& height) {
  auto* concurrent = new ConcurrentPrompt(this, text, items, type, width, height);
  concurrentPrompts.push_back(concurrent);
  concurrent->Ask();
  return concurrent;
}

ConcurrentPrompt* Test::startSuperLEDPrompt() {
  const SuperLEDPrompt table;
  return ConcurrentPromptUser(Translate("Select the device that its LED is blinking"), table.GetCaptions(),
                              "button", "500", "200");
}

std::string Test::SuperLEDResponseString(const ConcurrentPrompt* concurrent) {
  const SuperLEDPrompt table;
  const int row = concurrent->GetResult();
  if (row < 0 || static_cast<std::size_t>(row) >= table.GetCaptions().size()) return "";
  return table.GetCaptions()[row];
}

Prompt* Test::SwitchPrompt(Prompt* newPrompt) {
  // Handing in the current prompt again must not leave the test holding a deleted one.
  if (newPrompt != prompt) {
    delete prompt;
    prompt = newPrompt;
  }
  return newPrompt;
}

iptstream& operator>>(iptstream& stream, Test*& test) { return ReadTyped(stream, test); }
