#pragma once
#include <stdexcept>
#include <string>

// The component library, opened with the dynamic loader, and its entry points. zandrel never
// links against it: these types are the library's exported C interface.
class Library {
 public:
  using Callback = char* (*)(const char*);

  class LoadError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // Opens the library and resolves every entry point; raises LoadError naming what failed.
  explicit Library(const std::string& path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  const std::string& Path() const { return path_; }
  // The library's file name, which the component knows itself by.
  std::string FileName() const;
  // An exported int of the library (a counter, a limit); null when it exports none by that name.
  const int* Variable(const char* name) const;

  void (*InitializeTCTranslator)(const char*) = nullptr;
  void (*Initialize)(const char*) = nullptr;
  void (*Uninitialize)(const char*) = nullptr;
  char* (*SetCallback)(Callback) = nullptr;
  void (*FreeLastSetCallbackResult)() = nullptr;
  char* (*ExecuteXMLCommand)(const char*) = nullptr;
  void (*FreeLastExecuteXMLCommandResult)() = nullptr;

 private:
  template <class F>
  void Resolve(F& function, const char* name);

  std::string path_;
  void* handle_ = nullptr;
};
