#include "framework/Translator.h"

#include <libintl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {
// A concurrent prompt translates on its own thread while commands may add catalogues.
std::mutex translatorMutex;
std::string catalogueDirectory = ZANDREL_LOCALEDIR;
std::vector<std::string> catalogues;

void Bind(const std::string& name) {
  bindtextdomain(name.c_str(), catalogueDirectory.c_str());
  bind_textdomain_codeset(name.c_str(), "UTF-8");
}
}  // namespace

void TranslatorInitialize(const std::string& setting, bool) {
  std::lock_guard<std::mutex> lock(translatorMutex);
  catalogueDirectory = setting.empty() ? ZANDREL_LOCALEDIR : setting;
  for (const std::string& name : catalogues) Bind(name);
}

void TranslatorAddCatalog(const std::string& name) {
  std::lock_guard<std::mutex> lock(translatorMutex);
  if (name.empty() || std::find(catalogues.begin(), catalogues.end(), name) != catalogues.end()) return;
  Bind(name);
  catalogues.push_back(name);
}

std::string Translate(const std::string& text) {
  // gettext maps the empty text to the catalogue header.
  if (text.empty()) return text;
  std::lock_guard<std::mutex> lock(translatorMutex);
  for (const std::string& name : catalogues) {
    const char* translated = dgettext(name.c_str(), text.c_str());
    if (std::strcmp(translated, text.c_str()) != 0) return translated;
  }
  return text;
}
