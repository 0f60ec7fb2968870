#pragma once
// Values put into a translated text in place of its "%s": a translated text is never handed to
// printf, whose other directives a translator could write by mistake. Header only, so that the
// front end, which links nothing of the library, fills its own texts the same way.
#include <initializer_list>
#include <string>

// The pattern with each "%s" in turn replaced by the next value; a value's own "%s" stays, and
// a "%s" without a value stays too.
inline std::string Substitute(const std::string& pattern, std::initializer_list<std::string> values) {
  std::string result;
  std::string::size_type from = 0;
  for (const std::string& value : values) {
    const std::string::size_type at = pattern.find("%s", from);
    if (at == std::string::npos) break;
    result.append(pattern, from, at - from).append(value);
    from = at + 2;
  }
  return result.append(pattern, from, std::string::npos);
}
