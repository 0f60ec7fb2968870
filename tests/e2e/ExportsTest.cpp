/*
 * Compares the dynamic symbols that the built library defines with a fixed list, using the output
 * of nm. The comparison is of whole sets, so a missing symbol, an extra one or one under another
 * version node fails the test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

// Defined dynamic symbols of the built library, demangled, with their version node
// ("name@@node"); the node's own symbol is left out.
std::set<std::string> ExportedSymbols() {
  std::set<std::string> names;
  const std::string command = std::string("nm -DC --defined-only '") + ZANDREL_LIBRARY_PATH + "'";
  FILE* pipe = popen(command.c_str(), "r");
  // The empty set cannot equal the expected one, so a failed start of nm fails the test.
  if (pipe == nullptr) return names;
  char line[4096];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::string text(line);
    // On a line of nothing but line ends the search gives npos, and npos + 1 is 0, so the whole
    // text is erased.
    text.erase(text.find_last_not_of("\r\n") + 1);
    // "<address> <type> <name>"
    const std::size_t second = text.find(' ', text.find(' ') + 1);
    // In "0000000000012340 T Initialize@@ZANDREL_1.0" the second space is at 18, the type letter
    // at 17 and the name starts at 19. Type A, an absolute symbol, is the version node. Later
    // spaces belong to the demangled name and are kept.
    if (second != std::string::npos && text.compare(second - 1, 2, "A ") != 0) names.insert(text.substr(second + 1));
  }
  pclose(pipe);
  return names;
}

TEST(Exports, ExactlyTheNamedEntryPointsAndGlobals) {
  // Spell names as nm demangles them: a C++ function carries its parameter list, while a variable
  // or a function with C linkage is the bare name.
  const std::set<std::string> expected = {
      "Initialize", "Uninitialize", "IsInitialized", "SetCallback", "ExecuteXMLCommand",
      "FreeLastSetCallbackResult", "FreeLastExecuteXMLCommandResult", "SetDataRepositoryProvider",
      "InitializeTCTranslator", "CreateTestComponentFailureLogFile",
      "CreateTestComponent(std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&)",
      "pTestComponent", "executeXMLCommandResultStack", "setCallbackResultStack",
      "norv_version[abi:cxx11]",  // a std::string carries the ABI tag in its name
      "MouseTestComponentClassRegistrar", "MouseDeviceClassRegistrar", "PointerTestClassRegistrar",
      "InterfaceClassRegistrar", "SearchDeviceClassRegistrar", "ParameterListClassRegistrar",
      "usb_mouse_count", "ps2_mouse_count",
      "mousexml::irq", "mousexml::mouse", "mousexml::mouseDevice", "mousexml::pointerTest",
      "mousexml::checkUSBMouse",
      "topLevelWindow", "leftMouseItemsBox", "rightMouseItemsBox", "leftImageBox", "rightImageBox",
      "leftPressed", "rightPressed", "mouseTestTimeoutSeconds",
      "spawner(void*)", "ThreadPhoManager::AllClear", "ThreadPhoManager::Detached", "DLIB_NONE",
      "zandrel_execute", "zandrel_initialize", "zandrel_uninitialize", "zandrel_set_callback", "zandrel_free",
      "zandrel_version", "zandrel_setlocale"};
  // "Initialize" becomes "Initialize@@ZANDREL_1.0"; the double @ marks the symbol's default
  // version.
  std::set<std::string> versioned;
  for (const std::string& name : expected) versioned.insert(name + "@@ZANDREL_1.0");
  EXPECT_EQ(ExportedSymbols(), versioned);
}

}  // namespace
