#include "Texts.h"

#include <libintl.h>

#include "framework/Substitute.h"

namespace {
const char* const domain = "zandrel-cli";
}

void BindTexts(const std::string& localeDir) {
  bindtextdomain(domain, localeDir.c_str());
  // The library hands over its texts in UTF-8; zandrel's own must not differ on the same line.
  bind_textdomain_codeset(domain, "UTF-8");
}

std::string Text(const char* text) { return dgettext(domain, text); }

std::string Subst(const std::string& pattern, const std::string& value) { return Subst(pattern, {value}); }

std::string Subst(const std::string& pattern, std::initializer_list<std::string> values) {
  return Substitute(pattern, values);
}

std::string KnownText(const std::string& word, std::initializer_list<std::pair<const char*, std::string>> known) {
  for (const auto& [sent, text] : known)
    if (word == sent) return text;
  return word;
}
