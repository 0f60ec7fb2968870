/*
 * Tests catalogue lookup through real gettext files. The suite set-up writes two small catalogues
 * into a temporary directory, switches locale and language, and registers both once for all tests;
 * the tear-down undoes this. The tests therefore share process-wide state, and one that rebinds
 * the directory must bind it back before it ends. Lookups try the catalogues in the order they
 * were added.
 */
#include "framework/Translator.h"

#include <gtest/gtest.h>

#include <libintl.h>
#include <stdlib.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Two German catalogues compiled at test time; the process runs in C.UTF-8 with LANGUAGE=de,
// the one set-up under which glibc's gettext honours LANGUAGE without an installed locale.
class Translation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/zandrel-translator-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    directory = pattern;
    Compile("zfwfirst", {{"Hello", "Hallo"}, {"Passed", "Bestanden"}});
    Compile("zfwsecond", {{"Hello", "Servus"}, {"Bye", "Tsch\xC3\xBC\xC3\x9F"}});
    // Copied into a string because a later setlocale call may overwrite the storage behind the
    // returned pointer.
    previousLocale = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(nullptr, std::setlocale(LC_ALL, "C.UTF-8"));
    setenv("LANGUAGE", "de", 1);
    TranslatorInitialize(directory, false);
    TranslatorAddCatalog("zfwfirst");
    TranslatorAddCatalog("zfwsecond");
  }

  static void TearDownTestSuite() {
    // Unbinds the catalogues from the temporary directory before it is deleted below.
    TranslatorInitialize("", false);
    unsetenv("LANGUAGE");
    std::setlocale(LC_ALL, previousLocale.c_str());
    std::filesystem::remove_all(directory);
  }

  // Writes the entries as a .po source and has msgfmt compile it to de/LC_MESSAGES/domain.mo under
  // the directory, the path where gettext looks. Texts go in unescaped, so they must not contain
  // quotes or backslashes.
  static void Compile(const std::string& domain, const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::filesystem::path messages = std::filesystem::path(directory) / "de" / "LC_MESSAGES";
    std::filesystem::create_directories(messages);
    const std::string po = directory + "/" + domain + ".po";
    {
      // The inner block closes the stream, so the file is flushed before msgfmt reads it.
      std::ofstream out(po);
      // The entry with an empty msgid is the catalogue header, which declares the charset.
      out << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
      for (const auto& entry : entries) out << "msgid \"" << entry.first << "\"\nmsgstr \"" << entry.second << "\"\n\n";
    }
    const std::string command = "msgfmt -o '" + (messages / (domain + ".mo")).string() + "' '" + po + "'";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
  }

  static std::string directory;
  static std::string previousLocale;
};
std::string Translation::directory;
std::string Translation::previousLocale;

TEST_F(Translation, FirstCatalogueThatTranslatesWins) {
  // Both catalogues know Hello; Servus here would mean the second was asked first. Bye exists only
  // in the second, so its lookup has to go on past the first.
  EXPECT_EQ("Hallo", Translate("Hello"));
  EXPECT_EQ("Bestanden", Translate("Passed"));
  EXPECT_EQ("Tsch\xC3\xBC\xC3\x9F", Translate("Bye"));
}

TEST_F(Translation, UnknownTextComesBackUnchanged) {
  EXPECT_EQ("Mouse Pointer Test", Translate("Mouse Pointer Test"));
  EXPECT_EQ("hello", Translate("hello"));
}

// gettext itself answers an empty msgid with the header entry, so empty text needs separate
// handling.
TEST_F(Translation, EmptyTextIsNotTheCatalogueHeader) { EXPECT_EQ("", Translate("")); }

TEST_F(Translation, CataloguesAreBoundToTheDirectoryInUtf8) {
  // A null argument only queries the current binding.
  EXPECT_STREQ(directory.c_str(), bindtextdomain("zfwfirst", nullptr));
  EXPECT_STREQ("UTF-8", bind_textdomain_codeset("zfwsecond", nullptr));
}

TEST_F(Translation, ReinitialisingRebindsTheCataloguesAdded) {
  // An empty directory selects the built-in ZANDREL_LOCALEDIR, and catalogues added earlier move
  // with it.
  TranslatorInitialize("", false);
  EXPECT_STREQ(ZANDREL_LOCALEDIR, bindtextdomain("zfwsecond", nullptr));
  EXPECT_EQ("Bye", Translate("Bye"));
  // Needed by the tests that follow as much as by the checks below.
  TranslatorInitialize(directory, false);
  EXPECT_STREQ(directory.c_str(), bindtextdomain("zfwsecond", nullptr));
  EXPECT_EQ("Hallo", Translate("Hello"));
}

TEST_F(Translation, LeavesTheHostLocaleAndDomainAlone) {
  const std::string locale = std::setlocale(LC_ALL, nullptr);
  const std::string domain = textdomain(nullptr);
  TranslatorAddCatalog("zfwfirst");
  Translate("Hello");
  EXPECT_EQ(locale, std::setlocale(LC_ALL, nullptr));
  EXPECT_EQ(domain, textdomain(nullptr));
}

TEST_F(Translation, TranslatesFromSeveralThreadsWhileCataloguesAreAdded) {
  // Workers only count mismatches, and the main thread asserts after the joins.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        if (Translate("Hello") != "Hallo" || Translate("Bye") != "Tsch\xC3\xBC\xC3\x9F") ++wrong;
      }
    });
  }
  // These names have no compiled file, so the expected translations stay the same while the list
  // of catalogues grows under the readers.
  for (int i = 0; i < 50; ++i) TranslatorAddCatalog("zfwextra" + std::to_string(i));
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(0, wrong.load());
}

}  // namespace
