#pragma once
#include <string>

#include "framework/XmlObject.h"
#include "persist/Persistent.h"

class Device;
class iptstream;

// Base of an analysis a device offers besides its tests; reports records and a verdict.
class Diagnosis : public Persistent {
 public:
  Diagnosis() = default;
  Diagnosis(const std::string& name, Device* device) : name(name), device(device) {}
  Diagnosis(const Diagnosis& other) = default;

  void ReadAndWrite(ptstream& stream, direction d, unsigned int version) override;
  virtual void DoDiagnosis(XmlObject& command, XmlObject& result) = 0;

  const std::string& GetName() const { return name; }
  const std::string& GetCaption() const { return caption; }
  Device* GetDevice() const { return device; }
  bool ErrorAdded() const { return errorAdded; }

  // The frame of a run: every failure of the body becomes an error record.
  XmlObject Run(XmlObject& command);

  // Records; a null device means the diagnosis's own.
  void AddAction(XmlObject& result, const std::string& action, const std::string& actionCaption,
                 Device* onDevice, Device* subDevice);
  void AddInfo(XmlObject& result, const std::string& infoCaption, Device* onDevice);
  void AddError(XmlObject& result, const std::string& message, const std::string& detail, Device* onDevice);
  void AddWarning(XmlObject& result, const std::string& first, const std::string& second);
  void AddFormattedTextFile(XmlObject& result, const std::string& filename);

 protected:
  std::string name;
  Device* device = nullptr;
  std::string caption;
  std::string description;
  bool errorAdded = false;
};

iptstream& operator>>(iptstream& stream, Diagnosis*& diagnosis);
