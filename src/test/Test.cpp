#include "test/Test.h"

#include <mutex>

#include "device/Device.h"
#include "persist/Streams.h"
#include "prompt/ConcurrentPrompt.h"
#include "prompt/Prompt.h"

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
  // Deleted last: the prompt threads joined above still use it through PromptUser.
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

iptstream& operator>>(iptstream& stream, Test*& test) { return ReadTyped(stream, test); }
