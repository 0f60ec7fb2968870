#pragma once
// Whether a text is one well-formed XML 1.0 document as expat, a conforming parser that checks
// every character and name, reads it; the error and its byte offset otherwise.
#include <expat.h>

#include <memory>
#include <string>

inline std::string ConformingParserError(const std::string& text) {
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"), &XML_ParserFree);
  if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK) return "";
  return std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at byte " +
         std::to_string(XML_GetCurrentByteIndex(parser.get()));
}
