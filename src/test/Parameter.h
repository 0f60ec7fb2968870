#pragma once
#include <string>

#include "framework/XmlObject.h"
#include "persist/Persistent.h"

class iptstream;

// Base of a run parameter that the front end sets in the run command under `name`.
class Parameter : public Persistent {
 public:
  Parameter() = default;
  Parameter(std::string name, std::string caption, std::string description)
      : name(std::move(name)), caption(std::move(caption)), description(std::move(description)) {}
  Parameter(const Parameter& other) = default;

  void ReadAndWrite(ptstream& stream, direction d, unsigned int version) override;
  virtual XmlObject ToXml();
  // The text of the run-command attribute named `name`, "" when absent.
  virtual void SetValue(const std::string& value) = 0;
  virtual void Set(std::string newName, std::string newCaption, std::string newDescription);
  virtual std::string GetDefaultValue() = 0;
  virtual std::string GetTypeName() = 0;

  void SetName(std::string text) { name = std::move(text); }
  void SetCaption(std::string text) { caption = std::move(text); }
  void SetDescription(std::string text) { description = std::move(text); }
  std::string GetName() const { return name; }
  std::string GetCaption() const { return caption; }
  std::string GetDescription() const { return description; }

 protected:
  std::string name;
  std::string caption;
  std::string description;
};

iptstream& operator>>(iptstream& stream, Parameter*& parameter);
