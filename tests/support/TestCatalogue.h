#pragma once
// Compiles a small gettext catalogue for the test program and makes it the first one asked.
// The host owns the locale, so the test program sets it, as a front end would.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "framework/Translator.h"
#include "support/ScratchDirectory.h"

inline bool InstallTestCatalogue(const std::string& domain,
                                 const std::vector<std::pair<std::string, std::string>>& entries) {
  static ScratchDirectory directory;  // lives as long as the test program
  const std::string messages = directory.File("xx/LC_MESSAGES");
  std::filesystem::create_directories(messages);
  const std::string po = directory.File(domain + ".po");
  {
    std::ofstream out(po);
    out << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
    for (const auto& [id, text] : entries) out << "msgid \"" << id << "\"\nmsgstr \"" << text << "\"\n\n";
  }
  const std::string command = "msgfmt -o '" + messages + "/" + domain + ".mo' '" + po + "'";
  if (std::system(command.c_str()) != 0) return false;
  std::setlocale(LC_ALL, "C.UTF-8");
  ::setenv("LANGUAGE", "xx", 1);
  TranslatorInitialize(directory.Path(), false);
  TranslatorAddCatalog(domain);
  return true;
}
