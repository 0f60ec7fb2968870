/*
 * Turns the argument list into the public fields, or throws UsageError at the first thing that
 * does not fit. One pass separates options from positional arguments, so options may stand before
 * or after the command; rules that depend on the command are checked after the loop, when it is
 * known. Numbers are checked here but, except for the answer, kept as text. UsageText holds the
 * help, which has to be kept in step with the options the constructor accepts.
 */
#include "CommandLine.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Texts.h"

namespace {
// A decimal integer, the whole text, within int.
std::optional<long> ParseInteger(const std::string& text) {
  // strtol reads "" as 0 with end at the terminator, so the checks below would accept it.
  if (text.empty()) return std::nullopt;
  // strtol sets errno on overflow but does not clear it, so an old ERANGE would refuse a good
  // number.
  errno = 0;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  // end stops at the first unread character: "12x" and "7 " are refused, while the leading blanks
  // and the sign that strtol skips are accepted.
  if (*end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
  return value;
}

std::string IntegerOption(const std::string& option, const std::string& value) {
  std::optional<long> number = ParseInteger(value);
  if (!number) throw CommandLine::UsageError(Subst(Text("%s needs a whole number"), option) + ": \"" + value + "\"");
  // Writing the number anew normalises it: "+007" becomes "7".
  return std::to_string(*number);
}

// A count or a position: a whole number from 0 up.
std::string CountOption(const std::string& option, const std::string& value) {
  std::optional<long> number = ParseInteger(value);
  // "-1" parses but is refused here; "0" passes.
  if (!number || *number < 0)
    throw CommandLine::UsageError(Subst(Text("%s needs a number from 0"), option) + ": \"" + value + "\"");
  return std::to_string(*number);
}

struct Operands {
  std::size_t minimum;
  std::size_t maximum;
};

Operands OperandsOf(const std::string& subcommand) {
  if (subcommand == "catalog" || subcommand == "id" || subcommand == "devices" || subcommand == "version")
    return {0, 0};
  if (subcommand == "run") return {0, 2};
  if (subcommand == "send") return {1, 1};
  // This is also where a misspelt command is caught.
  throw CommandLine::UsageError(Subst(Text("unknown command \"%s\""), subcommand));
}
}  // namespace

CommandLine::CommandLine(const std::vector<std::string>& arguments) {
  std::vector<std::string> positional;
  // Remembers that an option of run was seen, as the command itself may come later.
  bool runOption = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      // The rest is taken as it stands, so an operand may begin with a dash.
      positional.insert(positional.end(), arguments.begin() + static_cast<long>(i) + 1, arguments.end());
      break;
    }
    // A lone "-" and an empty argument count as positional.
    if (argument.size() < 2 || argument[0] != '-') {
      positional.push_back(argument);
      continue;
    }
    std::string name = argument;
    std::optional<std::string> inlineValue;
    std::string::size_type equals = argument.find('=');
    // Only the first = splits: "--state=a=b" gives the value "a=b". Short options are not split,
    // so "-h=1" is an unknown option.
    if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      name = argument.substr(0, equals);
      inlineValue = argument.substr(equals + 1);
    }
    // Takes the next argument whatever it looks like, so "--retries -1" works; moving i on keeps
    // the loop from reading it again. An inline value may be empty, as in "--library=", so an
    // optional tells it from a missing one.
    auto value = [&]() -> std::string {
      if (inlineValue) return *inlineValue;
      if (i + 1 >= arguments.size()) throw UsageError(Subst(Text("%s needs a value"), name));
      return arguments[++i];
    };
    auto flag = [&](bool& target) {
      if (inlineValue) throw UsageError(Subst(Text("%s takes no value"), name));
      target = true;
    };
    if (name == "--help" || name == "-h") {
      flag(help);
    } else if (name == "--version") {
      flag(version);
    } else if (name == "--debug") {
      flag(debug);
    } else if (name == "--xml") {
      flag(xml);
    } else if (name == "--all") {
      flag(all);
    } else if (name == "--classic") {
      flag(classic);
    } else if (name == "--super-led") {
      flag(superLed);
      runOption = true;
    } else if (name == "--library") {
      library = value();
    } else if (name == "--locale-dir") {
      localeDir = value();
    } else if (name == "--state") {
      stateFile = value();
      // An empty name stands for no state file, so it cannot be given as one.
      if (stateFile.empty()) throw UsageError(Text("--state needs a file name"));
    } else if (name == "--answer") {
      // CountOption has limited the number to 0..INT_MAX, so stoi does not throw. The upper limit
      // depends on the prompt and is checked in EventHandler::Prompt.
      answer = std::stoi(CountOption(name, value()));
    } else if (name == "--retries") {
      // Checked against the range the test describes, which a message can then name.
      retries = IntegerOption(name, value());
      runOption = true;
    } else if (name == "--loop") {
      loop = CountOption(name, value());
      runOption = true;
    } else if (name == "--record") {
      record = CountOption(name, value());
      runOption = true;
    } else {
      throw UsageError(Subst(Text("unknown option \"%s\""), name));
    }
  }
  // Help and version need no command: the checks below are skipped and subcommand stays empty. A
  // bad option met in the loop is still reported.
  if (help || version) return;
  if (positional.empty()) throw UsageError(Text("no command given"));
  subcommand = positional.front();
  operands.assign(positional.begin() + 1, positional.end());
  // Looked up before the count is compared, so an unknown command is reported as such. For run,
  // three operands exceed the maximum of 2; for send, none falls below the minimum of 1.
  Operands allowed = OperandsOf(subcommand);
  if (operands.size() < allowed.minimum || operands.size() > allowed.maximum)
    throw UsageError(Subst(Text("wrong number of arguments for \"%s\""), subcommand));
  // "id --loop 2" ends here, wherever the option stood.
  if (runOption && subcommand != "run")
    throw UsageError(Text("--retries, --loop, --record and --super-led belong to \"run\""));
  if (all && subcommand != "id" && subcommand != "run") throw UsageError(Text("--all belongs to \"id\" and \"run\""));
  if (classic && subcommand != "id" && subcommand != "run")
    throw UsageError(Text("--classic belongs to \"id\" and \"run\""));
  if (classic && all) throw UsageError(Text("--classic and --all exclude each other"));
}

std::string UsageText(const std::string& defaultLibrary, const std::string& defaultLocaleDir) {
  // The two paths are added after the fixed text, which therefore does not change with them.
  return Text(
             "Usage: zandrel [OPTION]... COMMAND\n"
             "Drives the mouse test component libzandrel.so.\n"
             "\n"
             "Commands:\n"
             "  catalog               the kinds of device the component handles, with their tests\n"
             "  id                    the pointing devices of this machine (mice, touchpads, pointing\n"
             "                        sticks), with their tests\n"
             "  devices               every input device the kernel lists, and the name to test it as\n"
             "  version               the component's version\n"
             "  run [DEVICE [TEST]]   run a test (default: the first device found, its first test)\n"
             "  send XML              send one raw command and print the reply as returned\n"
             "\n"
             "Options:\n"
             "  --retries N           tries after a failed one (default: the test's own default)\n"
             "  --loop N              loop number reported with the run\n"
             "  --record N            record number reported with the run\n"
             "  --super-led           run as an LED-identification test\n"
             "  --classic             id, run: the component's classic identification (USB and PS/2\n"
             "                        mice by its own rules, a PS/2 mouse where they find none)\n"
             "  --all                 id, run: one device per real pointing device (the default)\n"
             "  --answer N            answer every prompt with option N instead of asking\n"
             "  --state FILE          restore the component from FILE and save it there on exit\n"
             "  --xml                 print replies as the component sent them\n"
             "  --debug               switch on the component's debug output (the pointer test then\n"
             "                        skips its start prompt)\n"
             "  --library PATH        the component library to load\n"
             "  --locale-dir DIR      the directory of compiled translation catalogues\n"
             "  --help, -h            show this help\n"
             "  --version             show zandrel's own version (\"zandrel version\" shows the\n"
             "                        component's)\n"
             "\n"
             "Events and prompts go to standard error, replies to standard output.\n"
             "The pointer test opens a window: it needs an X display (DISPLAY).\n"
             "Ctrl-C during a run cancels it; a second Ctrl-C quits.\n"
             "\n"
             "Exit status: 0 passed or done, 1 failed or the component reported an error,\n"
             "2 canceled or blocked, 3 usage, set-up, loading or input/output error,\n"
             "130 interrupted.\n") +
         "\n" + Subst(Text("Default library: %s"), defaultLibrary) + "\n" +
         Subst(Text("Default catalogues: %s"), defaultLocaleDir) + "\n";
}
