#include "Texts.h"

#include <libintl.h>

namespace {
const char* const domain = "zandrel-cli";
}

void BindTexts(const std::string& localeDir) {
  bindtextdomain(domain, localeDir.c_str());
  // The library hands over its texts in UTF-8; zandrel's own must not differ on the same line.
  bind_textdomain_codeset(domain, "UTF-8");
}

std::string Text(const char* text) { return dgettext(domain, text); }

std::string Subst(const std::string& pattern, const std::string& value) {
  std::string::size_type at = pattern.find("%s");
  if (at == std::string::npos) return pattern;
  return pattern.substr(0, at) + value + pattern.substr(at + 2);
}
