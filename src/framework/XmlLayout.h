#pragma once
// Which characters expat reports are layout between elements rather than text. Header only, so
// that the front end's reader, which links nothing of the library, decides it the same way.
#include <expat.h>

#include <cstddef>
#include <string_view>

// Whether the characters are XML white space only.
inline bool IsXmlBlank(std::string_view characters) {
  return characters.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

// Whether the characters the parser reports now stand in the document as they are: one
// written as a reference, even to a blank, is text.
inline bool WrittenWithoutReference(XML_Parser parser, std::string_view document) {
  const auto at = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser));
  const auto written = static_cast<std::size_t>(XML_GetCurrentByteCount(parser));
  return at <= document.size() && document.substr(at, written).find('&') == std::string_view::npos;
}
