#include "test/Test.h"

#include <cxxabi.h>

#include <cctype>
#include <memory>
#include <mutex>

#include "component/ComponentScope.h"
#include "component/TestComponent.h"
#include "device/Device.h"
#include "framework/Debug.h"
#include "framework/Machine.h"
#include "framework/NorvError.h"
#include "framework/StringUtil.h"
#include "framework/Translator.h"
#include "framework/xmldef.h"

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
    loop = SaturatingAtoi(command.GetAttributeValue(xmldef::loop, ""));
    recordNum = SaturatingAtoi(command.GetAttributeValue(xmldef::recordNum, ""));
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
                            : std::isdigit(static_cast<unsigned char>(retriesText.c_str()[0])) ? SaturatingAtoi(retriesText)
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
