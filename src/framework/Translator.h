#pragma once
#include <string>

// Translation through GNU gettext. The library never calls setlocale or textdomain: the
// host owns its locale.

// setting: the directory of compiled catalogues (<dir>/<lang>/LC_MESSAGES/<name>.mo);
// "" means the installed locale directory.
void TranslatorInitialize(const std::string& setting, bool unused);
// Binds one text domain; catalogues are asked in the order added.
void TranslatorAddCatalog(const std::string& name);
// The first translation that differs from the text, otherwise the text itself.
std::string Translate(const std::string& text);
