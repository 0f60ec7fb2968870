/*
 * Answers the catalogue, identification and input-device commands for mice. Both identifications
 * empty the component's device set first, fill it from the list at devicesList and let IdReply
 * join the devices' XML into one reply. They differ in what becomes a device: MouseIdFromList goes
 * by the mouse counts, the identification by devices goes by the parsed list's real pointing
 * devices. The listing of input devices uses the same parsed list and the verdicts of
 * JudgeRecords, but leaves the set alone.
 */
#include "mouse/MouseTestComponent.h"

#include <memory>
#include <new>

#include "component/ComponentScope.h"
#include "device/Device.h"
#include "framework/NorvError.h"
#include "framework/StringUtil.h"
#include "framework/Substitute.h"
#include "framework/Translator.h"
#include "framework/XmlObject.h"
#include "framework/xmldef.h"
#include "input/InputDeviceList.h"
#include "mouse/MouseDevice.h"
#include "mouse/PointingDevice.h"
#include "mouse/mousexml.h"
#include "persist/ClassRegistry.h"

ClassRegistrar<MouseTestComponent> MouseTestComponentClassRegistrar;

// The text has no effect: the constructor that takes it ignores it, and devicesList starts as the
// kernel's list.
TestComponent* CreateTestComponent(const std::string& text) { return new MouseTestComponent(text); }

// The version asked for is dropped and the base gets 0. devicesList is not streamed, so an object
// read back keeps the path it already had.
void MouseTestComponent::ReadAndWrite(ptstream& stream, direction d, unsigned int) {
  TestComponent::ReadAndWrite(stream, d, 0);
}

void MouseTestComponent::CopyFromPointer(const Persistent* other) {
  // The cast gives null for a null pointer as well as for another type, and both leave this object
  // untouched. The self test has to come before the destructor: copying from itself would read
  // members that are already destroyed.
  auto* source = dynamic_cast<const MouseTestComponent*>(other);
  if (source == nullptr || source == this) return;
  this->~MouseTestComponent();
  new (this) MouseTestComponent(*source);
}

void MouseTestComponent::Initialize() {
  TranslatorAddCatalog("sdl");
  TranslatorAddCatalog("zandrel");
}

std::string MouseTestComponent::Catalog() {
  XmlObject reply;
  reply.SetTag(xmldef::catResult);
  // Named while the catalogue is being built, so the template keeps the bare name "mouse".
  MouseDevice templateDevice(mousexml::mouse);
  templateDevice.SetCaption(Translate("Mouse"));
  reply.AddObject(XmlObject(templateDevice.ID(true)));
  return reply.GetXmlString();
}

namespace {

// "USB Mouse", "I2C Touchpad", "PS/2 Pointing Stick", translated.
std::string Description(const InputDevice& device) {
  // The pattern is translated before the bus name goes in, so a translation can put %s where its
  // language needs it. A kind other than touchpad or pointing stick is called a mouse.
  const char* pattern = device.GetKind() == InputDevice::Kind::touchpad        ? "%s Touchpad"
                        : device.GetKind() == InputDevice::Kind::pointingStick ? "%s Pointing Stick"
                                                                               : "%s Mouse";
  return Substitute(Translate(pattern), {Translate(device.BusName())});
}

// The identification's reply: each device's element as its ID wrote it, then the further
// elements. Parsed and written again, they would come out the same bytes, at most of the time
// the command takes.
std::string IdReply(const DeviceSet& devices, const std::string& further = "") {
  // The pieces are joined as text, with no escaping or parsing, so `further` must already be
  // well-formed XML.
  std::string children;
  for (Device* device : devices) children += device->ID(false);
  children += further;
  const std::string tag = xmldef::idResult;
  return children.empty() ? "<" + tag + "/>" : "<" + tag + ">" + children + "</" + tag + ">";
}

}  // namespace

std::string MouseTestComponent::ReadDevicesListOfCurrent() {
  // A current component of another type gives null here too and so reads the kernel's list.
  auto* component = dynamic_cast<MouseTestComponent*>(ComponentScope::Current());
  return InputDeviceList::ReadFile(component ? component->devicesList.c_str() : kernelInputDevices);
}

std::string MouseTestComponent::ID() { return IdentifyFrom(devicesList.c_str()); }

std::string MouseTestComponent::Identify(const XmlObject& command) {
  // A missing attribute or any other value falls through to the plain identification.
  if (command.GetAttributeValue(mousexml::discovery, "") == mousexml::discoveryByDevices)
    return IdentifyByDevicesFrom(devicesList.c_str());
  return ID();
}

std::optional<std::string> MouseTestComponent::OwnCommand(const XmlObject& command) {
  // An empty optional means the command is not one this component answers itself.
  if (compare_nocase(command.GetTag(), mousexml::inputDevices, 2147483637) != 0) return std::nullopt;
  return InputDevicesFrom(devicesList.c_str());
}

std::string MouseTestComponent::IdentifyFrom(const char* list) {
  // Devices of an earlier identification would otherwise be reported again, and a new device whose
  // name they hold would be dropped on insertion.
  PurgeDevices();  // this is the loaded component
  MouseIdFromList(devices, list);
  return IdReply(devices);
}

std::string MouseTestComponent::IdentifyByDevicesFrom(const char* list) {
  PurgeDevices();  // this is the loaded component
  const std::string text = InputDeviceList::ReadFile(list);
  InputDeviceList inventory(text);
  for (const InputDeviceList::Pointer& pointer : inventory.PointingDevices()) {
    const InputDevice& found = *pointer.strongest;
    auto device = std::make_unique<PointingDevice>(mousexml::mouse);
    device->SetCaption(Translate("Mouse"));
    const std::string description = Description(found);
    device->SetDescription(description);
    device->SetFullName(description);
    // A handler "event5" gives "/dev/input/event5"; a record without an event handler gives an
    // empty device file.
    device->SetDevice(found.EventHandler().empty() ? "" : "/dev/input/" + std::string(found.EventHandler()));
    device->SetIRQ("");
    // PointerTest later hands this name and the device file to its ClickWatch to find the same
    // device again, so both must stay as the list had them.
    device->SetKernelName(std::string(found.Name()));
    // The set owns the device only if the insertion took place, and only then may release() give
    // it up. Otherwise the unique_ptr deletes the duplicate.
    if (devices.insert(device.get()).second) device.release();
  }
  // Finding nothing is answered with a warning and no device, whereas MouseIdFromList adds a PS/2
  // mouse when nothing counts.
  const std::string reply =
      IdReply(devices, devices.empty() ? NorvWarning("No pointing device",
                                                     Translate("The kernel's input-device list names no real "
                                                               "mouse, touchpad or pointing stick"))
                                             .GetXml()
                                       : "");
  // The counters keep their meaning: what the mouse count finds in the same list.
  int usb = 0, ps2 = 0;
  // These counts need not match the number of devices above: a touchpad whose path is neither isa
  // nor usb- can be a device here and still add to neither.
  for (const RecordVerdict& verdict : JudgeRecords(inventory)) {
    usb += verdict.usbMice;
    ps2 += verdict.ps2Mice;
  }
  PublishMouseCounts(usb, ps2);
  return reply;
}

// Changes neither the device set nor the exported counters, so it can be asked without disturbing
// an earlier identification.
std::string MouseTestComponent::InputDevicesFrom(const char* list) {
  const std::string text = InputDeviceList::ReadFile(list);
  InputDeviceList inventory(text);
  const std::vector<RecordVerdict> verdicts = JudgeRecords(inventory);
  XmlObject reply;
  reply.SetTag(mousexml::inputDevices);
  reply.SetAttribute("wordBits", std::to_string(inventory.WordBits()));
  // Each record of a real pointing device names the device the identification by devices
  // makes of it, as it names them: in the order of the pointing devices.
  const std::vector<InputDeviceList::Pointer> pointers = inventory.PointingDevices();
  // JudgeRecords returns one verdict per record in the list's order, so one index serves both.
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    XmlObject element;
    element.SetTag(mousexml::inputDevice);
    // This has to be a reference to the list's own record: the loop below compares its address
    // with each pointer's first record, and a copy would not match.
    const InputDevice& device = inventory.Devices()[i];
    device.Describe(element);
    const RecordVerdict& verdict = verdicts[i];
    element.SetAttribute("usbMice", std::to_string(verdict.usbMice));
    element.SetAttribute("ps2Mice", std::to_string(verdict.ps2Mice));
    if (verdict.reason != RecordVerdict::Reason::counted)
      element.SetAttribute("reason", RecordVerdict::ReasonText(verdict.reason));
    // One pointing device may have several records. The first is matched by address, the others by
    // an equal physical device; an empty one is excluded, or unrelated records without a path
    // would be joined. The third pointer (p = 2) gets the suffix 2.
    for (std::size_t p = 0; p < pointers.size(); ++p)
      if (&device == pointers[p].first ||
          (device.IsPointing() && !device.PhysicalDevice().empty() &&
           device.PhysicalDevice() == pointers[p].first->PhysicalDevice()))
        element.SetAttribute("identifiedAs", std::string(mousexml::mouse) + std::to_string(p));
    reply.AddObject(element);
  }
  return reply.GetXmlString();
}
