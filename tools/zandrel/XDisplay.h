#pragma once
#include <string>

// Why the pointer test window could not open on the X display that DISPLAY names, as a
// message for the user; "" when an X server answers there.
std::string DisplayProblem();
