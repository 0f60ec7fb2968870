#include "device/Device.h"

#include <algorithm>
#include <memory>

#include "component/ComponentScope.h"
#include "component/TestComponent.h"
#include "device/Property.h"
#include "diagnosis/Diagnosis.h"
#include "framework/Debug.h"
#include "framework/NorvError.h"
#include "framework/StringUtil.h"
#include "framework/Substitute.h"
#include "framework/Translator.h"
#include "framework/XmlObject.h"
#include "framework/xmldef.h"
#include "persist/Streams.h"
#include "test/Test.h"
#include "util/TickTimer.h"

namespace {

// The name shown to the user: the caption, or the name when there is none.
std::string Label(const std::string& caption, const std::string& name) { return caption.empty() ? name : caption; }

// Deep copy of an owning list; nothing leaks if a copy fails half-way.
template <class T>
void CopyOwnedList(const std::vector<T*>& from, std::vector<T*>& to) {
  // A null element stays null, which keeps positions equal to the source. A copy that is not a T
  // also leaves a null; it is then not released, so the unique_ptr deletes it.
  for (const T* element : from) {
    std::unique_ptr<Persistent> copy(element == nullptr ? nullptr : element->CreateCopy());
    to.push_back(dynamic_cast<T*>(copy.get()));
    if (to.back() != nullptr) copy.release();
  }
}

// Takes ownership of `added`, replacing the first element of the same name. An object the
// list already holds changes nothing: the list must never hold one object twice.
template <class T, class Prepare>
void AddReplacingNamesake(std::vector<T*>& list, T* added, Prepare prepare) {
  if (added == nullptr || std::find(list.begin(), list.end(), added) != list.end()) return;
  // From here on `added` is freed if the preparation or push_back throws. By then the namesake may
  // already be gone.
  std::unique_ptr<T> owned(added);
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it != nullptr && (*it)->GetName() == added->GetName()) {
      // The old element leaves the list first and is deleted at the end of this block. The break
      // is needed because erase invalidates the iterator.
      std::unique_ptr<T> replaced(*it);
      list.erase(it);
      break;
    }
  }
  prepare(*added);
  list.push_back(added);
  owned.release();
}

// Skips null entries, which a copied list can hold. The list keeps ownership of the result.
template <class T>
T* FindByName(const std::vector<T*>& list, const std::string& name) {
  for (T* element : list)
    if (element != nullptr && element->GetName() == name) return element;
  return nullptr;
}

}  // namespace

Device::Device(const std::string& passed, bool unique) : name(passed), caption("Device"), description("Device") {
  if (!unique) return;
  // "Disk7" is cut to "Disk". A name made of digits alone, such as "12", has no non-digit to stop
  // at and stays whole as the stem.
  const auto lastNonDigit = name.find_last_not_of("0123456789");
  if (lastNonDigit != std::string::npos) name.erase(lastNonDigit + 1);
  const TestComponent* component = ComponentScope::Current();
  // With Disk0 and Disk1 taken, the loop ends at Disk2. Without a component, or while a catalogue
  // is in process, no number is added and the bare stem remains.
  if (component != nullptr && !component->CatalogInProcess()) {
    const std::string stem = name;
    for (unsigned int n = 0;; ++n) {
      name = stem + strprintf("%u", n);
      if (component->FindDevice(name) == nullptr) break;
    }
  }
  if (name != passed) dbgprintf("Device name changed from %s to %s\n", passed.c_str(), name.c_str());
}

// Clones the tests and diagnoses through CreateCopy, so both devices can free their own. The
// property list starts empty in the copy.
Device::Device(const Device& other)
    : Persistent(other),
      name(other.name),
      busy(other.busy.load()),
      caption(other.caption),
      description(other.description),
      interfaces(other.interfaces) {
  // The destructor does not run for an object whose constructor throws, so clones made so far must
  // be freed here.
  try {
    CopyOwnedList(other.tests, tests);
    CopyOwnedList(other.diagnoses, diagnoses);
  } catch (...) {
    FreeList(tests);
    FreeList(diagnoses);
    throw;
  }
}

Device::~Device() {
  FreeList(tests);
  FreeList(diagnoses);
  FreeList(properties);
}

void Device::ReadAndWrite(ptstream& stream, direction d, unsigned int) {
  // The order of these calls is the stored layout in both directions. Moving, adding or dropping
  // one makes data saved earlier unreadable.
  Persist(stream, d, name);
  bool busyFlag = busy.load();
  Persist(stream, d, busyFlag);
  // No run of this process holds a device just read: a busy byte in the file is a run that
  // ended with the process (or is still inside the one saving), and would block every run.
  if (d == reading) busy.store(false);
  Persist(stream, d, caption);
  Persist(stream, d, description);
  PersistOwnedList(stream, d, tests);
  PersistValueList(stream, d, interfaces);
  PersistOwnedList(stream, d, diagnoses);
}

// A subclass that leaves className empty is reported under the generic device tag.
std::string Device::GetClassName() const { return className.empty() ? std::string(xmldef::device) : className; }

// DeviceSet sorts by this, so a name must not change while its device is in a set, and two devices
// whose names compare equal cannot both be in one.
bool Device::operator<(const Device& other) const { return strnumcmp(name, other.name) < 0; }

// The device takes ownership and frees the property in its destructor. Unlike tests, properties of
// the same name are kept side by side.
void Device::AddProperty(Property* property) {
  // The property list is later read without null checks.
  if (property != nullptr) properties.push_back(property);
}

void Device::AddInterface(const std::string& interfaceName, const std::string& interfaceCaption,
                          const std::string& interfaceDescription, InterfaceRole role) {
  interfaces.emplace_back(interfaceName, interfaceCaption, interfaceDescription, role);
}

void Device::AddTest(Test* test) {
  // SetParameters runs after a namesake is removed and before the new test can be found in the
  // list.
  AddReplacingNamesake(tests, test, [](Test& added) { added.SetParameters(); });
}

void Device::AddDiagnosis(Diagnosis* diagnosis) {
  AddReplacingNamesake(diagnoses, diagnosis, [](Diagnosis&) {});
}

void Device::AddTestAndId(Test* test, XmlObject& element) {
  if (test == nullptr) return;
  AddTest(test);
  // The XML is taken after AddTest, so it is built from a test whose parameters have been set.
  element.AddObject(XmlObject(test->GetXmlString()));
}

Test* Device::FindTest(const std::string& testName) { return FindByName(tests, testName); }

const Test* Device::FindTest(const std::string& testName) const { return FindByName(tests, testName); }

Diagnosis* Device::FindDiagnosis(const std::string& diagnosisName) { return FindByName(diagnoses, diagnosisName); }

const Diagnosis* Device::FindDiagnosis(const std::string& diagnosisName) const {
  return FindByName(diagnoses, diagnosisName);
}

void Device::WriteEventLog(std::string title, std::string text) {
  if (TestComponent* component = ComponentScope::Current()) component->WriteEventLog(title, text);
}

std::string Device::ID(bool catalogue) {
  XmlObject element;
  element.SetTag(xmldef::device);
  element.SetAttribute(xmldef::name, name);
  element.SetAttribute(xmldef::class_x, GetClassName());
  element.SetAttribute(xmldef::caption, caption);
  element.SetAttribute(xmldef::description, description);
  try {
    // A catalogue describes the device without preparing it, so both hooks are skipped then.
    if (!catalogue) Initialize();
    DoID(element, catalogue);
    AddPropertyListToXml(element);
    AddInterfaceListToXml(element);
    std::string line = Label(caption, name);
    // Caption "Disk 0" with description "Hard drive" logs "Disk 0 - Hard drive"; with description
    // "Disk" it stays "Disk 0", as the text is already there.
    if (!description.empty() && line.find(description) == std::string::npos) line += " - " + description;
    // Set after DoID, so diagnoses added there count.
    element.SetAttribute(xmldef::diagnosable, diagnoses.empty() ? "0" : "1");
    WriteEventLog(Translate("Device Discovered"), line);
    if (!catalogue) Uninitialize();
  } catch (NorvError& error) {
    // The error becomes a child of the element, so the caller still gets the name and whatever was
    // added before the failure. Other exception types pass through.
    error.CrossReference(GetClassName(), "ID");
    element.AddObject(XmlObject(error.GetXml()));
  }
  return element.GetXmlString();
}

void Device::AddPropertyListToXml(XmlObject& element) {
  for (const Property* property : properties)
    element.AddProperty(property->GetName(), property->GetCaption(), property->GetValue(), 0);
}

void Device::AddInterfaceListToXml(XmlObject& element) {
  for (const Interface& link : interfaces) {
    XmlObject child;
    child.SetTag(xmldef::interface_x);
    child.SetAttribute(xmldef::name, link.name);
    child.SetAttribute(xmldef::caption, link.caption);
    child.SetAttribute(xmldef::description, link.description);
    switch (link.role) {
      case parent: child.SetAttribute(xmldef::role, xmldef::parent); break;
      // Qualified because the local XmlObject named child hides the enumerator.
      case InterfaceRole::child: child.SetAttribute(xmldef::role, xmldef::child); break;
      case sibling: child.SetAttribute(xmldef::role, xmldef::sibling); break;
      default: break;
    }
    element.AddObject(child);
  }
}

std::string Device::RunTest(XmlObject& command) {
  const std::string testName = command.GetAttributeValue(xmldef::test, "");
  Test* test = FindTest(testName);
  if (test == nullptr) {
    NorvError error("Test not found", testName, "");
    error.CrossReference("frontEnd", "frontEnd");
    throw error;
  }
  const std::string labels = Label(caption, name) + " - " + Label(test->GetCaption(), test->GetName());
  // Taken before the start is logged: a cancel sent while the entry is delivered stands.
  const Test::RunMark mark(*test);
  WriteEventLog(Translate("Test Started"), labels);
  Initialize();
  std::string result = test->Run(command, mark);
  Uninitialize();
  // The result is parsed just for the log entry, which shows its state and content; the caller
  // gets the text as the test returned it.
  XmlObject parsed(result);
  WriteEventLog(Translate("Test") + " " + Translate(parsed.GetAttributeValue(xmldef::currentState, "")),
                labels + ";" + parsed.GetContent());
  return result;
}

void Device::CancelTest(const XmlObject& command) {
  const std::string testName = command.GetAttributeValue(xmldef::test, "");
  Test* test = FindTest(testName);
  if (test == nullptr) throw NorvError("Test not found", testName, "");
  test->Cancel();
}

std::string Device::RunDiagnosis(XmlObject& command) {
  const std::string deviceLabel = Label(caption, name);
  XmlObject result;
  result.SetTag("diagnosisResult");
  result.SetAttribute(xmldef::device, name);
  result.SetAttribute(xmldef::caption, Substitute(Translate("Device Diagnosis for %s"), {deviceLabel}));
  TickTimer timer;
  bool allPassed = true;
  bool anyUnavailable = false;
  std::vector<Diagnosis*> present;
  std::copy_if(diagnoses.begin(), diagnoses.end(), std::back_inserter(present),
               [](const Diagnosis* diagnosis) { return diagnosis != nullptr; });
  const unsigned int count = present.size();
  for (unsigned int i = 0; i < count; ++i) {
    Diagnosis& diagnosis = *present[i];
    const std::string entry = deviceLabel + " - " + Label(diagnosis.GetCaption(), diagnosis.GetName());
    WriteEventLog(Translate("Diagnosis Started"), entry);
    const XmlObject single = diagnosis.Run(command);
    const std::string state = single.GetAttributeValue(xmldef::currentState, "");
    if (state != xmldef::passed) allPassed = false;
    if (state == xmldef::unavailable) anyUnavailable = true;
    for (const XmlObject& record : single.GetChildren()) result.AddObject(record);
    WriteEventLog(Translate("Diagnosis Finished"), entry);
    if (TestComponent* component = ComponentScope::Current()) {
      XmlObject update;
      update.SetTag(xmldef::diagUpdate);
      update.SetAttribute(xmldef::device, name);
      update.SetAttribute(xmldef::percentComplete, (i + 1) * 100 / count, 10);
      component->SendEventNotification(update.GetXmlString());
    }
  }
  result.SetAttribute(xmldef::currentState,
                      anyUnavailable ? xmldef::unavailable : allPassed ? xmldef::passed : xmldef::failed);
  result.SetAttribute(xmldef::testTime, GetElapsedTimeString(timer.GetElapsedSeconds()));
  return result.GetXmlString();
}

iptstream& operator>>(iptstream& stream, Device*& device) { return ReadTyped(stream, device); }
