#pragma once
#include <string>

#include "XmlNode.h"

// Readable forms of the component's replies: a summary of catalogue, identification,
// test results, versions and errors; indented XML for any other reply.
std::string ReadableReply(const XmlNode& reply);
std::string IndentedXml(const XmlNode& node);
// A test state as the user reads it; an unknown state as it is.
std::string StateText(const std::string& state);
// "error key [code]: content", for an element tagged "error".
std::string ErrorLine(const XmlNode& error);
