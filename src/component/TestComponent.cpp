/*
 * Turns the text of one command into a call on the component and its devices, and the outcome into
 * reply text. ExecuteXMLCommand picks the handler by tag and, for commands that use the devices,
 * holds a gate pass around it; the handlers look the device up by name and hand the command on.
 * Errors raised on the way become XML replies, and those that reach the dispatcher are also logged
 * through the front end's callback. The component owns its devices through bare pointers, so
 * whatever fills or empties the set must also see to their deletion.
 */
#include "component/TestComponent.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "component/EntryPoints.h"
#include "device/Device.h"
#include "device/SearchDevice.h"
#include "framework/NorvError.h"
#include "framework/StringUtil.h"
#include "framework/Translator.h"
#include "framework/XmlObject.h"
#include "framework/xmldef.h"
#include "persist/Streams.h"
#include "test/Test.h"

std::string TestComponent::diagsWriteDirectory;

namespace {

const char* const diagVersionReply = "<diagVersion>8.5.0.3625A (x86_64)</diagVersion>";

NorvError DeviceNotFound(const std::string& deviceName) { return NorvError("Device not found", deviceName, ""); }

NorvError FrontEndDeviceNotFound(const std::string& deviceName) {
  NorvError error = DeviceNotFound(deviceName);
  error.CrossReference("frontEnd", "frontEnd");
  return error;
}

}  // namespace

TestComponent::TestComponent(const TestComponent& other)
    : Persistent(other),
      callback(other.callback.load()),
      componentName(other.componentName) {
  // A constructor that throws does not run its own destructor, so the copies made so far must be
  // deleted here.
  try {
    for (const Device* device : other.devices) {
      std::unique_ptr<Persistent> copy(device->CreateCopy());
      auto* copied = dynamic_cast<Device*>(copy.get());
      // Ownership passes to the set only when the insert took place; a copy equal to one already
      // in it stays with the unique_ptr and is deleted.
      if (copied != nullptr && devices.insert(copied).second) copy.release();
    }
  } catch (...) {
    PurgeDevices();
    throw;
  }
}

TestComponent::~TestComponent() {
  PurgeDevices();
  callback = nullptr;
}

// One routine serves both directions, so the order of these two calls is the layout of the file:
// swapping them would make earlier saves unreadable. The callback is not stored and has to be set
// again after a restore.
void TestComponent::ReadAndWrite(ptstream& stream, direction d, unsigned int) {
  PersistOwnedSet(stream, d, devices);
  Persist(stream, d, componentName);
}

// The probe is a temporary search key carrying just the name. The device found still belongs to
// the component and is gone after PurgeDevices, so commands use it only under their gate pass.
Device* TestComponent::FindDevice(const std::string& name) const {
  SearchDevice probe(name);
  auto found = devices.find(&probe);
  return found == devices.end() ? nullptr : *found;
}

void TestComponent::PurgeDevices() {
  // Between this loop and the clear the set holds dangling pointers; no lookup or insert may come
  // in between, as it would compare them.
  for (auto it = BeginDevices(); it != EndDevices(); ++it) delete *it;
  devices.clear();
}

void TestComponent::QueryAll(XmlObject& element, DeviceSet& set) {
  for (Device* device : set) element.AddObject(XmlObject(device->ID(false)));
}

std::string TestComponent::SendEventNotification(const std::string& text) {
  // Loaded once, so that a callback reset by another thread cannot turn null between the check and
  // the call.
  const EventCallback send = callback.load();
  if (send == nullptr) throw NorvError("Event callback not registered!", "", "");
  // The front end hands its answer over; it is ours to release.
  std::unique_ptr<char[]> answer(send(text.c_str()));
  return answer ? std::string(answer.get()) : std::string();
}

// Without a callback this raises, so a caller that has to carry on regardless must catch the
// error.
void TestComponent::WriteEventLog(const std::string& caption, const std::string& description) {
  XmlObject entry;
  entry.SetTag("diagEvent");
  entry.SetAttribute(xmldef::component, componentName);
  entry.SetAttribute(xmldef::caption, caption);
  entry.SetAttribute(xmldef::description, description);
  SendEventNotification(entry.GetXmlString());
}

std::string TestComponent::GetDiagsWriteDirectory() {
  // Two threads asking first must not write the string at the same time.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  if (!diagsWriteDirectory.empty()) return diagsWriteDirectory;
  std::string directory;
  if (const char* value = std::getenv("VARNEXWRITEDIR")) directory = value;
  if (!directory.empty() && directory.back() == '/') directory.pop_back();
  // FileExists opens for reading, which works on a directory too; a missing or unreadable one
  // falls back to ".". As the stored value is then never empty, later calls skip the environment.
  if (!directory.empty() && !FileExists(directory)) directory.clear();
  diagsWriteDirectory = directory.empty() ? "." : directory;
  return diagsWriteDirectory;
}

std::string TestComponent::ExecuteXMLCommand(const std::string& text) {
  XmlObject command(text);
  // Read ahead of the try because the handler below needs it for the marker file.
  const std::string libraryName = command.GetAttributeValue(xmldef::component, "");
  try {
    const std::string& tag = command.GetTag();
    auto is = [&tag](const char* commandName) { return compare_nocase(tag, commandName, 2147483637) == 0; };
    using Use = DeviceSetGate::Use;
    if (is(xmldef::catalog)) {
      DeviceSetGate::Pass pass(gate, Use::catalogue, tag);
      WriteEventLog(Translate("Building Catalog"), "");
      return Catalog();
    }
    if (is(xmldef::id)) {
      // Held while the callback is told, so a device command sent from inside that callback is
      // refused.
      DeviceSetGate::Pass pass(gate, Use::identification, tag);
      WriteEventLog(Translate("Device Discovery Started"), "");
      return Identify(command);
    }
    if (is(xmldef::runTest)) {
      std::string reply;
      {
        DeviceSetGate::Pass pass(gate, Use::devices, tag);
        reply = RunTest(command);
      }
      // RunTest answers its errors instead of raising them, so the reply text is what shows a
      // failure: an unknown device gives a currentState of failed and gets here. The pass has
      // already ended.
      if (reply.find(xmldef::failed) != std::string::npos) CreateTestComponentFailureLogFile(libraryName);
      return reply;
    }
    if (is(xmldef::cancelTest)) {
      // Device uses are counted, not exclusive, so a cancel from a second thread gets in while a
      // run still holds its pass.
      DeviceSetGate::Pass pass(gate, Use::devices, tag);
      return CancelTest(command);
    }
    if (is("runDiagnosis")) {
      DeviceSetGate::Pass pass(gate, Use::devices, tag);
      return RunDiagnosis(command);
    }
    if (is("deviceAction")) {
      DeviceSetGate::Pass pass(gate, Use::devices, tag);
      DeviceAction(command);
      return "";
    }
    // A constant needs no pass, so this is answered even during an identification.
    if (is("getDiagVersion")) return diagVersionReply;
    if (is("diagRunBegin")) {
      if (const XmlObject* run = command.FindFirstMatch("diagRun", "")) DiagRunBegin(*run);
      return "";
    }
    if (is("diagRunEnd")) {
      if (const XmlObject* run = command.FindFirstMatch("diagRun", "")) DiagRunEnd(*run);
      return "";
    }
    // Asked last, so a concrete component can add commands but not replace the ones above. An
    // empty optional means the tag is unknown there too.
    if (std::optional<std::string> reply = OwnCommand(command)) return *reply;
    throw NorvError("Invalid Command", tag, "");
  } catch (const NorvError& error) {
    // Unwinding has already released the pass, so a callback told of the error may send commands
    // of its own. For a refused "id" the logged description ends in ";id", the error's content.
    XmlObject element(error.GetXml());
    WriteEventLog(Translate("Error"), element.GetAttributeValue(xmldef::errorCode, "") + " - " +
                                          element.GetAttributeValue(xmldef::key, "") + ";" + element.GetContent());
    CreateTestComponentFailureLogFile(libraryName);
    return element.GetXmlString();
  }
}

std::string TestComponent::RunTest(XmlObject& command) {
  // The device gets the command by non-const reference, so the names are copied first and a failed
  // reply can still say which request it answers.
  const std::string deviceName = command.GetAttributeValue(xmldef::device, "");
  const std::string testName = command.GetAttributeValue(xmldef::test, "");
  const std::string component = command.GetAttributeValue(xmldef::component, "");
  try {
    Device* device = FindDevice(deviceName);
    if (device == nullptr) throw FrontEndDeviceNotFound(deviceName);
    return device->RunTest(command);
  } catch (const NorvError& error) {
    XmlObject reply;
    reply.SetAttribute(xmldef::device, deviceName);
    reply.SetAttribute(xmldef::test, testName);
    reply.SetAttribute(xmldef::component, component);
    reply.SetAttribute(xmldef::currentState, xmldef::failed);
    reply.SetTag(xmldef::testResult);
    reply.AddObject(XmlObject(error.GetXml()));
    return reply.GetXmlString();
  }
}

std::string TestComponent::CancelTest(const XmlObject& command) {
  XmlObject reply;
  reply.SetTag(xmldef::diagOutput);
  const std::string deviceName = command.GetAttributeValue(xmldef::device, "");
  const std::string testName = command.GetAttributeValue(xmldef::test, "");
  const std::string component = command.GetAttributeValue(xmldef::component, "");
  if (Device* device = FindDevice(deviceName)) {
    device->CancelTest(command);
    // Looked up after the cancel, so loop and record number are those the test has by then; a test
    // name the device lacks leaves both out.
    if (const Test* test = device->FindTest(testName)) {
      reply.SetAttribute(xmldef::loop, test->GetLoop(), 10);
      reply.SetAttribute(xmldef::recordNum, test->GetRecordNum(), 10);
    }
    reply.SetAttribute(xmldef::type, xmldef::cancelTest);
    reply.SetAttribute(xmldef::status, Translate("Success"));
  } else {
    reply.SetAttribute(xmldef::device, deviceName);
    reply.SetAttribute(xmldef::test, testName);
    reply.SetAttribute(xmldef::component, component);
    reply.SetTag(xmldef::testResult);
    // Answered here, not raised: neither logged nor a reason for the marker file.
    reply.AddObject(XmlObject(DeviceNotFound(deviceName).GetXml()));
  }
  return reply.GetXmlString();
}

// Errors are answered as in RunTest, but the dispatcher does not search this reply for a failure,
// so a failed diagnosis writes no marker file.
std::string TestComponent::RunDiagnosis(XmlObject& command) {
  const std::string deviceName = command.GetAttributeValue(xmldef::device, "");
  const std::string component = command.GetAttributeValue(xmldef::component, "");
  try {
    Device* device = FindDevice(deviceName);
    if (device == nullptr) throw FrontEndDeviceNotFound(deviceName);
    return device->RunDiagnosis(command);
  } catch (const NorvError& error) {
    XmlObject reply;
    reply.SetTag("diagOutput");
    reply.SetAttribute(xmldef::type, "diagnosisResult");
    reply.SetAttribute(xmldef::component, component);
    reply.SetAttribute(xmldef::device, deviceName);
    reply.SetAttribute(xmldef::currentState, xmldef::failed);
    reply.AddObject(XmlObject(error.GetXml()));
    return reply.GetXmlString();
  }
}

// An unknown device is passed over silently, and the reply is empty either way. An error raised by
// the action itself goes on to the dispatcher, which logs and answers it.
void TestComponent::DeviceAction(XmlObject& command) {
  if (Device* device = FindDevice(command.GetAttributeValue(xmldef::device, ""))) device->DeviceAction(command);
}

iptstream& operator>>(iptstream& stream, TestComponent*& component) { return ReadTyped(stream, component); }
