#include "InputDevicesText.h"

#include <string>

#include "Texts.h"

namespace {
const std::string& Attribute(const XmlNode& node, const char* name) { return node.Attribute(name); }

// Why the classic identification left a record out, in words a technician reads: the component
// sends the reason as vocabulary. One this program does not know is shown as sent.
std::string ReasonText(const std::string& reason) {
  return KnownText(reason,
                   {{"no mouse handler", Text("the kernel gives it no mouse handler")},
                    {"no isa or usb path", Text("its path names neither USB nor the PS/2 port")},
                    {"virtual name", Text("its name marks it as virtual")},
                    {"split by a capital I", Text("a capital I in the name of the record before cuts it off")},
                    {"no chunk of its own", Text("no part of the list that the classic count reads starts in it")}});
}

std::string ClassicVerdict(const XmlNode& device) {
  const bool usb = Attribute(device, "usbMice") != "0", ps2 = Attribute(device, "ps2Mice") != "0";
  if (usb && ps2) return Text("counted as a USB and as a PS/2 mouse");
  if (usb) return Text("counted as a USB mouse");
  if (ps2) return Text("counted as a PS/2 mouse");
  return Subst(Text("not counted: %s"), ReasonText(Attribute(device, "reason")));
}

// Scripts read the field names: they stay English in every language, one column wide; an
// empty value leaves no blanks behind its name.
void Field(std::string& text, const char* label, const std::string& value) {
  const std::string name = label;
  text += name + (value.empty() ? "" : std::string(name.size() < 24 ? 24 - name.size() : 1, ' ') + value) + "\n";
}
}  // namespace

std::string DescribeInputDevices(const XmlNode& reply) {
  std::string text;
  for (const XmlNode& device : reply.Children("inputDevice")) {
    const bool pointing = Attribute(device, "pointing") == "1";
    if (!text.empty()) text += "\n";
    Field(text, "Device:", Attribute(device, "name"));
    if (device.HasAttribute("identifiedAs")) Field(text, "Test as:", Attribute(device, "identifiedAs"));
    const std::string event = Attribute(device, "event");
    Field(text, "Kernel:", event.empty() ? "" : "/dev/input/" + event);
    Field(text, "Handlers:", Attribute(device, "handlers"));
    Field(text, "Kind:", Attribute(device, "kindCaption") + (pointing ? " (" + Text("pointing device") + ")" : ""));
    Field(text, "Bus:", Attribute(device, "busCaption") +
                            (Attribute(device, "virtual") == "1" ? " (" + Text("virtual") + ")" : ""));
    // As evtest prints it.
    Field(text, "Id:", "bus 0x" + Attribute(device, "busType") + " vendor 0x" + Attribute(device, "vendor") +
                           " product 0x" + Attribute(device, "product") + " version 0x" +
                           Attribute(device, "version"));
    Field(text, "Classic identification:", ClassicVerdict(device));
  }
  return text.empty() ? Text("No input devices.") + "\n" : text;
}
