#include "EventHandler.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <poll.h>
#include <unistd.h>

#include "CancelWatcher.h"
#include "Console.h"
#include "ReplyText.h"
#include "Session.h"
#include "Texts.h"
#include "WindowLine.h"

EventHandler* EventHandler::instance = nullptr;

namespace {
enum class Input { line, ended, canceled };

// Reads one line from standard input, giving up when cancelFd (if not -1) becomes readable.
Input ReadLine(int cancelFd, std::string& line) {
  line.clear();
  for (;;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {cancelFd, POLLIN, 0}};
    if (poll(fds, cancelFd >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      return Input::ended;
    }
    if (cancelFd >= 0 && (fds[1].revents & POLLIN)) return Input::canceled;
    if (!fds[0].revents) continue;
    char c;
    ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return line.empty() ? Input::ended : Input::line;
    if (c == '\n') return Input::line;
    line += c;
  }
}

// A decimal choice within 0..options-1; an empty line chooses the only option, if any.
std::optional<int> Choice(const std::string& line, int options) {
  if (line.empty()) return options <= 1 ? std::optional<int>(0) : std::nullopt;
  char* end = nullptr;
  long value = std::strtol(line.c_str(), &end, 10);
  while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
  if (end == line.c_str() || *end != '\0' || value < 0 || value >= std::max(options, 1)) return std::nullopt;
  return static_cast<int>(value);
}

// A text the library takes over and releases with delete[].
char* Handover(const std::string& text) {
  char* buffer = new char[text.size() + 1];
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

std::string Attribute(const XmlNode& node, const char* name) { return node.Attribute(name); }

// The reason in the entry the library writes for a save that failed: " - " and its catalogue's
// "Persistence file not saved" (this process shares the library's bound catalogues), ";" and why.
std::optional<std::string> FailedSaveReason(const std::string& description) {
  const char* const notSaved = "Persistence file not saved";
  for (const std::string& title : {std::string(notSaved), std::string(dgettext("zandrel", notSaved))}) {
    const std::string prefix = " - " + title + ";";
    if (description.compare(0, prefix.size(), prefix) == 0) return description.substr(prefix.size());
  }
  return std::nullopt;
}

std::string Trimmed(const std::string& text) {
  std::string::size_type first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// An event-log entry's description, "component - test;detail", as a line reads it: the parts
// the component left empty are left out, the detail follows after a colon.
std::string EntryText(const std::string& description) {
  const std::string::size_type semicolon = description.find(';');
  std::string subject = description.substr(0, semicolon);
  const std::string detail = semicolon == std::string::npos ? "" : Trimmed(description.substr(semicolon + 1));
  const std::string::size_type dash = subject.find(" - ");
  if (dash != std::string::npos) {
    const std::string component = Trimmed(subject.substr(0, dash)), test = Trimmed(subject.substr(dash + 3));
    subject = component.empty() || test.empty() ? component + test : component + " - " + test;
  }
  subject = Trimmed(subject);
  if (detail.empty()) return subject;
  return subject.empty() ? detail : subject + ": " + detail;
}
}  // namespace

EventHandler::EventHandler(std::optional<int> answer, WindowLine& window) : answer_(answer), window_(window) {
  instance = this;
}

EventHandler::~EventHandler() { instance = nullptr; }

char* EventHandler::Callback(const char* text) {
  // Nothing may unwind into the library's frames.
  try {
    return instance ? instance->Handle(text) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

char* EventHandler::Handle(const char* text) {
  const XmlNode event = text ? XmlNode::Parse(text) : XmlNode();
  if (!event) {
    Console::Err(std::string("[message] ") + (text ? text : ""));
    return nullptr;
  }
  const std::string& tag = event.Name();
  if (tag == "diagEvent") {
    if (std::optional<std::string> why = FailedSaveReason(Attribute(event, "description"))) {
      std::lock_guard<std::mutex> lock(failedSaveMutex_);
      failedSave_ = why;
    }
    std::string description = EntryText(Attribute(event, "description"));
    Console::Err("[event] " + Attribute(event, "caption") + (description.empty() ? "" : ": " + description));
  } else if (tag == "diagUpdate") {
    std::string caption = Attribute(event, "OperationCaption");
    // While the window is open its events name what is wanted; on a terminal they keep one
    // line current instead of adding lines. A cleared caption means the window closed. The
    // button test opens no window: its steps are lines, without the window's countdown.
    if (window_.Active() && Attribute(event, "currentState") == "running" &&
        Attribute(event, "test") != "buttonTest") {
      if (!caption.empty()) {
        window_.Show(caption);
        return nullptr;
      }
      window_.Hide();
    }
    Console::Err("[progress] " + Attribute(event, "device") + " " + Attribute(event, "test") + ": " +
                 StateText(Attribute(event, "currentState")) + " " + Attribute(event, "percentComplete") + "%" +
                 (caption.empty() ? "" : " - " + caption));
  } else if (tag == "diagPrompt") {
    return Prompt(event);
  } else {
    Console::Err(std::string("[message] ") + text);
  }
  return nullptr;
}

std::optional<std::string> EventHandler::FailedSave() const {
  std::lock_guard<std::mutex> lock(failedSaveMutex_);
  return failedSave_;
}

namespace {
// "0 (OK), 1 (Cancel)": the options as the user chooses them.
std::string OptionList(const std::vector<std::string>& captions) {
  std::string list;
  for (std::size_t i = 0; i < captions.size(); ++i)
    list += (i ? ", " : "") + std::to_string(i) + " (" + captions[i] + ")";
  return list.empty() ? "0" : list;
}
}  // namespace

char* EventHandler::Prompt(const XmlNode& prompt) {
  std::lock_guard<std::mutex> lock(promptMutex_);
  const std::string tag = "[prompt] ";
  std::string title = Attribute(prompt, "titleCaption");
  if (title.find_first_not_of(' ') != std::string::npos) Console::Err(tag + title);
  Console::Err(tag + prompt.Content());
  std::vector<std::string> captions;
  for (const XmlNode& option : prompt.Children("option")) captions.push_back(Attribute(option, "caption"));
  const int options = static_cast<int>(captions.size());
  // Asked with one option, its line says how to choose it.
  for (int i = 0; i < options; ++i)
    if (answer_ || options > 1) Console::Err("  [" + std::to_string(i) + "] " + captions[i]);
  std::optional<int> choice = answer_;
  CancelWatcher* watcher = watcher_;
  if (choice && *choice >= std::max(options, 1)) {
    Console::Message(Subst(Text("--answer %s is not an option of this prompt, which offers %s"),
                           {std::to_string(*choice), OptionList(captions)}));
    answerRefused_ = true;
    choice.reset();
    if (watcher) {
      watcher->CancelNow();
      watcher->MarkCancelTold();
    }
  } else if (choice) {
    Console::Err(tag + Subst(Text("answered %s"), std::to_string(*choice)));
  } else {
    if (watcher) watcher->AtPrompt(true);
    choice = Ask(captions);
    if (watcher) watcher->AtPrompt(false);
  }
  if (!choice) {
    // The run was canceled before this answer: the component then opens no window and ends the
    // run canceled, so the first option is as good as any. Without a cancel (no run to cancel)
    // an answer would let the test go on without the user: a text that is no answer element
    // makes the component refuse it instead.
    if (!watcher || !watcher->Canceled()) return Handover("no answer");
    choice = 0;
  }
  return Handover(XmlElement("answer", {{"value", std::to_string(*choice)}}));
}

std::optional<int> EventHandler::Ask(const std::vector<std::string>& captions) {
  CancelWatcher* watcher = watcher_;
  int cancelFd = watcher ? watcher->CanceledFd() : -1;
  const int options = static_cast<int>(captions.size());
  std::string line;
  for (;;) {
    if (options > 1)
      Console::Err(Subst(Text("Type the number of your answer (0 to %s) and press Enter:"), std::to_string(options - 1)));
    else if (options == 1)
      Console::Err("  [0] " + captions[0] + " — " + Text("press Enter"));
    else
      Console::Err(Text("Press Enter to answer:"));
    Input input = ReadLine(cancelFd, line);
    if (input == Input::canceled) {
      Console::Message(Text("the run was canceled at the prompt"));
      watcher->MarkCancelTold();
      return std::nullopt;
    }
    if (input == Input::ended) {
      Console::Message(Text("standard input ended at a prompt: the run is canceled"));
      if (watcher) {
        watcher->CancelNow();
        watcher->MarkCancelTold();
      }
      return std::nullopt;
    }
    if (std::optional<int> choice = Choice(line, options)) return choice;
    Console::Message(Subst(Text("\"%s\" is not an option; the options are: %s"), {line, OptionList(captions)}));
  }
}
