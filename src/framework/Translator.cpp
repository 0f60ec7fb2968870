#include "framework/Translator.h"

#include <libintl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {
struct Catalogues {
  // A concurrent prompt translates on its own thread while commands may add catalogues.
  std::mutex mutex;
  std::string directory = ZANDREL_LOCALEDIR;
  std::vector<std::string> names;

  void Bind(const std::string& name) const {
    bindtextdomain(name.c_str(), directory.c_str());
    bind_textdomain_codeset(name.c_str(), "UTF-8");
  }
};

// Built on first use: static initialisers of other units may already translate.
Catalogues& TheCatalogues() {
  static Catalogues catalogues;
  return catalogues;
}
}  // namespace

void TranslatorInitialize(const std::string& setting, bool) {
  Catalogues& catalogues = TheCatalogues();
  std::lock_guard<std::mutex> lock(catalogues.mutex);
  catalogues.directory = setting.empty() ? ZANDREL_LOCALEDIR : setting;
  for (const std::string& name : catalogues.names) catalogues.Bind(name);
}

void TranslatorAddCatalog(const std::string& name) {
  Catalogues& catalogues = TheCatalogues();
  std::lock_guard<std::mutex> lock(catalogues.mutex);
  if (name.empty() || std::find(catalogues.names.begin(), catalogues.names.end(), name) != catalogues.names.end())
    return;
  catalogues.Bind(name);
  catalogues.names.push_back(name);
}

std::string Translate(const std::string& text) {
  // gettext maps the empty text to the catalogue header.
  if (text.empty()) return text;
  Catalogues& catalogues = TheCatalogues();
  std::lock_guard<std::mutex> lock(catalogues.mutex);
  for (const std::string& name : catalogues.names) {
    const char* translated = dgettext(name.c_str(), text.c_str());
    if (std::strcmp(translated, text.c_str()) != 0) return translated;
  }
  return text;
}
