#pragma once
#include <optional>
#include <string>

#include "XmlNode.h"

class CancelWatcher;
class CommandLine;
class Session;
class WindowLine;

// zandrel's exit statuses.
enum Status { done = 0, failed = 1, stopped = 2, usage = 3 };

// Carries out one subcommand: sends the commands, shows the replies, and gives the exit status.
class Frontend {
 public:
  // restored: the component came back from the state file, with the devices it held.
  // window: the terminal line of an open test window, gone once the run has ended.
  Frontend(const CommandLine& line, Session& session, CancelWatcher& watcher, WindowLine& window, bool restored)
      : line_(line), session_(session), watcher_(watcher), window_(window), restored_(restored) {}

  // Raises Console::OutputError when the reply cannot be written.
  int Dispatch();

 private:
  std::string Command(const std::string& tag) const;
  // The identification command: by devices unless --classic.
  std::string IdCommand() const;
  // The reply, or nullopt after reporting an error the library raised.
  std::optional<std::string> Execute(const std::string& command);
  static void ReportRaised(const std::string& command, const std::string& what);
  // Parses a reply; the empty element, after reporting, for a reply that is not XML.
  static XmlNode Parse(const std::string& reply);
  // Prints the reply as sent (--xml) or readable; the empty element, after reporting, when it
  // is not XML. A device's kernel name, when known, is named after the device's in a readable
  // result.
  XmlNode Show(const std::string& reply, const std::string& kernelName = "") const;
  // Sends the command and shows the reply; done when its tag is the one expected.
  int Simple(const std::string& command, const std::string& expected);
  // After a classic identification: says so when the component's scan counted no mouse, and
  // when it counted fewer than the kernel lists pointing devices.
  void ReportClassicShortfall();
  // The real pointing devices of the kernel's list, as the component's inventory tells;
  // nullopt when it does not.
  std::optional<int> PointingDeviceCount();
  // The component's version, named as the component's.
  int Version();
  int Send(const std::string& command);
  // The exit status a test result gives.
  static int ResultStatus(const XmlNode& result);
  static int StateStatus(const std::string& state);
  // Identifies the devices and fills in the device, test and retries default not given;
  // an exit status when that failed.
  std::optional<int> Identify(std::string& device, std::string& test, std::string& retries, std::string& kernelName);
  int Run();

  const CommandLine& line_;
  Session& session_;
  CancelWatcher& watcher_;
  WindowLine& window_;
  bool restored_;
};
