/*
 * Stores a run parameter's name and texts and describes it in XML, while derived classes supply
 * type, default and value handling.
 */
#include "test/Parameter.h"

#include "framework/xmldef.h"
#include "persist/Streams.h"

// The order of the calls is the stored layout, for reading and writing alike.
void Parameter::ReadAndWrite(ptstream& stream, direction d, unsigned int) {
  Persist(stream, d, name);
  Persist(stream, d, caption);
  Persist(stream, d, description);
}

// Type and default come from virtual calls, so derived classes rarely need their own version.
XmlObject Parameter::ToXml() {
  XmlObject element;
  element.SetTag(xmldef::parameter);
  element.SetAttribute(xmldef::name, name);
  element.SetAttribute(xmldef::caption, caption);
  element.SetAttribute(xmldef::description, description);
  element.SetAttribute(xmldef::type, GetTypeName());
  element.SetAttribute(xmldef::defaultValue, GetDefaultValue());
  return element;
}

void Parameter::Set(std::string newName, std::string newCaption, std::string newDescription) {
  name = std::move(newName);
  caption = std::move(newCaption);
  description = std::move(newDescription);
}

iptstream& operator>>(iptstream& stream, Parameter*& parameter) { return ReadTyped(stream, parameter); }
