/*
 * Keeps one process-wide map from class name to factory, which registrars fill and stream readers
 * query to recreate objects by name.
 */
#include "persist/ClassRegistry.h"

#include <map>

namespace {

// Built on first use: registrars run during static initialisation, in no fixed order.
std::map<std::string, ClassRegistration>& Registrations() {
  static std::map<std::string, ClassRegistration> registrations;
  return registrations;
}

}  // namespace

void PersistentClassRegistry::RegisterPersistentClass(const ClassRegistration& registration) {
  // The first registration of a name stays; emplace ignores a later duplicate.
  Registrations().emplace(registration.registeredName, registration);
}

Persistent* PersistentClassRegistry::Create(const std::string& registeredName) {
  auto found = Registrations().find(registeredName);
  if (found == Registrations().end() || found->second.factory == nullptr) return nullptr;
  // The caller owns the new object.
  return found->second.factory();
}

bool PersistentClassRegistry::IsRegistered(const std::string& registeredName) {
  // Also true for an entry with a null factory, for which Create returns null.
  return Registrations().count(registeredName) != 0;
}
