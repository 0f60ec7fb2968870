#pragma once
#include <stack>
#include <string>

#include "component/TestComponent.h"
#include "framework/Machine.h"

// The library's exported functions, called by a front end through the dynamic loader, and the
// variables it may read, as the installed header declares them.
#include "zandrel/zandrel.h"

// What ExecuteXMLCommand and SetCallback answer, before the copy is pushed on a stack; they
// throw as those do.
std::string ExecuteCommand(const char* command);
std::string SetComponentCallback(EventCallback callback);
// Uninitialize, answering "" or the error element of a save that failed.
std::string UnloadComponent(const char* xml);

// The reply while no component is loaded.
std::string UninitializedTCException();
// True when the path can be opened for reading.
bool FileExists(const std::string& path);
