#pragma once
#include <stack>
#include <string>

#include "component/TestComponent.h"
#include "framework/Machine.h"

// The library's exported functions, called by a front end through the dynamic loader.
extern "C" {
void Initialize(const char* xml);
void Uninitialize(const char* xml);
bool IsInitialized();
char* SetCallback(EventCallback callback);
char* ExecuteXMLCommand(const char* command);
void FreeLastSetCallbackResult();
void FreeLastExecuteXMLCommandResult();
void SetDataRepositoryProvider(DataRepositoryProvider provider);
void InitializeTCTranslator(const char* setting);
void CreateTestComponentFailureLogFile(const std::string& libraryName);
}

// Reply buffers returned and not yet released, most recent on top.
extern std::stack<char*> executeXMLCommandResultStack;
extern std::stack<char*> setCallbackResultStack;
extern std::string norv_version;

// Implemented by the concrete component.
TestComponent* CreateTestComponent(const std::string& text);

// The reply while no component is loaded.
std::string UninitializedTCException();
// True when the path can be opened for reading.
bool FileExists(const std::string& path);
