/*
 * Builds the text a person reads from a parsed reply; nothing is printed here, the caller gets a
 * string. ReadableReply chooses the form by the root element's tag and falls back to indented XML
 * for a tag it does not know. The describing functions append to one shared string through Line,
 * going down from device to test to parameter with two more blanks per level. Known error keys and
 * states are swapped for text in the user's language, while names and descriptions appear as the
 * component sent them.
 */
#include "ReplyText.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "InputDevicesText.h"
#include "Texts.h"

namespace {
std::string Attribute(const XmlNode& node, const char* name) { return node.Attribute(name); }

// Caption, else name.
std::string Label(const XmlNode& node) {
  std::string caption = Attribute(node, "caption");
  return caption.empty() ? Attribute(node, "name") : caption;
}

void Line(std::string& text, int depth, const std::string& line) {
  // Depth 2 gives four blanks. The depth must not be negative, since the cast would turn it into
  // an enormous length.
  text += std::string(static_cast<std::size_t>(depth) * 2, ' ') + line + "\n";
}

void DescribeErrors(std::string& text, int depth, const XmlNode& node) {
  // Takes the direct children only. Each level calls this for its own node, so an error stands
  // indented under the device or test it belongs to.
  for (const XmlNode& error : node.Children("error")) Line(text, depth, ErrorLine(error));
}

// The test's flags in the order shown, each with its name for the user.
std::vector<std::pair<const char*, std::string>> FlagNames() {
  // Built anew at each call, so Text is asked when the names are needed. A vector rather than a
  // map, because the order here is the order on the screen.
  return {{"interactive", Text("interactive")},
          {"quick", Text("quick")},
          {"complete", Text("complete")},
          {"destructive", Text("destructive")},
          {"fieldtest", Text("fieldtest")},
          {"requiresMedia", Text("requiresMedia")},
          {"requiresEquipment", Text("requiresEquipment")},
          {"requiresWindow", Text("requiresWindow")},
          {"localOnly", Text("localOnly")},
          {"singleThread", Text("singleThread")},
          {"romTest", Text("romTest")},
          {"runMeNow", Text("runMeNow")}};
}

// The component's error keys stay untranslated in its replies; the user reads them in the
// language of the other texts. An unknown key is shown as it is.
std::string KeyText(const std::string& key) {
  // The left column must match the component's keys letter for letter, capitals included, or the
  // key is shown untranslated.
  return KnownText(key, {{"mouse button press not detected", Text("mouse button press not detected")},
                         {"Mouse test not set up", Text("Mouse test not set up")},
                         {"Device not found", Text("Device not found")},
                         {"Test not found", Text("Test not found")},
                         {"Invalid Command", Text("Invalid Command")},
                         {"Invalid XML", Text("Invalid XML")},
                         {"Invalid condition", Text("Invalid condition")},
                         {"Invalid Prompt: test is not interactive", Text("Invalid Prompt: test is not interactive")},
                         {"Damaged persistence file", Text("Damaged persistence file")},
                         {"Event callback not registered!", Text("Event callback not registered!")},
                         {"Missing Error Description", Text("Missing Error Description")},
                         {"Uninitialized Test Component", Text("Uninitialized Test Component")},
                         {"Quillon internal error", Text("Quillon internal error")}});
}

void DescribeTest(std::string& text, const XmlNode& test) {
  Line(text, 1, Subst(Text("Test %s"), Attribute(test, "name")) + ": " + Label(test));
  std::string description = Attribute(test, "description");
  if (!description.empty()) Line(text, 2, description);
  std::string flags;
  // A flag counts only when its value is exactly "1"; an absent attribute and "0" both leave it
  // out. If no flag is set, the whole line is dropped.
  for (const auto& flag : FlagNames())
    if (Attribute(test, flag.first) == "1") flags += (flags.empty() ? "" : ", ") + flag.second;
  if (!flags.empty()) Line(text, 2, Text("Flags:") + " " + flags);
  for (const XmlNode& parameter : test.Children("parameter")) {
    // The bracket opened here is closed after the optional parts. A parameter retries with caption
    // "Retries", type "int", bounds 1 and 5 and default 3 reads "Parameter retries: Retries (int,
    // 1..5, default 3)".
    std::string line = Subst(Text("Parameter %s"), Attribute(parameter, "name")) + ": " + Label(parameter) + " (" +
                       Attribute(parameter, "type");
    // One bound is enough to show a range; the other side then stays blank, so a minimum of 1
    // alone reads "1..".
    if (parameter.HasAttribute("min") || parameter.HasAttribute("max"))
      line += ", " + Attribute(parameter, "min") + ".." + Attribute(parameter, "max");
    if (parameter.HasAttribute("defaultValue")) line += ", " + Subst(Text("default %s"), Attribute(parameter, "defaultValue"));
    line += ")";
    std::string description = Attribute(parameter, "description");
    if (!description.empty()) line += " - " + description;
    Line(text, 2, line);
  }
  DescribeErrors(text, 2, test);
}

void DescribeDevice(std::string& text, const XmlNode& device) {
  std::string header = Attribute(device, "name") + ": " + Label(device);
  std::string description = Attribute(device, "description");
  // The description is left out when it merely repeats the label, which is the name if the device
  // has no caption.
  if (!description.empty() && description != Label(device)) header += " - " + description;
  Line(text, 0, header);
  std::string category = Attribute(device, "category");
  if (!category.empty()) Line(text, 1, Text("Category:") + " " + category);
  for (const XmlNode& property : device.Children("property"))
    Line(text, 1, Label(property) + ": " + Attribute(property, "value"));
  for (const XmlNode& interface : device.Children("interface")) {
    std::string line = Subst(Text("Interface %s"), Attribute(interface, "name")) + ": " + Label(interface);
    if (interface.HasAttribute("role")) line += " (" + Attribute(interface, "role") + ")";
    Line(text, 1, line);
  }
  if (Attribute(device, "diagnosable") == "1") Line(text, 1, Text("Offers diagnoses"));
  // Tests come after the device's own properties and interfaces, and the device's own errors last,
  // back at depth 1 so that they are not taken for errors of the last test.
  for (const XmlNode& test : device.Children("test")) DescribeTest(text, test);
  DescribeErrors(text, 1, device);
}

std::string DescribeDevices(const XmlNode& reply) {
  std::string text;
  for (const XmlNode& device : reply.Children("device")) DescribeDevice(text, device);
  // Must come before the warnings are added: DescribeDevice writes at least a header line, so
  // empty text here means that there was no device. The warnings that follow can then explain why.
  if (text.empty()) text = Text("No devices.") + "\n";
  for (const XmlNode& warning : reply.Children("warning")) Line(text, 0, warning.Content());
  return text;
}

std::string DescribeResult(const XmlNode& result) {
  std::string text;
  std::string subject = Attribute(result, "device");
  // The blank is added only between two names, so a result without a device starts directly with
  // the test. The device may already carry the kernel name that Frontend::Show added.
  if (result.HasAttribute("test")) subject += (subject.empty() ? "" : " ") + Attribute(result, "test");
  Line(text, 0, subject + ": " + StateText(Attribute(result, "currentState")));
  if (result.HasAttribute("testTime")) Line(text, 1, Text("Time:") + " " + Attribute(result, "testTime"));
  const std::pair<const char*, std::string> numbers[] = {{"loop", Text("loop")}, {"recordNum", Text("recordNum")}};
  for (const auto& number : numbers) {
    std::string value = Attribute(result, number.first);
    // Zero and an absent value are both left out, so an ordinary single run shows neither line.
    if (!value.empty() && value != "0") Line(text, 1, number.second + ": " + value);
  }
  std::string output = result.Child("output").Content();
  if (!output.empty()) Line(text, 1, Text("Output:") + " " + output);
  DescribeErrors(text, 1, result);
  return text;
}
}  // namespace

std::string StateText(const std::string& state) {
  // For display only: exit statuses are worked out from the untranslated state, so a translation
  // cannot change them.
  return KnownText(state, {{"passed", Text("passed")},
                           {"failed", Text("failed")},
                           {"canceled", Text("canceled")},
                           {"blocked", Text("blocked")},
                           {"running", Text("running")},
                           {"waitingForPrompt", Text("waitingForPrompt")}});
}

std::string ErrorLine(const XmlNode& error) {
  // Key, code and content are joined in that order, and empty ones leave no brackets or colon
  // behind. Key "Device not found" with code "5" and content "mouse9" reads "Error: Device not
  // found [5]: mouse9" when untranslated. There is no line end, since Line or ReadableReply adds
  // it.
  std::string line = Text("Error:") + " " + KeyText(Attribute(error, "key"));
  std::string code = Attribute(error, "errorCode");
  if (!code.empty()) line += " [" + code + "]";
  std::string content = error.Content();
  if (!content.empty()) line += ": " + content;
  return line;
}

std::string IndentedXml(const XmlNode& node) { return node.Indented(); }

std::string ReadableReply(const XmlNode& reply) {
  const std::string& tag = reply.Name();
  // Catalogue and identification share one form because both are read as device elements holding
  // their tests.
  if (tag == "catResult" || tag == "idResult") return DescribeDevices(reply);
  if (tag == "inputDevices") return DescribeInputDevices(reply);
  if (tag == "testResult") return DescribeResult(reply);
  if (tag == "diagVersion") return reply.Content() + "\n";
  if (tag == "error") return ErrorLine(reply) + "\n";
  // A reply with an unfamiliar tag is still shown in full, so a new kind of reply loses nothing
  // before it gets a form of its own.
  return IndentedXml(reply);
}
