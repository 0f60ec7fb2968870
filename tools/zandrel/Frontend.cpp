/*
 * Turns the parsed command line into XML commands for the session, prints what comes back and
 * boils it down to one of four exit statuses. Dispatch picks the path, and commands go out through
 * Execute, which turns an exception into a message and nullopt, so callers answer that with
 * failed; a reply that is not XML gives usage instead. The longest path is Run: Identify fills in
 * the names that were not given, local checks refuse what cannot work, and then the test runs
 * between BeginRun and EndRun of the watcher. ResultStatus and StateStatus translate the reply,
 * and a cancellation noted by the watcher has the last word unless the test passed.
 */
#include "Frontend.h"

#include <cstdlib>
#include <set>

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
bool HoldsError(const XmlNode& reply) { return reply.Holds("error"); }
}  // namespace

// Compares the subcommand with the known names in turn; one that matches none of them is taken as
// a test run. The send branch reads operands.front(), so the command line must hold at least one
// operand by then.
int Frontend::Dispatch() {
  const std::string& command = line_.subcommand;
  if (command == "catalog") return Simple(Command("catalog"), "catResult");
  if (command == "id") {
    // The notice about missed mice follows the printed reply, and comes only after a successful
    // classic identification: after a failure the counters would have no device list to explain.
    int status = Simple(IdCommand(), "idResult");
    // By devices, the reply itself says when there is none.
    if (status == done && line_.classic) ReportClassicShortfall();
    return status;
  }
  if (command == "devices") return Simple(Command("inputDevices"), "inputDevices");
  if (command == "version") return Version();
  if (command == "send") return Send(line_.operands.front());
  return Run();
}

std::string Frontend::Command(const std::string& tag) const {
  return XmlElement(tag, {{"component", session_.ComponentName()}});
}

std::string Frontend::IdCommand() const {
  if (line_.classic) return Command("id");
  return XmlElement("id", {{"component", session_.ComponentName()}, {"discovery", "devices"}});
}

std::optional<std::string> Frontend::Execute(const std::string& command) {
  // Written before the call, so that the command is on the screen even when the library raises an
  // error or waits at a prompt.
  if (line_.debug) Console::Message(Text("command:") + " " + command);
  try {
    return session_.Execute(command);
  } catch (const std::exception& error) {
    ReportRaised(command, error.what());
  } catch (...) {
    // Library code may throw something not derived from std::exception; without this branch it
    // would leave Dispatch and no exit status would be given.
    ReportRaised(command, Text("unknown error"));
  }
  return std::nullopt;
}

void Frontend::ReportRaised(const std::string& command, const std::string& what) {
  std::string message = Subst(Text("the component raised an error: %s"), what);
  std::string error;
  long long offset = 0;
  // The command is parsed again here merely to explain the error. This matters most for send,
  // whose text comes from the user: the message then adds the parser's complaint and the byte
  // where it arose.
  if (!XmlNode::Parse(command, &error, &offset))
    message += " (" + Subst(Text("the command is not well-formed XML: %s"), error) + ", " +
               Subst(Text("at byte %s"), std::to_string(offset)) + ")";
  Console::Message(message);
}

XmlNode Frontend::Parse(const std::string& reply) {
  XmlNode root = XmlNode::Parse(reply);
  // At most the first 200 bytes are quoted, so a long reply does not flood the terminal.
  if (!root) Console::Message(Subst(Text("the component's reply is not XML: %s"), reply.substr(0, 200)));
  return root;
}

XmlNode Frontend::Show(const std::string& reply, const std::string& kernelName) const {
  // The raw reply goes out before it is parsed, so --xml shows even a reply that is not XML.
  // Parsing still follows, because the callers take the exit status from the element.
  if (line_.xml) Console::Out(reply + "\n");
  XmlNode root = Parse(reply);
  if (!root || line_.xml) return root;
  // Without a known kernel name or a device attribute there is nothing to add. Otherwise a device
  // "mouse0" with the kernel name "Foo" is shown as "mouse0 ('Foo')".
  if (kernelName.empty() || !root.HasAttribute("device")) {
    Console::Out(ReadableReply(root));
    return root;
  }
  // The readable text of a copy: the element stays the component's reply.
  XmlNode named = root;
  named.SetAttribute("device", root.Attribute("device") + " ('" + kernelName + "')");
  Console::Out(ReadableReply(named));
  return root;
}

void Frontend::ReportClassicShortfall() {
  // The component describes a PS/2 mouse even where its scan found none; only its counters tell.
  const int* usb = session_.Variable("usb_mouse_count");
  const int* ps2 = session_.Variable("ps2_mouse_count");
  // Variable gives null for a counter the library does not export; without both counters no
  // comparison is possible.
  if (!usb || !ps2) return;
  if (*usb == 0 && *ps2 == 0)
    Console::Message(Text("no mouse was found in /proc/bus/input/devices: the device shown is the component's "
                          "default PS/2 mouse"));
  std::optional<int> pointing = PointingDeviceCount();
  // With one USB and no PS/2 mouse counted against three pointing devices, 1 >= 3 is false and the
  // message says 1 of 3. When both counters are zero and the kernel lists a device, this second
  // message follows the first.
  if (!pointing || *usb + *ps2 >= *pointing) return;
  if (*pointing == 1)
    Console::Message(Text("the classic identification does not find the one pointing device the kernel lists; "
                          "zandrel without --classic shows it"));
  else
    Console::Message(Subst(Text("the classic identification finds %s of the %s pointing devices the kernel lists; "
                                "zandrel without --classic shows them all"),
                           {std::to_string(*usb + *ps2), std::to_string(*pointing)}));
}

std::optional<int> Frontend::PointingDeviceCount() {
  // The inventory changes no device and writes no event-log entry.
  std::optional<std::string> reply = Execute(Command("inputDevices"));
  if (!reply) return std::nullopt;
  // Uses XmlNode::Parse rather than the reporting Parse of this class: a bad inventory reply just
  // drops the comparison, since the user did not ask for an inventory. The name check also catches
  // the empty element.
  const XmlNode root = XmlNode::Parse(*reply);
  if (root.Name() != "inputDevices") return std::nullopt;
  // A set, because several records may carry the same identifiedAs name; they count as one device.
  // Records without the attribute do not count.
  std::set<std::string> names;
  for (const XmlNode& device : root.Children("inputDevice"))
    if (device.HasAttribute("identifiedAs")) names.insert(device.Attribute("identifiedAs"));
  return static_cast<int>(names.size());
}

int Frontend::Simple(const std::string& command, const std::string& expected) {
  std::optional<std::string> reply = Execute(command);
  if (!reply) return failed;
  const XmlNode root = Show(*reply);
  if (!root) return usage;
  // The expected tag alone is not enough: a reply of the right kind with an error inside it still
  // gives failed.
  return expected == root.Name() && !HoldsError(root) ? done : failed;
}

int Frontend::Version() {
  std::optional<std::string> reply = Execute(Command("getDiagVersion"));
  if (!reply) return failed;
  if (line_.xml) Console::Out(*reply + "\n");
  const XmlNode root = Parse(*reply);
  if (!root) return usage;
  const bool version = root.Name() == "diagVersion";
  // Not to be taken for zandrel's own version (--version).
  if (!line_.xml)
    Console::Out(version ? Subst(Text("component %s, version %s"), {session_.ComponentName(), root.Content()}) + "\n"
                         : ReadableReply(root));
  return version && !HoldsError(root) ? done : failed;
}

int Frontend::Send(const std::string& command) {
  std::optional<std::string> reply = Execute(command);
  if (!reply) return failed;
  // An empty reply counts as success, and must be caught before Parse, which would report it as
  // not being XML.
  if (reply->empty()) return done;
  Console::Out(*reply + "\n");
  const XmlNode root = Parse(*reply);
  if (!root) return usage;
  // A test result is judged by its state, so that a canceled test gives stopped here as it does in
  // Run; the search for an error element would tell only done from failed.
  if (root.Name() == "testResult") return ResultStatus(root);
  return HoldsError(root) ? failed : done;
}

int Frontend::ResultStatus(const XmlNode& result) {
  // The test could not start (its window helper missing or broken): no hardware was tested.
  if (result.Child("error").Attribute("key") == "Mouse test not set up") return usage;
  return StateStatus(result.Attribute("currentState"));
}

int Frontend::StateStatus(const std::string& state) {
  if (state == "passed") return done;
  if (state == "canceled" || state == "blocked") return stopped;
  // Whatever is not listed above, an empty or unknown state included, counts as failed, so a new
  // state can never pass for success.
  return failed;
}

namespace {
// The names of the children with the given tag, as "a, b".
std::string NamesOf(const XmlNode& parent, const char* tag) {
  std::string names;
  for (const XmlNode& child : parent.Children(tag)) names += (names.empty() ? "" : ", ") + child.Attribute("name");
  return names;
}

// A bound as the component writes it: decimal, hexadecimal after "0x".
long long Bound(const std::string& text) {
  // Skips blanks and signs to find the first digit. In "-0x10" that is the 0 at index 1, the x
  // follows it, and base 16 gives -16.
  const std::size_t digits = text.find_first_not_of(" \t\n\r+-");
  const bool hex = digits != std::string::npos && digits + 1 < text.size() && text[digits] == '0' &&
                   (text[digits + 1] == 'x' || text[digits + 1] == 'X');
  // The base is chosen by hand because base 0 would read a leading zero as octal: "010" is 10
  // here, not 8.
  return std::strtoll(text.c_str(), nullptr, hex ? 16 : 10);
}

// A retries value the test's parameter does not allow, as a usage message; "" when it fits.
std::string RetriesOutsideRange(const XmlNode& test, const std::string& retries) {
  const XmlNode& parameter = test.ChildWith("parameter", "name", "retries");
  // std::stol raises an exception for text that is not a number or does not fit a long, and
  // nothing here catches it, so the option must be numeric already.
  long value = std::stol(retries);
  const std::string &min = parameter.Attribute("min"), &max = parameter.Attribute("max");
  // Both bounds are inclusive, and an absent one does not limit. With min "1" and max "0x10", 16
  // fits and 17 is refused with the range quoted as sent, "1..0x10".
  if ((!parameter.HasAttribute("min") || value >= Bound(min)) &&
      (!parameter.HasAttribute("max") || value <= Bound(max)))
    return "";
  return Subst(Text("--retries %s is outside the range of the test \"%s\": %s"),
               {retries, test.Attribute("name"), min + ".." + max});
}
}  // namespace

std::optional<int> Frontend::Identify(std::string& device, std::string& test, std::string& retries,
                                      std::string& kernelName) {
  // Empty device and test strings mean that none was named; on success they hold the chosen names.
  // Success is nullopt, and a value is the status with which Run must end.
  std::optional<std::string> reply = Execute(IdCommand());
  if (!reply) return failed;
  const XmlNode root = Parse(*reply);
  if (!root) return usage;
  if (root.Name() != "idResult") {
    Console::Out(ReadableReply(root));
    return failed;
  }
  if (line_.classic) ReportClassicShortfall();
  const XmlNode& found = device.empty() ? root.Child("device") : root.ChildWith("device", "name", device);
  if (!found && device.empty()) {
    // Nothing to test is the machine's state, not a failed test; the reply says why.
    const std::string& why = root.Child("warning").Content();
    Console::Message(why.empty() ? Text("no device was found") : Subst(Text("no device was found: %s"), why));
    return usage;
  }
  if (!found) {
    Console::Message(Subst(Text("there is no device \"%s\"; the devices are: %s"), {device, NamesOf(root, "device")}));
    return usage;
  }
  // Written after the lookup and its messages, which still need the name as the user gave it.
  device = found.Attribute("name");
  kernelName = found.ChildWith("property", "name", "KernelName").Attribute("value");
  const XmlNode& testNode = test.empty() ? found.Child("test") : found.ChildWith("test", "name", test);
  // A device without tests gives failed, while a wrong test name below gives usage, since there
  // the user can correct the command.
  if (!testNode && test.empty()) {
    Console::Message(Subst(Text("the device \"%s\" offers no test"), device));
    return failed;
  }
  if (!testNode) {
    Console::Message(Subst(Text("the device \"%s\" has no test \"%s\"; its tests are: %s"), {device, test, NamesOf(found, "test")}));
    return usage;
  }
  test = testNode.Attribute("name");
  retries = testNode.ChildWith("parameter", "name", "retries").Attribute("defaultValue");
  // The range stands in the test's own parameter element, so it is checked here, where that
  // element is at hand.
  if (line_.retries) {
    std::string outside = RetriesOutsideRange(testNode, *line_.retries);
    if (!outside.empty()) {
      Console::Message(outside);
      return usage;
    }
  }
  return std::nullopt;
}

namespace {
// The options the test's prompts offer, where zandrel knows them: the pointer and the button
// test ask once per try, with "OK" alone.
std::optional<int> PromptOptionsOf(const std::string& test) {
  // A count, not the highest option: 1 means that 0 is the one valid answer.
  if (test == "pointerTest" || test == "buttonTest") return 1;
  return std::nullopt;
}
}  // namespace

int Frontend::Run() {
  std::string device = line_.operands.size() > 0 ? line_.operands[0] : "";
  std::string test = line_.operands.size() > 1 ? line_.operands[1] : "";
  std::string retries;
  std::string kernelName;
  // A restored component still holds its devices and tests; otherwise there are none yet.
  const bool identify = device.empty() || test.empty() || !restored_;
  // Skipped only for a restored component with both names given. Then kernelName stays empty and
  // the result shows the plain device name.
  if (identify) {
    if (std::optional<int> status = Identify(device, test, retries, kernelName)) return *status;
  }
  if (line_.retries) retries = *line_.retries;
  std::optional<int> options = PromptOptionsOf(test);
  // With one option, answer 0 passes and 1 is refused before the test starts. For a test whose
  // options are unknown, the event handler notices a wrong answer at the prompt.
  if (line_.answer && options && *line_.answer >= *options) {
    Console::Message(Subst(Text("--answer %s is not an option of the prompt of the test \"%s\", which offers %s"),
                           {std::to_string(*line_.answer), test, Text("0 (OK)")}));
    return usage;
  }
  Attributes attributes = {{"device", device}, {"test", test}, {"component", session_.ComponentName()}};
  // An empty value leaves the attribute out of the command instead of sending it empty.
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

  // The refusals above return before this point, so they need no EndRun. Execute turns a raised
  // library error into nullopt, so EndRun and Hide are reached after such an error too, and the
  // window line is gone before the result is printed.
  watcher_.BeginRun(device, test);
  std::optional<std::string> reply = Execute(XmlElement("runTest", attributes));
  watcher_.EndRun();
  window_.Hide();
  if (!reply) return failed;
  // Parsed quietly ahead of Show, so that the two lookup errors below get their own message
  // instead of the usual result text. A reply that is not XML gives an empty key here and is
  // reported by Show.
  const std::string key = XmlNode::Parse(*reply).Child("error").Attribute("key");
  if (!identify && (key == "Device not found" || key == "Test not found")) {
    // No test ran: the restored component lacks what was asked for.
    if (line_.xml) Console::Out(*reply + "\n");
    Console::Message(key == "Device not found"
                         ? Subst(Text("the component restored from %s holds no device \"%s\"; \"zandrel --state %s "
                                      "id\" identifies the devices anew"),
                                 {line_.stateFile, device, line_.stateFile})
                         : Subst(Text("the device \"%s\" of the component restored from %s has no test \"%s\""),
                                 {device, line_.stateFile, test}));
    return usage;
  }
  const XmlNode root = Show(*reply, kernelName);
  if (!root) return usage;
  int status = root.Name() == "testResult" ? ResultStatus(root) : failed;
  // A test that passed before the cancellation took effect keeps its done; any other status
  // becomes stopped. CancelTold keeps the user from reading the same news twice.
  if (watcher_.Canceled() && status != done) {
    if (!watcher_.CancelTold()) Console::Message(Text("the run was canceled"));
    return stopped;
  }
  return status;
}
