/*
 * Keeps a test's parameters in order, persists them, and passes describing and parsing on to each
 * one.
 */
#include "test/ParameterList.h"

#include "persist/ClassRegistry.h"
#include "persist/Streams.h"
#include "test/Parameter.h"

ClassRegistrar<ParameterList> ParameterListClassRegistrar;

void ParameterList::ReadAndWrite(ptstream& stream, direction d, unsigned int) {
  PersistPointerList(stream, d, parameterList);
}

void ParameterList::CopyFromPointer(const Persistent* other) {
  // A null pointer, an object of another class or the list itself leaves the list unchanged.
  auto* source = dynamic_cast<const ParameterList*>(other);
  if (source == nullptr || source == this) return;
  parameterList = source->parameterList;
}

XmlObject ParameterList::ToXml() const {
  XmlObject element;
  for (Parameter* parameter : parameterList) element.AddObject(parameter->ToXml());
  return element;
}

// Parameters missing from the command still get a SetValue call, with "".
void ParameterList::Parse(XmlObject command) {
  for (Parameter* parameter : parameterList) parameter->SetValue(command.GetAttributeValue(parameter->GetName(), ""));
}
