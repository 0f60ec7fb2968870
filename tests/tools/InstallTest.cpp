// cmake --install into a temporary prefix: the installed zandrel finds the installed library
// and catalogues beside it, not the build tree's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "TestWindow.h"
#include "ZandrelProcess.h"
#include "support/ScratchDirectory.h"
#include "xsupport/XClicker.h"

namespace {
// Installs the build tree once into a scratch prefix and checks the result from outside: which
// files landed where, what the installed program says about its own paths, and whether it can run
// a pointer test. The install step fills two statics, the prefix and the program path, which the
// tests read and leave unchanged. The library and its helper are searched for by name, while the
// other files are expected at fixed places below the prefix. Tests that open a window start the
// program first and click from a second thread, and are skipped without a display.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Installed : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix = new ScratchDirectory;
    // The scratch directory has to be made first, because its path goes into this command line.
    ZandrelProcess::Outcome install =
        ZandrelProcess(ZANDREL_CMAKE_COMMAND, {"--install", ZANDREL_BINARY_DIR, "--prefix", prefix->Path()}).Finish();
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    // Reached only after a successful install: ASSERT_EQ returns from this function on failure,
    // and program then stays empty.
    program = prefix->Path() + "/bin/zandrel";
  }
  static void TearDownTestSuite() {
    delete prefix;
    // Cleared so that no dangling pointer is left if the suite is set up again in the same
    // process.
    prefix = nullptr;
  }

  static ZandrelProcess::Outcome Run(const std::vector<std::string>& arguments,
                                     const ZandrelProcess::Environment& environment = {}) {
    return ZandrelProcess(program, arguments, environment).Finish();
  }

  // The installed file of the given name below the prefix.
  static std::string Find(const std::string& name) {
    // Compares the last path component alone, so the name must be exact, and a directory of that
    // name would match too. The walk has no fixed order, so look up names that occur once. No
    // match gives an empty string.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(prefix->Path()))
      if (entry.path().filename() == name) return entry.path().string();
    return "";
  }

  static ScratchDirectory* prefix;
  static std::string program;
};

ScratchDirectory* Installed::prefix = nullptr;
std::string Installed::program;

TEST_F(Installed, PlacesLibraryProgramAndCatalogues) {
  EXPECT_TRUE(std::filesystem::exists(program));
  std::string library = Find("libzandrel.so");
  // rfind with position 0 is a starts-with test. There is no slash after "/lib", so a lib64
  // directory passes as well.
  EXPECT_EQ(library.rfind(prefix->Path() + "/lib", 0), 0u) << library;
  // The inner rfind finds the last slash and the outer one the slash before it, so
  // /p/lib64/zandrel/libzandrel.so is cut to /zandrel/libzandrel.so: the library must lie in a
  // directory of its own.
  EXPECT_EQ(library.substr(library.rfind('/', library.rfind('/') - 1)), "/zandrel/libzandrel.so") << library;
  EXPECT_TRUE(std::filesystem::exists(prefix->Path() + "/share/locale/de/LC_MESSAGES/zandrel.mo"));
  EXPECT_TRUE(std::filesystem::exists(prefix->Path() + "/share/locale/de/LC_MESSAGES/zandrel-cli.mo"));
  EXPECT_TRUE(std::filesystem::exists(prefix->Path() + "/share/man/man1/zandrel.1"));
  EXPECT_TRUE(std::filesystem::exists(prefix->Path() + "/share/bash-completion/completions/zandrel"));
}

TEST_F(Installed, TheManualPointsToWhatIsInstalled) {
  std::ifstream file(prefix->Path() + "/share/man/man1/zandrel.1");
  std::stringstream text;
  text << file.rdbuf();
  const std::string page = text.str();
  const std::string::size_type seeAlso = page.find(".SH SEE ALSO\n");
  ASSERT_NE(seeAlso, std::string::npos) << page;
  // ".IR PREFIX /share/doc/zandrel/README.md," names a file below the prefix.
  std::istringstream lines(page.substr(seeAlso));
  std::size_t named = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".IR PREFIX ", 0) != 0) continue;
    // The macro and PREFIX take 11 characters, so the path starts at index 11 and ends before the
    // next comma or blank. With neither, the count becomes huge and substr takes the rest of the
    // line.
    std::string path = line.substr(11, line.find_first_of(", ", 11) - 11);
    ++named;
    EXPECT_TRUE(std::filesystem::exists(prefix->Path() + path)) << path;
  }
  // Without this count the loop would also pass on a page that names no file at all.
  EXPECT_GT(named, 0u) << page.substr(seeAlso);
}

TEST_F(Installed, BashCompletionFindsTheCompletion) {
  const std::string loader = "/usr/share/bash-completion/bash_completion";
  if (!std::filesystem::exists(loader)) GTEST_SKIP() << "bash-completion is not installed";
  // As an interactive shell does when the user first presses Tab after "zandrel"; it searches
  // the data directories (/usr/local/share and /usr/share unless XDG_DATA_DIRS names others).
  std::string script = "source " + loader + " && XDG_DATA_DIRS='" + prefix->Path() +
                       "/share' && __load_completion zandrel && complete -p zandrel";
  // The steps are joined by &&, so a failed load shows in the exit status, and complete -p prints
  // the registration that the loaded script made.
  ZandrelProcess::Outcome run = ZandrelProcess("/bin/bash", {"--norc", "-c", script}).Finish();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "complete -F _zandrel zandrel\n");
}

// The installed library finds the installed window helper, not the build tree's.
TEST_F(Installed, RunsThePointerTestWithTheInstalledWindowHelper) {
  const std::string library = Find("libzandrel.so");
  // Both files must share one directory: the part of the library path up to its last slash, plus
  // the helper's name.
  EXPECT_EQ(Find("zandrel-pointer-window"), library.substr(0, library.rfind('/') + 1) + "zandrel-pointer-window");
  // Skipped only here, so the helper's place is checked even without a display.
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the X server the test command starts";
  ZandrelProcess zandrel(program, {"run", "--answer", "0"});
  // Clicking needs its own thread: this one waits in Finish for the program to exit, and the
  // program waits for the clicks. The 30 seconds for the window lie well within the 90 for the
  // whole run.
  std::future<bool> clicked = std::async(std::launch::async, [] {
    XClicker x;
    ScreenPoint left, right;
    if (!x.WaitForPictures(std::chrono::seconds(30), left, right)) return false;
    x.Click(left, 1);
    x.Click(right, 3);
    return true;
  });
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(90));
  // Checked before the status, so that a missing window is reported as such and not as a failed
  // pointer test.
  ASSERT_TRUE(clicked.get()) << "no test window appeared\n" << run.err;
  EXPECT_EQ(run.status, 0) << run.out << run.err;
}

TEST_F(Installed, UsesTheLibraryAndCataloguesBesideIt) {
  ZandrelProcess::Outcome help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(Contains(help.out, "Default library: " + Find("libzandrel.so") + "\n")) << help.out;
  EXPECT_TRUE(Contains(help.out, "Default catalogues: " + prefix->Path() + "/share/locale\n")) << help.out;

  ZandrelProcess::Outcome catalog = Run({"--debug", "catalog"});
  EXPECT_EQ(catalog.status, 0) << catalog.err;
  // With --debug the program names the library on standard error, which shows the one used by a
  // working command and not just the default that --help prints.
  EXPECT_TRUE(Contains(catalog.err, "zandrel: library: " + Find("libzandrel.so") + "\n")) << catalog.err;
  EXPECT_TRUE(Contains(catalog.out, "Test pointerTest: Mouse Pointer Test")) << catalog.out;
}

TEST_F(Installed, SpeaksGermanFromTheInstalledCatalogues) {
  // LANGUAGE picks the translation, while the C.UTF-8 locale spares the machine a German locale of
  // its own.
  ZandrelProcess::Outcome run = Run({"catalog"}, {{"LANGUAGE", "de"}, {"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "Test pointerTest: Mauszeigertest")) << run.out;
  EXPECT_TRUE(Contains(run.out, "Kategorie:")) << run.out;
}

TEST_F(Installed, RunsATest) {
  if (!HaveDisplay()) GTEST_SKIP() << "needs the X server the test command starts";
  ZandrelProcess zandrel(program, {"run", "--answer", "0"});
  std::future<bool> clicked = std::async(std::launch::async, [] { return ClickBothPictures(); });
  ZandrelProcess::Outcome run = zandrel.Finish(std::chrono::seconds(90));
  ASSERT_TRUE(clicked.get()) << run.err;
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, " pointerTest: passed\n")) << run.out;
}
}  // namespace
