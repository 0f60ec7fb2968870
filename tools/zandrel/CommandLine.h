#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// What the user asked for on the command line.
class CommandLine {
 public:
  class UsageError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // Parses the arguments after the program name; raises UsageError.
  explicit CommandLine(const std::vector<std::string>& arguments);

  bool help = false;
  bool version = false;
  std::string subcommand;             // catalog, id, devices, version, run or send
  std::vector<std::string> operands;  // what follows the subcommand
  std::string library;                // "" for the default
  std::string localeDir;              // "" for the default
  std::string stateFile;
  bool debug = false;
  bool xml = false;
  std::optional<int> answer;
  std::optional<std::string> retries;
  std::optional<std::string> loop;
  std::optional<std::string> record;
  bool superLed = false;
  // id and run identify one mouse device per pointing device, unless classic asks for the
  // component's own identification; all asks for the default by name.
  bool all = false;
  bool classic = false;
};

// The text of --help.
std::string UsageText(const std::string& defaultLibrary, const std::string& defaultLocaleDir);
