/*
 * Loads the component library at run time and binds its C entry points to function pointers, so
 * that an object that was constructed has all of them set and keeps the library open until it is
 * destroyed.
 */
#include "Library.h"

#include <dlfcn.h>

Library::Library(const std::string& path) : path_(path) {
  // RTLD_LOCAL keeps the library's symbols away from anything else the process loads.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw LoadError(dlerror());
  try {
    Resolve(InitializeTCTranslator, "InitializeTCTranslator");
    Resolve(Initialize, "Initialize");
    Resolve(Uninitialize, "Uninitialize");
    Resolve(SetCallback, "SetCallback");
    Resolve(FreeLastSetCallbackResult, "FreeLastSetCallbackResult");
    Resolve(ExecuteXMLCommand, "ExecuteXMLCommand");
    Resolve(FreeLastExecuteXMLCommandResult, "FreeLastExecuteXMLCommandResult");
  } catch (...) {
    // The destructor does not run when the constructor throws, so the handle has to be closed
    // here.
    dlclose(handle_);
    throw;
  }
}

Library::~Library() { dlclose(handle_); }

std::string Library::FileName() const {
  std::string::size_type slash = path_.rfind('/');
  // For example, "/opt/x/libzandrel.so" gives "libzandrel.so"; a path without a slash is returned
  // whole.
  return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

const int* Library::Variable(const char* name) const {
  dlerror();
  return static_cast<const int*>(dlsym(handle_, name));
}

template <class F>
void Library::Resolve(F& function, const char* name) {
  dlerror();
  void* symbol = dlsym(handle_, name);
  if (!symbol) throw LoadError(std::string("missing entry point ") + name);
  function = reinterpret_cast<F>(symbol);
}
