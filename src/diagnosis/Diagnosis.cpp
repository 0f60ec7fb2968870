/*
 * Runs a diagnosis and builds the XML records it reports. Run prepares the result element, calls
 * the subclass's DoDiagnosis and turns its exceptions into error records, so that a caller such as
 * Device::RunDiagnosis still receives a result. The body fills that same result through the Add
 * methods, which fall back to the diagnosis's own device when given none. Names of the component
 * come from ComponentScope::Current().
 */
#include "diagnosis/Diagnosis.h"

#include <cxxabi.h>

#include <exception>

#include "component/ComponentScope.h"
#include "component/TestComponent.h"
#include "device/Device.h"
#include "framework/NorvError.h"
#include "framework/StringUtil.h"
#include "framework/Translator.h"
#include "framework/xmldef.h"
#include "persist/Streams.h"
#include "util/TickTimer.h"

namespace {

std::string ComponentName() {
  const TestComponent* component = ComponentScope::Current();
  return component == nullptr ? std::string() : component->GetComponentName();
}

// Records made outside a run may have no device at all.
std::string NameOf(const Device* device) { return device == nullptr ? std::string() : device->GetName(); }
std::string ClassOf(const Device* device) { return device == nullptr ? std::string() : device->GetClassName(); }

}  // namespace

void Diagnosis::ReadAndWrite(ptstream& stream, direction d, unsigned int) {
  // The device is stored as a pointer between the name and the caption; reading relies on this
  // same order. The errorAdded flag is not saved.
  Persist(stream, d, name);
  PersistPointer(stream, d, device);
  Persist(stream, d, caption);
  Persist(stream, d, description);
}

XmlObject Diagnosis::Run(XmlObject& command) {
  TickTimer timer;
  XmlObject result;
  result.SetTag("diagnosisResult");
  const TestComponent* component = ComponentScope::Current();
  // Without a current component or a device, the names are taken from the command, so the result
  // still says what was asked for.
  result.SetAttribute(xmldef::component, component != nullptr ? component->GetComponentName()
                                                              : command.GetAttributeValue(xmldef::component, ""));
  result.SetAttribute(xmldef::device,
                      device != nullptr ? device->GetName() : command.GetAttributeValue(xmldef::device, ""));
  result.SetAttribute(xmldef::diagnosis, name);
  const std::string context = (device != nullptr ? device->GetName() + ", " : std::string()) + name;
  // Used for exceptions other than NorvError; the text names the device and diagnosis, as in
  // "Disk0, Surface".
  auto internalError = [&result](const std::string& text) {
    NorvError error("Quillon internal error", text, "");
    error.CrossReference("frontEnd", "frontEnd");
    result.AddObject(XmlObject(error.GetXml()));
    result.SetAttribute(xmldef::currentState, xmldef::failed);
  };
  try {
    // Thrown inside the try block so that a missing device gives an ordinary failed result.
    if (device == nullptr) throw NorvError("Device not found", "", "");
    // The body must set currentState itself on success, as Run only ever sets failed. Records
    // added before an exception stay in the result.
    DoDiagnosis(command, result);
  } catch (NorvError& error) {
    if (device == nullptr)
      error.CrossReference("frontEnd", "frontEnd");
    else
      error.CrossReference(device->GetClassName(), name);
    result.AddObject(XmlObject(error.GetXml()));
    result.SetAttribute(xmldef::currentState, xmldef::failed);
  } catch (const char* text) {
    internalError(context + ", " + (text == nullptr ? "" : text));
  } catch (const std::string& text) {
    internalError(context + ", " + text);
  } catch (const std::exception& exception) {
    internalError(context + ", " + exception.what());
  } catch (abi::__forced_unwind&) {
    throw;  // thread cancellation must unwind on
  } catch (...) {
    // This handler must stay below the forced unwind one: swallowing a thread cancellation makes
    // glibc abort the process.
    internalError(context);
  }
  // Set after the handlers, so failed runs carry their time too.
  result.SetAttribute(xmldef::testTime, GetElapsedTimeString(timer.GetElapsedSeconds()));
  return result;
}

void Diagnosis::AddAction(XmlObject& result, const std::string& action, const std::string& actionCaption,
                          Device* onDevice, Device* subDevice) {
  XmlObject record;
  record.SetTag(xmldef::deviceAction);
  record.SetAttribute(xmldef::caption, actionCaption);
  record.SetAttribute(xmldef::component, ComponentName());
  record.SetAttribute(xmldef::device, NameOf(onDevice != nullptr ? onDevice : device));
  if (subDevice != nullptr) record.SetAttribute(xmldef::subDevice, subDevice->GetName());
  XmlObject actionElement;
  // The action is the tag of an empty child element, not an attribute: "replace" gives the record
  // a child named replace.
  actionElement.SetTag(action);
  record.AddObject(actionElement);
  result.AddObject(record);
}

void Diagnosis::AddInfo(XmlObject& result, const std::string& infoCaption, Device* onDevice) {
  XmlObject record;
  record.SetTag(xmldef::info);
  record.SetAttribute(xmldef::component, ComponentName());
  record.SetAttribute(xmldef::device, NameOf(onDevice != nullptr ? onDevice : device));
  record.SetAttribute(xmldef::caption, infoCaption);
  result.AddObject(record);
}

void Diagnosis::AddError(XmlObject& result, const std::string& message, const std::string& detail,
                         Device* onDevice) {
  // Neither this flag nor the record changes currentState; a body that reports an error this way
  // must set the state as well.
  errorAdded = true;
  NorvError error(message, Translate(detail), "");
  error.CrossReference(ClassOf(onDevice != nullptr ? onDevice : device), name);
  result.AddObject(XmlObject(error.GetXml()));
}

void Diagnosis::AddWarning(XmlObject& result, const std::string& first, const std::string& second) {
  // Both texts are translated here, and errorAdded is left alone.
  result.AddObject(XmlObject(NorvWarning(Translate(first), Translate(second)).GetXml()));
}

void Diagnosis::AddFormattedTextFile(XmlObject& result, const std::string& filename) {
  XmlObject record;
  record.SetTag(xmldef::formattedTextFile);
  // Only the name is recorded; the file is not opened here.
  record.SetAttribute(xmldef::filename, filename);
  result.AddObject(record);
}

iptstream& operator>>(iptstream& stream, Diagnosis*& diagnosis) { return ReadTyped(stream, diagnosis); }
