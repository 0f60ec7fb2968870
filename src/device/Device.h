/*
 * Declares the common state and behaviour of devices: identity texts, a busy flag, and lists of
 * tests, diagnoses, interfaces and properties. A subclass supplies DoID and may override the
 * hooks, while the non-virtual ID and RunTest fix the order in which these are called. Interfaces
 * are held by value; the other three lists hold owned pointers.
 */
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "device/Interface.h"
#include "persist/Persistent.h"

class Diagnosis;
class Property;
class Test;
class XmlObject;
class iptstream;

// Base of everything a component discovers and tests.
class Device : public Persistent {
 public:
  Device() = default;
  // With `unique` the name loses its trailing digits and gets the smallest free number.
  Device(const std::string& name, bool unique);
  Device(const Device& other);
  // A memberwise assignment would leave two devices owning the same tests and deleting them twice.
  Device& operator=(const Device&) = delete;
  ~Device() override;

  void ReadAndWrite(ptstream& stream, direction d, unsigned int version) override;
  virtual std::string GetClassName() const;
  // Initialize and Uninitialize enclose a test run and a non-catalogue identification;
  // RunDiagnosis does not call them.
  virtual void Initialize() {}
  virtual void Uninitialize() {}
  virtual void DeviceAction(XmlObject&) {}
  // Adds the subclass's own content to the element. A NorvError thrown here is turned into a child
  // element by ID.
  virtual void DoID(XmlObject& element, bool catalogue) = 0;

  const std::string& GetName() const { return name; }
  const std::string& GetCaption() const { return caption; }
  const std::string& GetDescription() const { return description; }
  void SetCaption(const std::string& text) { caption = text; }
  void SetDescription(const std::string& text) { description = text; }
  bool IsBusy() const { return busy.load(); }
  void SetBusyFlag(bool on) { busy.store(on); }
  bool operator<(const Device& other) const;

  void AddProperty(Property* property);
  void AddInterface(const std::string& name, const std::string& caption, const std::string& description,
                    InterfaceRole role);
  void AddTest(Test* test);
  void AddDiagnosis(Diagnosis* diagnosis);
  void AddTestAndId(Test* test, XmlObject& element);
  Test* FindTest(const std::string& testName);
  const Test* FindTest(const std::string& testName) const;
  Diagnosis* FindDiagnosis(const std::string& diagnosisName);
  const Diagnosis* FindDiagnosis(const std::string& diagnosisName) const;
  // Entries can be null, as copying keeps gaps; callers must check and must not delete them.
  const std::vector<Test*>& GetTests() const { return tests; }
  const std::vector<Diagnosis*>& GetDiagnoses() const { return diagnoses; }
  const std::vector<Interface>& GetInterfaces() const { return interfaces; }
  const std::vector<Property*>& GetProperties() const { return properties; }

  // Instantiate this only where T is a complete type, or delete would not run its destructor; the
  // classes above are merely declared here. Null elements are harmless.
  template <class T>
  void FreeList(std::vector<T*> list) {
    for (T* element : list) delete element;
    list.clear();
  }

  void WriteEventLog(std::string title, std::string text);

  // The device element (identification and catalogue).
  std::string ID(bool catalogue);
  void AddPropertyListToXml(XmlObject& element);
  void AddInterfaceListToXml(XmlObject& element);

  std::string RunTest(XmlObject& command);
  void CancelTest(const XmlObject& command);
  std::string RunDiagnosis(XmlObject& command);

 protected:
  std::string name;
  std::atomic<bool> busy{false};  // written by a run, read by other commands' threads
  std::string caption;
  std::string description;
  std::string className;
  std::vector<Test*> tests;
  std::vector<Interface> interfaces;
  std::vector<Diagnosis*> diagnoses;
  std::vector<Property*> properties;
};

iptstream& operator>>(iptstream& stream, Device*& device);
