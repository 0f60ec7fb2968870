// The shipped catalogues: German output of the component and of zandrel, and catalogues that
// hold every text the sources translate.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "TestWindow.h"
#include "ZandrelProcess.h"

namespace {
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// std::nullopt takes a variable out of the child's environment, where "" would leave it set but
// empty.
const ZandrelProcess::Environment german = {{"LANGUAGE", "de"}, {"LC_ALL", "C.UTF-8"}, {"LANG", std::nullopt}};

// The status is asserted first, since the texts below mean little if the command failed. Most are
// on standard output; the [event] lines are on standard error.
TEST(German, CatalogShowsTheComponentsAndZandrelsTexts) {
  ZandrelProcess::Outcome run = RunZandrel({"catalog"}, german);
  ASSERT_EQ(run.status, 0) << run.err;
  // rfind with position 0 matches at the very start or not at all, so nothing may be printed
  // before this line.
  EXPECT_EQ(run.out.rfind("mouse: Maus - Device\n", 0), 0u) << run.out;
  EXPECT_TRUE(Contains(run.out, "  Kategorie: Eingabegeräte|Maus\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  Test pointerTest: Mauszeigertest\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "    Prüft, ob Mauskugel und Maustasten richtig funktionieren\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "Parameter retries: Wiederholungen (int, 0..5, Vorgabe 0) - Anzahl der Wiederholungen"))
      << run.out;
  EXPECT_TRUE(Contains(run.err, "[event] Katalog wird erstellt\n")) << run.err;
  EXPECT_TRUE(Contains(run.err, "[event] Gerät erkannt: Maus - Device\n")) << run.err;
  EXPECT_TRUE(Contains(run.out, "    Merkmale: interaktiv, schnell, vollständig, Feldtest, ein Thread\n")) << run.out;
}

TEST_F(RunWithDisplay, ARunPromptsAndLogsInGerman) {
  ZandrelProcess zandrel(ZANDREL_PROGRAM, {"run", "--answer", "0", "--loop", "3", "--record", "7"}, german);
  // The window has to be closed while Finish is reading the child's output, as Finish returns only
  // once the child has ended or the time is up. So the closing runs on a thread of its own.
  std::future<bool> closed = std::async(std::launch::async, [] { return CloseTheWindow(); });
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(90));
  // Asserted before the texts: if the window was never closed, the failures below would only be
  // consequences of that.
  ASSERT_TRUE(closed.get()) << run.err;
  // The closed window makes the test fail, which the command reports as 1; the cases further down
  // that expect 3 are runs that could not start their test.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_TRUE(Contains(run.err, "[prompt] Bewegen Sie den Mauszeiger auf jede Maus")) << run.err;
  EXPECT_TRUE(Contains(run.err, "  [0] OK\n")) << run.err;
  EXPECT_TRUE(Contains(run.err, "[event] Test fehlgeschlagen: Maus - Mauszeigertest\n")) << run.err;
  EXPECT_TRUE(Contains(run.out, "Lief auf CPU ")) << run.out;
  // States and error keys, which the replies carry untranslated, are read in German too.
  EXPECT_TRUE(Contains(run.err, "[progress] mouse0 pointerTest: läuft 0%")) << run.err;
  EXPECT_TRUE(Contains(run.out, "mouse0 ('PixArt USB Optical Mouse') pointerTest: fehlgeschlagen\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  Schleife: 3\n  Datensatz: 7\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "  Fehler: Maustastendruck nicht erkannt [mouseDevice:pointerTest]")) << run.out;
}

// The fake component answers with a ready-made error, so only zandrel's own reading of it is
// tested. The key is what gets translated; the error code and the text inside the element, mouse7,
// appear unchanged.
TEST(German, AnErrorReplyIsReadInGerman) {
  ZandrelProcess::Environment environment = german;
  environment["ZANDREL_FAKE_REPLY"] = "<error errorCode=\"frontEnd:frontEnd\" key=\"Device not found\">mouse7</error>";
  ZandrelProcess::Outcome run = RunZandrel({"--library", ZANDREL_FAKE_COMPONENT, "catalog"}, environment);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "Fehler: Gerät nicht gefunden [frontEnd:frontEnd]: mouse7\n");
}

// One environment and what zandrel must say in it. The warning is compared without its "zandrel: "
// prefix, which the test adds.
struct LocaleCase {
  ZandrelProcess::Environment environment;
  std::string warning;  // "" for none
  std::string versionLine;
};

class Locales : public testing::TestWithParam<LocaleCase> {};

// Running a device that does not exist ends with 3 in every case, so no window is needed. The
// message about that device also shows which language was chosen.
TEST_P(Locales, ALocaleThatIsNotInstalledIsNamedInOneLine) {
  ZandrelProcess::Outcome run = RunZandrel({"run", "mouse7"}, GetParam().environment);
  EXPECT_EQ(run.status, 3) << run.err;
  std::string::size_type at = run.err.find("zandrel: " + GetParam().warning);
  // Without an expected warning, both the English and the German wording are ruled out, so that a
  // warning in the wrong language is caught too.
  if (GetParam().warning.empty()) {
    EXPECT_EQ(run.err.find("not installed"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("nicht installiert"), std::string::npos) << run.err;
  } else {
    ASSERT_NE(at, std::string::npos) << run.err;
    // The search resumes one character after the first hit; a second hit would mean that the
    // warning was repeated.
    EXPECT_EQ(run.err.find("zandrel: " + GetParam().warning, at + 1), std::string::npos) << "said once\n" << run.err;
  }
  EXPECT_TRUE(Contains(run.err, GetParam().versionLine)) << run.err;
}

// The cases are a missing locale with no LANGUAGE, a missing locale with LANGUAGE, and an
// installed one. LC_ALL outranks LC_MESSAGES and LANG, so the first case has to remove both LC_ALL
// and LC_MESSAGES for LANG to count.
INSTANTIATE_TEST_SUITE_P(
    Environment, Locales,
    testing::Values(
        LocaleCase{{{"LANG", "xx_XX.UTF-8"}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANGUAGE", std::nullopt}},
                   "the locale LANG=xx_XX.UTF-8 is not installed: texts are shown in English unless LANGUAGE names a "
                   "language\n",
                   "zandrel: there is no device \"mouse7\""},
        // LANGUAGE still chooses German, and the warning is German too.
        LocaleCase{{{"LC_ALL", "xx_XX.UTF-8"}, {"LANGUAGE", "de"}},
                   "die Locale LC_ALL=xx_XX.UTF-8 ist nicht installiert",
                   "zandrel: es gibt kein Gerät „mouse7“"},
        LocaleCase{{{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "de"}}, "", "zandrel: es gibt kein Gerät „mouse7“"}));

TEST(German, ADisplayProblemIsNamedInGerman) {
  ZandrelProcess::Environment environment = german;
  // Removed rather than emptied, because the expected message is the one for a variable that is
  // not set.
  environment["DISPLAY"] = std::nullopt;
  ZandrelProcess::Outcome run = RunZandrel({"run", "--answer", "0"}, environment);
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_TRUE(Contains(run.err, "zandrel: DISPLAY ist nicht gesetzt")) << run.err;
}

// gettext by itself ignores LANGUAGE while the locale is C, which is what a process gets when no
// locale variable is set. German output here therefore depends on zandrel doing more than passing
// the environment on. The next test is the counterpart: a C locale that was asked for by name is
// respected.
TEST(German, LanguageAloneIsEnoughWhereNoLocaleIsNamed) {
  ZandrelProcess::Outcome run = RunZandrel(
      {"catalog"}, {{"LANGUAGE", "de"}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", std::nullopt}});
  EXPECT_TRUE(Contains(run.out, "Mauszeigertest")) << run.out;
}

TEST(German, TheCLocaleStaysEnglish) {
  ZandrelProcess::Outcome run = RunZandrel({"catalog"}, {{"LANGUAGE", "de"}, {"LC_ALL", "C"}});
  EXPECT_TRUE(Contains(run.out, "Mouse Pointer Test")) << run.out;
}

// The text of a quoted catalogue line, unescaped.
std::string Unquote(const std::string& line) {
  // The line must end with its closing quote, since the last character is dropped unseen. Whatever
  // stands before the first quote, such as msgid, is skipped.
  std::string result;
  for (std::size_t i = line.find('"') + 1; i + 1 < line.size(); ++i) {
    char c = line[i];
    if (c == '\\' && i + 2 < line.size()) {
      c = line[++i];
      if (c == 'n') c = '\n';
      if (c == 't') c = '\t';
    }
    result += c;
  }
  return result;
}

// msgid -> msgstr of a catalogue, fuzzy entries left out. Entries are separated by blank lines.
std::map<std::string, std::string> Catalogue(const std::string& path) {
  std::ifstream file(path);
  // An ASSERT cannot be used in a function that returns a value. The test goes on with an empty
  // map and fails again on the texts.
  EXPECT_TRUE(file) << path;
  std::map<std::string, std::string> entries;
  // current points to the string that a following line starting with a quote continues; it is null
  // outside an entry, where such lines are ignored.
  std::string line, msgid, msgstr, *current = nullptr;
  bool fuzzy = false, seen = false;
  auto flush = [&] {
    // seen tells a real entry from a run of blank lines. It is needed because the header entry has
    // an empty msgid and is stored under "" like any other.
    if (seen && !fuzzy) entries[msgid] = msgstr;
    msgid.clear();
    msgstr.clear();
    fuzzy = seen = false;
    current = nullptr;
  };
  while (std::getline(file, line)) {
    if (line.empty()) {
      flush();
    } else if (line.rfind("#,", 0) == 0) {
      // The flags line comes before its msgid, so fuzzy is reset when an entry ends and not when a
      // msgid begins.
      fuzzy = fuzzy || Contains(line, "fuzzy");
    } else if (line.rfind("msgid ", 0) == 0) {
      current = &msgid;
      msgid = Unquote(line);
      seen = true;
    } else if (line.rfind("msgstr ", 0) == 0) {
      current = &msgstr;
      msgstr = Unquote(line);
    } else if (line.rfind("\"", 0) == 0 && current) {
      *current += Unquote(line);
    }
  }
  // The last entry need not be followed by a blank line and would otherwise be lost.
  flush();
  return entries;
}

// Every string literal passed to the function name in the sources under dir.
std::set<std::string> TranslatedLiterals(const std::string& dir, const std::string& function) {
  std::set<std::string> texts;
  // Matches the function's name, a parenthesis, one or more adjacent literals and the closing
  // parenthesis. A call with a variable or a further argument does not match, which is why Domain
  // lists such texts separately.
  std::regex call(function + "\\(\\s*((?:\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+)\\)");
  std::regex literal("\"((?:[^\"\\\\]|\\\\.)*)\"");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
    std::ifstream file(entry.path());
    std::stringstream content;
    content << file.rdbuf();
    // The iterators below keep pointing into the searched text, so it needs a named string that
    // outlives them; pieces serves the same purpose for the inner loop.
    std::string source = content.str();
    for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) {
      std::string joined, pieces = (*it)[1];
      // Adjacent literals are joined as the compiler joins them: "ab" "cd" becomes abcd, the form
      // in which the catalogue is looked up. The default-constructed end serves both loops.
      for (std::sregex_iterator piece(pieces.begin(), pieces.end(), literal); piece != end; ++piece) {
        std::string raw = (*piece)[1];
        // The pattern captured the text without its quotes, which Unquote expects.
        joined += Unquote("\"" + raw + "\"");
      }
      texts.insert(joined);
    }
  }
  return texts;
}

// One set of sources with its translating function, its German catalogue and its template. The
// paths are relative to ZANDREL_SOURCE_DIR.
struct Domain {
  std::string sources;
  std::string function;
  std::string po;
  std::string pot;
  std::set<std::string> alsoTranslated;  // texts translated through a variable
};

class Catalogues : public testing::TestWithParam<Domain> {};

TEST_P(Catalogues, TranslateEveryTextOfTheSources) {
  const Domain& domain = GetParam();
  std::map<std::string, std::string> po = Catalogue(std::string(ZANDREL_SOURCE_DIR) + "/" + domain.po);
  std::map<std::string, std::string> pot = Catalogue(std::string(ZANDREL_SOURCE_DIR) + "/" + domain.pot);
  std::set<std::string> texts = TranslatedLiterals(std::string(ZANDREL_SOURCE_DIR) + "/" + domain.sources, domain.function);
  // No literal found means the directory or the function's name no longer fits. Without this
  // check, such a domain could pass with nothing compared.
  ASSERT_FALSE(texts.empty());
  texts.insert(domain.alsoTranslated.begin(), domain.alsoTranslated.end());
  for (const std::string& text : texts) {
    EXPECT_EQ(pot.count(text), 1u) << "missing from " << domain.pot << ": " << text;
    // Indexing adds an empty entry for an absent text, so an absent and an empty translation fail
    // alike.
    EXPECT_FALSE(po[text].empty()) << "not translated in " << domain.po << ": " << text;
  }
  // The other direction: a text dropped from the template must not linger in the translation. The
  // empty msgid is the header.
  for (const auto& entry : po)
    EXPECT_TRUE(entry.first.empty() || pot.count(entry.first)) << domain.po << " has a text the template lacks: " << entry.first;
}

// A text that reaches the translator through a variable has to be added to its domain's list by
// hand, or nothing here notices that its translation is missing.
INSTANTIATE_TEST_SUITE_P(
    Shipped, Catalogues,
    testing::Values(
        // The states reach the translator as values, in the "Test <state>" log title; the LED
        // rows, the property captions and the inventory's names are tables the sources
        // translate row by row.
        Domain{"src", "Translate", "po/de.po", "po/zandrel.pot",
               {"running", "waitingForPrompt", "passed", "failed", "canceled", "blocked", "Keyboard", "Hard Drive",
                "CDROM Drive", "Floppy Drive", "Tape Drive", "Zip Drive", "DVD Drive", "Green Power LED",
                "Red Power LED", "CDRW Drive", "DVDRW Drive", "Combo Drive", "Emulate 3 Buttons", "Protocol", "Type",
                "device driver", "Baud Rate", "Sample Rate", "Resolution", "Emulation Timeout",
                // the inventory's kind and bus names and the descriptions made of them
                "remote control", "accelerometer", "pointing stick", "tablet", "touchpad", "touchscreen",
                "absolute pointer", "mouse", "joystick", "keyboard", "other", "USB", "Bluetooth", "virtual", "PS/2",
                "I2C", "host", "SPI", "PCI", "ISA Plug and Play", "HIL", "ISA", "XT keyboard", "serial", "game port",
                "parallel port", "Amiga", "ADB", "GSC", "Atari", "RMI", "CEC", "Intel ISH", "AMD SFH", "%s Mouse",
                "%s Touchpad", "%s Pointing Stick",
                // the button test's table of buttons
                "left", "right", "middle", "side", "extra", "middle button never pressed", "middle button not released",
                "side button never pressed", "side button not released", "extra button never pressed",
                "extra button not released"}},
        Domain{"tools/zandrel", "Text", "po/cli/de.po", "po/cli/zandrel-cli.pot", {}}));
}  // namespace
