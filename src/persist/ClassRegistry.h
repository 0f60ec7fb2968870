#pragma once
#include <string>

#include "persist/Persistent.h"

class PersistentByProxy;

struct ClassRegistration {
  std::string registeredName;
  Persistent* (*factory)();
  PersistentByProxy* (*proxyFactory)();
};

// Maps a registered class name to its factory, so a reader recreates objects by name.
class PersistentClassRegistry {
 public:
  static void RegisterPersistentClass(const ClassRegistration& registration);
  // A new object of the class, or null when no class of that name is registered.
  static Persistent* Create(const std::string& registeredName);
  static bool IsRegistered(const std::string& registeredName);
};

// One static object per concrete persistable class registers it at library load.
template <class T>
class ClassRegistrar {
 public:
  ClassRegistrar() {
    T prototype;
    PersistentClassRegistry::RegisterPersistentClass(
        ClassRegistration{prototype.GetRealClassName(), &ClassRegistrar<T>::CreateObject, nullptr});
  }
  static Persistent* CreateObject() { return new T; }
};
