// zandrel: the command-line front end of the mouse test component libzandrel.so.
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "CancelWatcher.h"
#include "CommandLine.h"
#include "Console.h"
#include "EventHandler.h"
#include "Library.h"
#include "Locations.h"
#include "ReplyText.h"
#include "Session.h"
#include "Texts.h"

namespace {
enum Status { done = 0, failed = 1, stopped = 2, usage = 3 };

using Attributes = std::vector<std::pair<std::string, std::string>>;

class Frontend {
 public:
  // restored: the component came back from the state file, with the devices it held.
  Frontend(const CommandLine& line, Session& session, CancelWatcher& watcher, bool restored)
      : line_(line), session_(session), watcher_(watcher), restored_(restored) {}

  int Dispatch() {
    const std::string& command = line_.subcommand;
    if (command == "catalog") return Simple("catalog", "catResult");
    if (command == "id") return Simple("id", "idResult");
    if (command == "version") return Simple("getDiagVersion", "diagVersion");
    if (command == "send") return Send(line_.operands.front());
    return Run();
  }

 private:
  std::string Command(const std::string& tag) const {
    return XmlElement(tag, {{"component", session_.ComponentName()}});
  }

  // The reply, or nullopt after reporting an error the library raised.
  std::optional<std::string> Execute(const std::string& command) {
    if (line_.debug) Console::Message(Text("command:") + " " + command);
    try {
      return session_.Execute(command);
    } catch (const std::exception& error) {
      ReportRaised(command, error.what());
    } catch (...) {
      ReportRaised(command, Text("unknown error"));
    }
    return std::nullopt;
  }

  static void ReportRaised(const std::string& command, const std::string& what) {
    std::string message = Subst(Text("the component raised an error: %s"), what);
    pugi::xml_document document;
    pugi::xml_parse_result parsed = document.load_string(command.c_str());
    if (!parsed)
      message += " (" + Subst(Text("the command is not well-formed XML: %s"), parsed.description()) + ", " +
                 Subst(Text("at byte %s"), std::to_string(parsed.offset)) + ")";
    Console::Message(message);
  }

  // Parses a reply; reports a reply that is not XML.
  static bool Parse(const std::string& reply, pugi::xml_document& document) {
    if (document.load_string(reply.c_str()) && document.document_element()) return true;
    Console::Message(Subst(Text("the component's reply is not XML: %s"), reply.substr(0, 200)));
    return false;
  }

  // Prints the reply as sent (--xml) or readable; false, after reporting, when it is not XML.
  bool Show(const std::string& reply, pugi::xml_document& document) const {
    if (line_.xml) Console::Out(reply + "\n");
    if (!Parse(reply, document)) return false;
    if (!line_.xml) Console::Out(ReadableReply(document.document_element()));
    return true;
  }

  int Simple(const std::string& tag, const std::string& expected) {
    std::optional<std::string> reply = Execute(Command(tag));
    if (!reply) return failed;
    pugi::xml_document document;
    if (!Show(*reply, document)) return usage;
    return expected == document.document_element().name() ? done : failed;
  }

  int Send(const std::string& command) {
    std::optional<std::string> reply = Execute(command);
    if (!reply) return failed;
    if (reply->empty()) return done;
    Console::Out(*reply + "\n");
    pugi::xml_document document;
    if (!Parse(*reply, document)) return usage;
    std::string tag = document.document_element().name();
    if (tag == "error") return failed;
    if (tag == "testResult") return StateStatus(document.document_element().attribute("currentState").value());
    return done;
  }

  static int StateStatus(const std::string& state) {
    if (state == "passed") return done;
    if (state == "canceled" || state == "blocked") return stopped;
    return failed;
  }

  // Identifies the devices and fills in the device, test and retries default not given.
  std::optional<int> Identify(std::string& device, std::string& test, std::string& retries) {
    std::optional<std::string> reply = Execute(Command("id"));
    if (!reply) return failed;
    pugi::xml_document document;
    if (!Parse(*reply, document)) return usage;
    pugi::xml_node root = document.document_element();
    if (std::string(root.name()) != "idResult") {
      Console::Out(ReadableReply(root));
      return failed;
    }
    pugi::xml_node found = device.empty() ? root.child("device") : root.find_child_by_attribute("device", "name", device.c_str());
    if (!found) {
      Console::Message(device.empty() ? Text("no device was found")
                                      : Subst(Text("there is no device \"%s\" (\"zandrel id\" lists them)"), device));
      return device.empty() ? failed : usage;
    }
    device = found.attribute("name").value();
    pugi::xml_node testNode = test.empty() ? found.child("test") : found.find_child_by_attribute("test", "name", test.c_str());
    if (!testNode && test.empty()) {
      Console::Message(Subst(Text("the device \"%s\" offers no test"), device));
      return failed;
    }
    if (testNode) {
      test = testNode.attribute("name").value();
      retries = testNode.find_child_by_attribute("parameter", "name", "retries").attribute("defaultValue").value();
    }
    return std::nullopt;
  }

  int Run() {
    std::string device = line_.operands.size() > 0 ? line_.operands[0] : "";
    std::string test = line_.operands.size() > 1 ? line_.operands[1] : "";
    std::string retries;
    // A restored component still holds its devices and tests; otherwise there are none yet.
    if (device.empty() || test.empty() || !restored_) {
      if (std::optional<int> status = Identify(device, test, retries)) return *status;
    }
    if (line_.retries) retries = *line_.retries;
    Attributes attributes = {{"device", device}, {"test", test}, {"component", session_.ComponentName()}};
    if (!retries.empty()) attributes.push_back({"retries", retries});
    if (line_.loop) attributes.push_back({"loop", *line_.loop});
    if (line_.record) attributes.push_back({"recordNum", *line_.record});
    if (line_.superLed) attributes.push_back({"superLedTest", "1"});
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
      Console::Message(Text("DISPLAY is not set: the test window cannot open, so the test will fail"));

    watcher_.BeginRun(device, test);
    std::optional<std::string> reply = Execute(XmlElement("runTest", attributes));
    watcher_.EndRun();
    if (!reply) return failed;
    pugi::xml_document document;
    if (!Show(*reply, document)) return usage;
    pugi::xml_node root = document.document_element();
    int status = std::string(root.name()) == "testResult" ? StateStatus(root.attribute("currentState").value()) : failed;
    if (watcher_.Canceled() && status != done) {
      Console::Message(Text("the run was canceled"));
      return stopped;
    }
    return status;
  }

  const CommandLine& line_;
  Session& session_;
  CancelWatcher& watcher_;
  bool restored_;
};

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The state is saved through a new file beside the old one, so its directory must be writable.
bool Writable(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return access(dir.c_str(), W_OK) == 0;
}

int Main(const CommandLine& line, const std::string& localeDir) {
  if (!line.stateFile.empty() && !Writable(line.stateFile)) {
    // Found out now rather than after a test that may take minutes.
    Console::Message(Subst(Text("cannot save the state: %s"), Subst(Text("%s cannot be written"), line.stateFile)));
    return usage;
  }
  std::string path = line.library.empty() ? DefaultLibrary() : line.library;
  if (line.debug) {
    Console::Message(Text("library:") + " " + path);
    Console::Message(Text("catalogues:") + " " + localeDir);
  }
  std::optional<Library> library;
  try {
    library.emplace(path);
  } catch (const Library::LoadError& error) {
    Console::Message(Subst(Text("cannot load the component library: %s"), error.what()));
    return usage;
  }
  EventHandler events(line.answer);
  bool restored = !line.stateFile.empty() && Exists(line.stateFile);
  std::optional<Session> session;
  try {
    session.emplace(*library, Session::Settings{localeDir, line.stateFile, line.debug, &EventHandler::Callback});
  } catch (const std::exception& error) {
    Console::Message(Subst(Text("the component could not start: %s"), error.what()));
    return usage;
  }
  int status;
  {
    CancelWatcher watcher(*session, line.debug);
    events.Attach(&watcher);
    Frontend frontend(line, *session, watcher, restored);
    try {
      status = frontend.Dispatch();
    } catch (const Console::OutputError& error) {
      Console::Message(Subst(Text("cannot write the reply: %s"), error.what()));
      status = usage;
    }
    events.Attach(nullptr);
  }
  try {
    session->Close();
  } catch (const std::exception& error) {
    Console::Message(Subst(Text("cannot save the state: %s"), error.what()));
    return usage;
  }
  return status;
}
}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // A closed output pipe shows as a write error, reported, instead of killing the program.
  std::signal(SIGPIPE, SIG_IGN);
  BindTexts(DefaultLocaleDir());
  try {
    CommandLine line(std::vector<std::string>(argv + 1, argv + argc));
    std::string localeDir = line.localeDir.empty() ? DefaultLocaleDir() : line.localeDir;
    BindTexts(localeDir);
    if (line.help) {
      Console::Out(UsageText(line.library.empty() ? DefaultLibrary() : line.library, localeDir));
      return done;
    }
    if (line.version) {
      Console::Out("zandrel " ZANDREL_VERSION "\n");
      return done;
    }
    return Main(line, localeDir);
  } catch (const CommandLine::UsageError& error) {
    Console::Message(error.what());
    Console::Err(Text("Try \"zandrel --help\"."));
    return usage;
  } catch (const Console::OutputError& error) {
    Console::Message(Subst(Text("cannot write the reply: %s"), error.what()));
    return usage;
  }
}
