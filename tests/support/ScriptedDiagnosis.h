/*
 * Lets a case supply a diagnosis as a function, which receives the object itself along with the
 * command and the result, and may change them.
 */
#pragma once
// A test-only Diagnosis whose body is a function.
#include <functional>
#include <string>

#include "diagnosis/Diagnosis.h"

class ScriptedDiagnosis : public Diagnosis {
 public:
  using Body = std::function<void(ScriptedDiagnosis&, XmlObject& command, XmlObject& result)>;

  ScriptedDiagnosis() = default;
  ScriptedDiagnosis(const std::string& name, Device* device, Body body = nullptr,
                    const std::string& diagnosisCaption = "", const std::string& diagnosisDescription = "");
  // Copies the body and the run count, so a copy goes on from its source's count, for example from
  // 2 to 3 on its next run.
  ScriptedDiagnosis(const ScriptedDiagnosis& other) = default;

  void CopyFromPointer(const Persistent* other) override;
  const char* GetRealClassName() const override { return "ScriptedDiagnosis"; }
  Persistent* CreateCopy() const override { return new ScriptedDiagnosis(*this); }
  void DoDiagnosis(XmlObject& command, XmlObject& result) override;
  const std::string& GetDescription() const { return description; }

  Body body;
  int runs = 0;
};
