// The manual page and the bash completion: the manual names the options and commands that
// --help names, renders without warnings, and the completion offers what the built zandrel
// takes (the device and test names from the component itself).
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "ZandrelProcess.h"

namespace {
// Compares three descriptions of one command line: the --help text, the manual page source and the
// bash completion. Small parsers turn the help and the roff source into sets of names, so order
// and repetition do not count, but a name found on one side alone fails. The completion is sourced
// in a real bash and called with hand-made completion variables, without a terminal. Help is the
// reference for the page and for the first word's candidates; a table of cases then fixes the
// exact candidates, in order, for longer command lines.
const std::string manual = std::string(ZANDREL_SOURCE_DIR) + "/tools/zandrel/zandrel.1";
const std::string completion = std::string(ZANDREL_SOURCE_DIR) + "/tools/zandrel/zandrel.bash";

// A file that cannot be opened gives an empty string and no error, so callers have to check for
// that themselves.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The first word of each line of the --help block that follows the heading.
std::set<std::string> HelpEntries(const std::string& help, const std::string& heading) {
  std::set<std::string> entries;
  // Reading starts just after the heading and its newline, so the heading must occur in the text,
  // on a line that ends with it. The block then runs to the first empty line.
  std::istringstream lines(help.substr(help.find(heading + "\n") + heading.size() + 1));
  std::string line;
  while (std::getline(lines, line) && !line.empty()) {
    // Three leading blanks mark a continuation, so an entry may be indented by two at most.
    if (line.rfind("   ", 0) == 0) continue;  // the description goes on
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word.back() == ',') word.pop_back();  // "--loop N, --record N"
    entries.insert(word);
  }
  return entries;
}

// The roff lines that follow ".TP" within the manual's section, with "\-" read as "-".
std::vector<std::string> TaggedLines(const std::string& page, const std::string& section) {
  std::vector<std::string> tags;
  std::istringstream lines(page.substr(page.find(".SH " + section + "\n")));
  std::string line;
  // Drops the section's own heading, which would otherwise end the loop below at once, as it
  // starts with ".SH " too.
  std::getline(lines, line);
  bool tagged = false;
  while (std::getline(lines, line) && line.rfind(".SH ", 0) != 0) {
    // The flag still describes the previous line here, so it must be tested before it is set anew.
    // For ".TP", ".B \-\-loop" and a line of text, the first sets it, the second is stored as ".B
    // --loop" and clears it, and the third is passed over.
    if (tagged) tags.push_back(std::regex_replace(line, std::regex(R"(\\-)"), "-"));
    tagged = line == ".TP";
  }
  return tags;
}

std::set<std::string> ManualOptions(const std::string& page) {
  std::set<std::string> options;
  // The match ends at the first character that is neither a lowercase letter nor a hyphen, so
  // "--retries=N" yields "--retries". A tag that names several options yields each of them.
  std::regex option("--[a-z][a-z-]*");
  for (const std::string& tag : TaggedLines(page, "OPTIONS"))
    for (std::sregex_iterator it(tag.begin(), tag.end(), option), end; it != end; ++it) options.insert(it->str());
  return options;
}

std::set<std::string> ManualCommands(const std::string& page) {
  std::set<std::string> commands;
  // Accepts the macros .B, .BI and .BR and captures the first lowercase word after them: ".BR run
  // [" gives "run". A tag that starts with an option does not match, because a hyphen is no
  // letter.
  std::regex command(R"(^\.B[IR]? ([a-z]+))");
  std::smatch match;
  for (const std::string& tag : TaggedLines(page, "COMMANDS"))
    if (std::regex_search(tag, match, command)) commands.insert(match[1]);
  return commands;
}

// Drops help entries without two leading hyphens, since ManualOptions collects long options alone
// and the two sets are compared for equality.
std::set<std::string> LongOptions(const std::set<std::string>& entries) {
  std::set<std::string> options;
  for (const std::string& entry : entries)
    if (entry.rfind("--", 0) == 0) options.insert(entry);
  return options;
}

TEST(Manual, NamesTheOptionsAndCommandsOfHelp) {
  ZandrelProcess::Outcome help = RunZandrel({"--help"});
  ASSERT_EQ(help.status, 0);
  std::string page = ReadFile(manual);
  // Tells an unreadable page apart from one that lacks the names.
  ASSERT_FALSE(page.empty()) << manual;
  EXPECT_EQ(LongOptions(HelpEntries(help.out, "Options:")), ManualOptions(page));
  EXPECT_EQ(HelpEntries(help.out, "Commands:"), ManualCommands(page));
}

TEST(Manual, RendersWithoutWarnings) {
  ZandrelProcess::Outcome render = ZandrelProcess("/usr/bin/groff", {"-man", "-ww", "-z", manual}).Finish();
  if (render.status == -1 || render.err.find("No such file") != std::string::npos) GTEST_SKIP() << "no groff";
  EXPECT_EQ(render.status, 0) << render.err;
  // A warning need not change groff's exit status, so standard error has to be empty as well. With
  // -z groff prints no page, and -ww turns all warnings on.
  EXPECT_EQ(render.err, "");
}

// The options and commands the completion offers, after the program alone or "--".
std::set<std::string> Offered(const std::string& word) {
  // Bash normally fills these variables when Tab is pressed. Word 0 is the program, so index 1 is
  // the word being completed; the quotes keep an empty word as an array element.
  const std::string script = "source '" + completion + "' && COMP_WORDS=(zandrel '" + word +
                             "') && COMP_CWORD=1 && _zandrel && printf '%s\\n' \"${COMPREPLY[@]}\"";
  std::istringstream lines(ZandrelProcess("/bin/bash", {"--norc", "-c", script}).Finish().out);
  std::set<std::string> offered;
  for (std::string line; std::getline(lines, line);) offered.insert(line);
  return offered;
}

TEST(Completion, OffersTheOptionsAndCommandsOfHelp) {
  ZandrelProcess::Outcome help = RunZandrel({"--help"});
  ASSERT_EQ(help.status, 0);
  EXPECT_EQ(Offered("--"), LongOptions(HelpEntries(help.out, "Options:")));
  EXPECT_EQ(Offered(""), HelpEntries(help.out, "Commands:"));
}

struct CompletionCase {
  std::vector<std::string> words;  // after the program; the last one is being completed
  std::string offered;             // the candidates, one per line
  std::string list = "";           // the kernel's device list, a fixture; "" for the tests' machine
};

class Completion : public testing::TestWithParam<CompletionCase> {};

TEST_P(Completion, OffersWhatZandrelTakes) {
  std::string words = std::string("'") + ZANDREL_PROGRAM + "'";
  // Single quotes keep an empty last word in the array and paths in one piece; a word must not
  // hold a single quote itself.
  for (const std::string& word : GetParam().words) words += " '" + word + "'";
  // The number of words is also the index of the last one, as the program takes index 0: for "run"
  // and "" it is 2. The function's own status is ignored, and the count is tested first because
  // printf without arguments would still print an empty line where a case expects nothing.
  std::string script = "source '" + completion + "' && COMP_WORDS=(" + words + ") && COMP_CWORD=" +
                       std::to_string(GetParam().words.size()) +
                       " && { _zandrel; true; } && { [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\\n' \"${COMPREPLY[@]}\"; }";
  std::string program = "/bin/bash";
  std::vector<std::string> arguments = {"--norc", "-c", script};
  if (!GetParam().list.empty()) {
    // sh takes the fixture's path as $0 and the rest, /bin/bash with its arguments, as "$@". The
    // bind mount is made in a private namespace, so other processes keep their own list. This must
    // come before program is changed, since the inserted words still need the path of bash.
    arguments.insert(arguments.begin(), {"--mount", "--propagation", "private", "sh", "-c",
                                         "mount --bind \"$0\" /proc/bus/input/devices && exec \"$@\"",
                                         std::string(ZANDREL_FIXTURES) + "/" + GetParam().list, program});
    program = "/usr/bin/unshare";
  }
  ZandrelProcess::Outcome run = ZandrelProcess(program, arguments).Finish();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, GetParam().offered);
}

// Several cases check how words are counted: in "run --retries 1 mouse0" the 1 belongs to the
// option, so mouse0 is the device and tests are offered next. Right after "--retries" a value is
// due, so nothing is offered.
INSTANTIATE_TEST_SUITE_P(
    Words, Completion,
    testing::Values(CompletionCase{{""}, "catalog\nid\ndevices\nversion\nrun\nsend\n"},
                    CompletionCase{{"--a"}, "--all\n--answer\n"},
                    CompletionCase{{"--cl"}, "--classic\n"},
                    // The devices "run" takes: every pointing device, or the classic rules' mice.
                    CompletionCase{{"run", ""}, "mouse0\nmouse1\n", "i2c-touchpad-trackpoint.txt"},
                    CompletionCase{{"--classic", "run", ""}, "mouse0\n", "i2c-touchpad-trackpoint.txt"},
                    CompletionCase{{"run", ""}, "", "keyboard-only.txt"},
                    CompletionCase{{"--xml", "r"}, "run\n"},
                    CompletionCase{{"--re"}, "--retries\n--record\n"},
                    CompletionCase{{"run", ""}, "mouse0\n"},
                    CompletionCase{{"run", "--retries", "1", "mouse0", ""}, "pointerTest\nbuttonTest\n"},
                    CompletionCase{{"--classic", "run", "mouse0", ""}, "pointerTest\n"},
                    CompletionCase{{"run", "mouse9", ""}, ""},
                    CompletionCase{{"run", "--retries", ""}, ""},
                    CompletionCase{{"run", "mouse0", "pointerTest", ""}, ""},
                    CompletionCase{{"send", ""}, ""},
                    CompletionCase{{"--library", ZANDREL_FAKE_COMPONENT, "run", ""}, "fake0\n"}));
}  // namespace
