// zandrel: the command-line front end of the mouse test component libzandrel.so.
#include <clocale>
#include <csignal>
#include <locale.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "CancelWatcher.h"
#include "CommandLine.h"
#include "Console.h"
#include "EventHandler.h"
#include "Frontend.h"
#include "Library.h"
#include "Locations.h"
#include "Session.h"
#include "Texts.h"
#include "WindowLine.h"

namespace {
bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The state is saved through a new file beside the old one, so its directory must be writable;
// why it is not, "" when it is.
std::string NotWritable(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (access(dir.c_str(), W_OK) == 0) return "";
  return dir + ": " + std::strerror(errno);
}

int Main(const CommandLine& line, const std::string& localeDir) {
  if (std::string why = line.stateFile.empty() ? "" : NotWritable(line.stateFile); !why.empty()) {
    // Found out now rather than after a test that may take minutes.
    Console::Message(Subst(Text("cannot save the state: %s"),
                           Subst(Text("%s cannot be written (%s)"), {line.stateFile, why})));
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
  WindowLine window(library->Variable("mouseTestTimeoutSeconds"));
  EventHandler events(line.answer, window);
  bool restored = !line.stateFile.empty() && Exists(line.stateFile);
  std::optional<Session> session;
  try {
    session.emplace(*library, Session::Settings{localeDir, line.stateFile, line.debug, &EventHandler::Callback});
  } catch (const std::exception& error) {
    Console::Message(Subst(Text("the component could not start: %s"), error.what()));
    return usage;
  }
  if (!session->Unrestored().empty()) {
    Console::Message(Subst(Text("the state could not be read (%s): a fresh component takes its place"),
                           session->Unrestored()));
    restored = false;
  }
  int status;
  {
    CancelWatcher watcher(*session, line.stateFile, line.debug);
    events.Attach(&watcher);
    Frontend frontend(line, *session, watcher, window, restored);
    try {
      status = frontend.Dispatch();
    } catch (const Console::OutputError& error) {
      Console::Message(Subst(Text("cannot write the reply: %s"), error.what()));
      status = usage;
    }
    if (events.AnswerRefused()) status = usage;
    events.Attach(nullptr);
  }
  try {
    session->Close();
  } catch (const std::exception& error) {
    Console::Message(Subst(Text("cannot save the state: %s"), error.what()));
    return usage;
  }
  // The library tells of a save that failed in an event-log entry: the file's time stamp cannot
  // (a failed write in place puts the old bytes back, and that too changes it).
  if (std::optional<std::string> why = events.FailedSave()) {
    Console::Message(Subst(Text("cannot save the state: %s"), *why));
    return usage;
  }
  return status;
}
}  // namespace

namespace {
// True when the environment names no locale for the texts, and so the C locale applies.
bool NoLocaleNamed() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return false;
  }
  return true;
}

// "VARIABLE=value" of the first locale variable that names a locale this machine lacks.
std::string MissingLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LC_COLLATE", "LC_NUMERIC", "LC_TIME",
                               "LC_MONETARY", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    locale_t locale = newlocale(LC_ALL_MASK, value, nullptr);
    if (locale == nullptr) return std::string(variable) + "=" + value;
    freelocale(locale);
  }
  return "";
}
}  // namespace

int main(int argc, char** argv) {
  bool localeMissing = std::setlocale(LC_ALL, "") == nullptr;
  // gettext ignores LANGUAGE in the C locale; where no locale is named at all, or the one named
  // is not installed, LANGUAGE alone still chooses the language (C.UTF-8 is built into the C
  // library).
  if (NoLocaleNamed() || localeMissing) std::setlocale(LC_ALL, "C.UTF-8");
  // A closed output pipe shows as a write error, reported, instead of killing the program.
  std::signal(SIGPIPE, SIG_IGN);
  BindTexts(DefaultLocaleDir());
  if (localeMissing)
    Console::Message(Subst(Text("the locale %s is not installed: texts are shown in English unless LANGUAGE "
                                "names a language"),
                           MissingLocale()));
  try {
    CommandLine line(std::vector<std::string>(argv + 1, argv + argc));
    std::string localeDir = line.localeDir.empty() ? DefaultLocaleDir() : line.localeDir;
    BindTexts(localeDir);
    if (line.help) {
      Console::Out(UsageText(line.library.empty() ? DefaultLibrary() : line.library, localeDir));
      return done;
    }
    if (line.version) {
      Console::Out(Subst(Text("zandrel %s, the command-line front end (\"zandrel version\" shows the component's "
                              "version)"),
                         ZANDREL_VERSION) +
                   "\n");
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
  } catch (const std::exception& error) {
    Console::Message(error.what());
    return usage;
  }
}
