#include "framework/Translator.h"

#include <dlfcn.h>
#include <libintl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {
bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// What "" names: the catalogue directory of the tree this library was installed in, found from
// the library's own place, wherever that tree was put; in the build tree the catalogues
// compiled beside the library; else the directory the build was configured for.
std::string InstalledCatalogues() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&InstalledCatalogues), &info) != 0 && info.dli_fname != nullptr) {
    std::string library = info.dli_fname;
    const std::size_t slash = library.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : library.substr(0, slash);
    for (const std::string& candidate : {directory + "/" + ZANDREL_LOCALE_FROM_LIBRARY, directory + "/locale"}) {
      char resolved[PATH_MAX];
      if (IsDirectory(candidate) && realpath(candidate.c_str(), resolved) != nullptr) return resolved;
    }
  }
  return ZANDREL_LOCALEDIR;
}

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
  catalogues.directory = setting.empty() ? InstalledCatalogues() : setting;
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
