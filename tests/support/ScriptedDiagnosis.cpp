/*
 * Runs the stored function as the diagnosis, counts the runs and registers the class during static
 * initialisation.
 */
#include "support/ScriptedDiagnosis.h"

#include <new>

#include "persist/ClassRegistry.h"

static ClassRegistrar<ScriptedDiagnosis> ScriptedDiagnosisClassRegistrar;

// In the initialiser, std::move(body) takes the parameter, which hides the member of the same
// name.
ScriptedDiagnosis::ScriptedDiagnosis(const std::string& name, Device* device, Body body,
                                     const std::string& diagnosisCaption, const std::string& diagnosisDescription)
    : Diagnosis(name, device), body(std::move(body)) {
  caption = diagnosisCaption;
  description = diagnosisDescription;
}

void ScriptedDiagnosis::CopyFromPointer(const Persistent* other) {
  auto* source = dynamic_cast<const ScriptedDiagnosis*>(other);
  if (source == nullptr || source == this) return;
  this->~ScriptedDiagnosis();
  new (this) ScriptedDiagnosis(*source);
}

void ScriptedDiagnosis::DoDiagnosis(XmlObject& command, XmlObject& result) {
  // Counted before the body runs, so the first run's body sees runs as 1, and a run without a body
  // counts too.
  ++runs;
  if (body) body(*this, command, result);
}
