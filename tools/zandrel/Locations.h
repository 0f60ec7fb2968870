#pragma once
#include <string>

// Where the library and the compiled catalogues are: beside an installed zandrel
// (<prefix>/bin/zandrel finds <prefix>/lib/.../zandrel/libzandrel.so and <prefix>/share/locale),
// else in the build tree that built this zandrel.
std::string DefaultLibrary();
std::string DefaultLocaleDir();
