#pragma once
#include <vector>

#include "framework/XmlObject.h"
#include "persist/Persistent.h"

class Parameter;

// The ordered parameters of a test. It does not own them: copies share the same objects.
class ParameterList : public Persistent {
 public:
  ParameterList() = default;
  ParameterList(const ParameterList& other) = default;
  ParameterList& operator=(const ParameterList& other) = default;

  void ReadAndWrite(ptstream& stream, direction d, unsigned int version) override;
  void CopyFromPointer(const Persistent* other) override;
  const char* GetRealClassName() const override { return "ParameterList"; }
  Persistent* CreateCopy() const override { return new ParameterList(*this); }

  void Insert(Parameter* parameter) { parameterList.push_back(parameter); }
  // An element without a tag holding one element per parameter.
  XmlObject ToXml() const;
  // Hands every parameter the command's attribute of its name ("" when absent).
  void Parse(XmlObject command);
  bool UnitTest() { return true; }
  const std::vector<Parameter*>& GetParameters() const { return parameterList; }

 private:
  std::vector<Parameter*> parameterList;
};
