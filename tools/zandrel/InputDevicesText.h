#pragma once
#include <string>

#include "XmlNode.h"

// The readable form of the component's inventory: one block per record of the kernel's list,
// in the kernel's order, as libinput and evtest list them; each pointing device with the name
// zandrel tests it as, each record with what the classic identification made of it.
std::string DescribeInputDevices(const XmlNode& reply);
