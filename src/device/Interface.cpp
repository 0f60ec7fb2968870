/*
 * Registers Interface with the class registry and moves its fields to or from a stream.
 */
#include "device/Interface.h"

#include "persist/ClassRegistry.h"
#include "persist/Streams.h"

ClassRegistrar<Interface> InterfaceClassRegistrar;

Interface::Interface(const std::string& name, const std::string& caption, const std::string& description,
                     InterfaceRole role)
    : name(name), caption(caption), description(description), role(role) {}

void Interface::ReadAndWrite(ptstream& stream, direction d, unsigned int) {
  Persist(stream, d, name);
  Persist(stream, d, caption);
  Persist(stream, d, description);
  // The role travels as an int and is converted back only when reading.
  int roleValue = role;
  Persist(stream, d, roleValue);
  if (d == reading) role = static_cast<InterfaceRole>(roleValue);
}

void Interface::CopyFromPointer(const Persistent* other) {
  // A null or differently typed source leaves this object unchanged.
  auto* source = dynamic_cast<const Interface*>(other);
  if (source != nullptr && source != this) *this = *source;
}
