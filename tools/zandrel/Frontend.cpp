#include "Frontend.h"

#include <cstdlib>

#include "CancelWatcher.h"
#include "CommandLine.h"
#include "Console.h"
#include "ReplyText.h"
#include "Session.h"
#include "Texts.h"
#include "WindowLine.h"
#include "XDisplay.h"

namespace {
using Attributes = std::vector<std::pair<std::string, std::string>>;

// True when the reply is an error element or holds one anywhere (a diagnosis's failed output).
bool HoldsError(const pugi::xml_node& reply) {
  return std::string(reply.name()) == "error" ||
         reply.find_node([](const pugi::xml_node& node) { return std::string(node.name()) == "error"; });
}
}  // namespace

int Frontend::Dispatch() {
  const std::string& command = line_.subcommand;
  if (command == "catalog") return Simple(Command("catalog"), "catResult");
  if (command == "id") {
    int status = Simple(IdCommand(), "idResult");
    // By devices, the reply itself says when there is none.
    if (status == done && !line_.all) ReportNoMouse();
    return status;
  }
  if (command == "devices") return Simple(Command("inputDevices"), "inputDevices");
  if (command == "version") return Simple(Command("getDiagVersion"), "diagVersion");
  if (command == "send") return Send(line_.operands.front());
  return Run();
}

std::string Frontend::Command(const std::string& tag) const {
  return XmlElement(tag, {{"component", session_.ComponentName()}});
}

std::string Frontend::IdCommand() const {
  if (!line_.all) return Command("id");
  return XmlElement("id", {{"component", session_.ComponentName()}, {"discovery", "devices"}});
}

std::optional<std::string> Frontend::Execute(const std::string& command) {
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

void Frontend::ReportRaised(const std::string& command, const std::string& what) {
  std::string message = Subst(Text("the component raised an error: %s"), what);
  pugi::xml_document document;
  pugi::xml_parse_result parsed = document.load_string(command.c_str());
  if (!parsed)
    message += " (" + Subst(Text("the command is not well-formed XML: %s"), parsed.description()) + ", " +
               Subst(Text("at byte %s"), std::to_string(parsed.offset)) + ")";
  Console::Message(message);
}

bool Frontend::Parse(const std::string& reply, pugi::xml_document& document) {
  if (document.load_string(reply.c_str()) && document.document_element()) return true;
  Console::Message(Subst(Text("the component's reply is not XML: %s"), reply.substr(0, 200)));
  return false;
}

bool Frontend::Show(const std::string& reply, pugi::xml_document& document, const std::string& kernelName) const {
  if (line_.xml) Console::Out(reply + "\n");
  if (!Parse(reply, document)) return false;
  if (line_.xml) return true;
  pugi::xml_node root = document.document_element();
  if (kernelName.empty() || !root.attribute("device")) {
    Console::Out(ReadableReply(root));
    return true;
  }
  // The readable text of a copy: the document stays the component's reply.
  pugi::xml_document named;
  pugi::xml_node copy = named.append_copy(root);
  copy.attribute("device").set_value((std::string(root.attribute("device").value()) + " ('" + kernelName + "')").c_str());
  Console::Out(ReadableReply(copy));
  return true;
}

void Frontend::ReportNoMouse() const {
  // The component describes a PS/2 mouse even where its scan found none; only its counters tell.
  const int* usb = session_.Variable("usb_mouse_count");
  const int* ps2 = session_.Variable("ps2_mouse_count");
  if (usb && ps2 && *usb == 0 && *ps2 == 0)
    Console::Message(Text("no mouse was found in /proc/bus/input/devices: the device shown is the component's "
                          "default PS/2 mouse"));
}

int Frontend::Simple(const std::string& command, const std::string& expected) {
  std::optional<std::string> reply = Execute(command);
  if (!reply) return failed;
  pugi::xml_document document;
  if (!Show(*reply, document)) return usage;
  pugi::xml_node root = document.document_element();
  return expected == root.name() && !HoldsError(root) ? done : failed;
}

int Frontend::Send(const std::string& command) {
  std::optional<std::string> reply = Execute(command);
  if (!reply) return failed;
  if (reply->empty()) return done;
  Console::Out(*reply + "\n");
  pugi::xml_document document;
  if (!Parse(*reply, document)) return usage;
  pugi::xml_node root = document.document_element();
  if (std::string(root.name()) == "testResult") return StateStatus(root.attribute("currentState").value());
  return HoldsError(root) ? failed : done;
}

int Frontend::StateStatus(const std::string& state) {
  if (state == "passed") return done;
  if (state == "canceled" || state == "blocked") return stopped;
  return failed;
}

namespace {
// The names of the children with the given tag, as "a, b".
std::string NamesOf(const pugi::xml_node& parent, const char* tag) {
  std::string names;
  for (pugi::xml_node child : parent.children(tag))
    names += (names.empty() ? "" : ", ") + std::string(child.attribute("name").value());
  return names;
}

// A retries value the test's parameter does not allow, as a usage message; "" when it fits.
std::string RetriesOutsideRange(const pugi::xml_node& test, const std::string& retries) {
  pugi::xml_node parameter = test.find_child_by_attribute("parameter", "name", "retries");
  long value = std::stol(retries);
  pugi::xml_attribute min = parameter.attribute("min"), max = parameter.attribute("max");
  if ((!min || value >= min.as_llong()) && (!max || value <= max.as_llong())) return "";
  return Subst(Text("--retries %s is outside the range of the test \"%s\": %s"),
               {retries, test.attribute("name").value(), std::string(min.value()) + ".." + max.value()});
}
}  // namespace

std::optional<int> Frontend::Identify(std::string& device, std::string& test, std::string& retries,
                                      std::string& kernelName) {
  std::optional<std::string> reply = Execute(IdCommand());
  if (!reply) return failed;
  pugi::xml_document document;
  if (!Parse(*reply, document)) return usage;
  pugi::xml_node root = document.document_element();
  if (std::string(root.name()) != "idResult") {
    Console::Out(ReadableReply(root));
    return failed;
  }
  pugi::xml_node found = device.empty() ? root.child("device") : root.find_child_by_attribute("device", "name", device.c_str());
  if (!found && device.empty()) {
    Console::Message(Text("no device was found"));
    return failed;
  }
  if (!found) {
    Console::Message(Subst(Text("there is no device \"%s\"; the devices are: %s"), {device, NamesOf(root, "device")}));
    return usage;
  }
  device = found.attribute("name").value();
  kernelName = found.find_child_by_attribute("property", "name", "KernelName").attribute("value").value();
  pugi::xml_node testNode = test.empty() ? found.child("test") : found.find_child_by_attribute("test", "name", test.c_str());
  if (!testNode && test.empty()) {
    Console::Message(Subst(Text("the device \"%s\" offers no test"), device));
    return failed;
  }
  if (!testNode) {
    Console::Message(Subst(Text("the device \"%s\" has no test \"%s\"; its tests are: %s"), {device, test, NamesOf(found, "test")}));
    return usage;
  }
  test = testNode.attribute("name").value();
  retries = testNode.find_child_by_attribute("parameter", "name", "retries").attribute("defaultValue").value();
  if (line_.retries) {
    std::string outside = RetriesOutsideRange(testNode, *line_.retries);
    if (!outside.empty()) {
      Console::Message(outside);
      return usage;
    }
  }
  return std::nullopt;
}

int Frontend::Run() {
  std::string device = line_.operands.size() > 0 ? line_.operands[0] : "";
  std::string test = line_.operands.size() > 1 ? line_.operands[1] : "";
  std::string retries;
  std::string kernelName;
  // A restored component still holds its devices and tests; otherwise there are none yet.
  if (device.empty() || test.empty() || !restored_) {
    if (std::optional<int> status = Identify(device, test, retries, kernelName)) return *status;
  }
  if (line_.retries) retries = *line_.retries;
  Attributes attributes = {{"device", device}, {"test", test}, {"component", session_.ComponentName()}};
  if (!retries.empty()) attributes.push_back({"retries", retries});
  if (line_.loop) attributes.push_back({"loop", *line_.loop});
  if (line_.record) attributes.push_back({"recordNum", *line_.record});
  if (line_.superLed) attributes.push_back({"superLedTest", "1"});
  // A missing display is the machine's set-up, not a broken mouse: refused before any prompt.
  // Only the pointer test opens a window.
  std::string displayProblem = test == "pointerTest" ? DisplayProblem() : "";
  if (!displayProblem.empty()) {
    Console::Message(displayProblem);
    return usage;
  }

  watcher_.BeginRun(device, test);
  std::optional<std::string> reply = Execute(XmlElement("runTest", attributes));
  watcher_.EndRun();
  window_.Hide();
  if (!reply) return failed;
  pugi::xml_document document;
  if (!Show(*reply, document, kernelName)) return usage;
  pugi::xml_node root = document.document_element();
  int status = std::string(root.name()) == "testResult" ? StateStatus(root.attribute("currentState").value()) : failed;
  if (watcher_.Canceled() && status != done) {
    Console::Message(Text("the run was canceled"));
    return stopped;
  }
  return status;
}
