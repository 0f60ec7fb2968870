#include "test/Test.h"

#include <cstdint>
#include <mutex>

#include "component/ComponentScope.h"
#include "component/TestComponent.h"
#include "device/Device.h"
#include "framework/NorvError.h"
#include "framework/StringUtil.h"
#include "framework/Translator.h"
#include "framework/xmldef.h"

namespace {
// The product wraps modulo 2^32, as the front end's other components compute it.
int Percent(unsigned int done, unsigned int total) {
  const std::uint32_t product = static_cast<std::uint32_t>(done) * 100u;
  return total == 0 ? 100 : static_cast<int>(product / static_cast<std::uint32_t>(total));
}
}  // namespace

XmlObject Test::ResultElement(XmlObject event, const std::string& outputText, double seconds) {
  XmlObject outputElement;
  outputElement.SetTag(xmldef::output);
  outputElement.SetContent(outputText);
  event.AddObject(outputElement);
  event.SetAttribute(xmldef::testTime, GetElapsedTimeString(seconds));
  return event;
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
