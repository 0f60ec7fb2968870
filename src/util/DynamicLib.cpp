#include "util/DynamicLib.h"

#include <dlfcn.h>

#include "framework/Debug.h"

void* const DLIB_NONE = nullptr;

std::string GetLibName(const char* path) {
  if (path == nullptr) return "";
  std::string name(path);
  name.erase(0, name.rfind('/') + 1);  // npos + 1 is 0: no directory
  if (name.compare(0, 3, "lib") == 0) name.erase(0, 3);
  return name.substr(0, name.find(".so"));
}

void* OpenDynamicLib(const char* path) {
  void* handle = dlopen(path, RTLD_LAZY);
  if (handle == nullptr) {
    const char* error = dlerror();
    dbgprintf("%s\n", error != nullptr ? error : "cannot open the library");
  }
  return handle;
}

void* GetFnAddress(void* handle, const char* name) {
  // glibc reads a null handle as the whole process (RTLD_DEFAULT): no library has no symbols.
  if (handle == DLIB_NONE) return nullptr;
  return dlsym(handle, name);
}

void CloseDynamicLib(void* handle) {
  if (handle != DLIB_NONE) dlclose(handle);
}
