#pragma once
#include <string>

// The null library handle: no library.
extern void* const DLIB_NONE;

// The short name of a component library: "/usr/lib/libzandrel.so.1" gives "zandrel".
std::string GetLibName(const char* path);
// Opens the library with lazy binding; DLIB_NONE, after a debug line, when it cannot.
void* OpenDynamicLib(const char* path);
// The named symbol's address, null when the library has none or the handle is DLIB_NONE.
void* GetFnAddress(void* handle, const char* name);
void CloseDynamicLib(void* handle);
