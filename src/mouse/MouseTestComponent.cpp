/*
 * Answers the component's commands with replies in XML text. Identify chooses between ID, which
 * takes its devices from the mouse count, and a discovery that makes one device per physical
 * pointing device. Both purge the devices held, fill the set anew, overwrite the global mouse
 * counters and describe what the set then holds. OwnCommand reports the records of the list and
 * changes neither set nor counters. All of them read the file named by devicesList.
 */
#include "mouse/MouseTestComponent.h"

#include <memory>
#include <new>

#include "device/Device.h"
#include "framework/NorvError.h"
#include "framework/StringUtil.h"
#include "framework/Translator.h"
#include "framework/XmlObject.h"
#include "framework/xmldef.h"
#include "mouse/InputDeviceList.h"
#include "mouse/MouseDevice.h"
#include "mouse/PointingDevice.h"
#include "mouse/mousexml.h"
#include "persist/ClassRegistry.h"

ClassRegistrar<MouseTestComponent> MouseTestComponentClassRegistrar;

// The caller gets a new object; the constructor ignores the text.
TestComponent* CreateTestComponent(const std::string& text) { return new MouseTestComponent(text); }

// Only the base part goes through the stream: devicesList is left out, so a component read back
// keeps the path it already had.
void MouseTestComponent::ReadAndWrite(ptstream& stream, direction d, unsigned int) {
  TestComponent::ReadAndWrite(stream, d, 0);
}

void MouseTestComponent::CopyFromPointer(const Persistent* other) {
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
  const char* pattern = device.GetKind() == InputDevice::Kind::touchpad        ? "%s Touchpad"
                        : device.GetKind() == InputDevice::Kind::pointingStick ? "%s Pointing Stick"
                                                                               : "%s Mouse";
  // The pattern is translated before the bus name goes in, so a translation may place "%s"
  // anywhere: "%s Touchpad" with bus "I2C" gives "I2C Touchpad". A translation without "%s" is
  // used as it stands.
  std::string text = Translate(pattern);
  const std::size_t at = text.find("%s");
  return at == std::string::npos ? text : text.replace(at, 2, Translate(device.BusName()));
}

}  // namespace

std::string MouseTestComponent::ID() { return IdentifyFrom(devicesList.c_str()); }

std::string MouseTestComponent::Identify(const XmlObject& command) {
  if (command.GetAttributeValue(mousexml::discovery, "") == mousexml::discoveryByDevices)
    return IdentifyByDevicesFrom(devicesList.c_str());
  return ID();
}

std::optional<std::string> MouseTestComponent::OwnCommand(const XmlObject& command) {
  // An empty optional tells the caller that the command is not one of this component's own.
  if (compare_nocase(command.GetTag(), mousexml::inputDevices, 2147483637) != 0) return std::nullopt;
  return InputDevicesFrom(devicesList.c_str());
}

std::string MouseTestComponent::IdentifyFrom(const char* list) {
  PurgeDevices();  // this is the loaded component
  // Adds at least one device even when the list cannot be read or names no mouse: a USB count of 0
  // alone leads to a "PS/2 Mouse". The discovery by devices answers that case with a warning
  // instead.
  MouseIdFromList(devices, list);
  XmlObject reply;
  reply.SetTag(xmldef::idResult);
  for (Device* device : devices) reply.AddObject(XmlObject(device->ID(false)));
  return reply.GetXmlString();
}

std::string MouseTestComponent::IdentifyByDevicesFrom(const char* list) {
  PurgeDevices();  // this is the loaded component
  // Must be declared before the inventory, whose records are views into it, and stay unchanged
  // while they are used.
  const std::string text = InputDeviceList::ReadFile(list);
  InputDeviceList inventory(text);
  inventory.Judge();
  // The counters keep their meaning: what the mouse count finds in the same list.
  usb_mouse_count = inventory.UsbMice();
  ps2_mouse_count = inventory.Ps2Mice();
  for (const InputDeviceList::Pointer& pointer : inventory.PointingDevices()) {
    // Kind, event handler and name come from the strongest interface, so a touchpad that also has
    // a mouse interface is described as a touchpad.
    const InputDevice& found = *pointer.strongest;
    auto device = std::make_unique<PointingDevice>(mousexml::mouse);
    device->SetCaption(Translate("Mouse"));
    const std::string description = Description(found);
    device->SetDescription(description);
    device->SetFullName(description);
    // "event5" becomes "/dev/input/event5"; without an event handler the field stays empty and no
    // driver property is shown.
    device->SetDevice(found.EventHandler().empty() ? "" : "/dev/input/" + std::string(found.EventHandler()));
    device->SetIRQ("");
    device->SetKernelName(std::string(found.Name()));
    // The set takes over the device only when the insertion succeeds; one it refuses is still
    // owned by the unique_ptr and freed at the end of the pass.
    if (devices.insert(device.get()).second) device.release();
  }
  XmlObject reply;
  reply.SetTag(xmldef::idResult);
  for (Device* device : devices) reply.AddObject(XmlObject(device->ID(false)));
  if (devices.empty())
    reply.AddObject(XmlObject(
        NorvWarning("No pointing device",
                    Translate("The kernel's input-device list names no real mouse, touchpad or pointing stick"))
            .GetXml()));
  return reply.GetXmlString();
}

std::string MouseTestComponent::InputDevicesFrom(const char* list) {
  const std::string text = InputDeviceList::ReadFile(list);
  InputDeviceList inventory(text);
  // Without this step each record would still carry its initial verdict, no mice and
  // noChunkOfItsOwn.
  inventory.Judge();
  XmlObject reply;
  reply.SetTag(mousexml::inputDevices);
  reply.SetAttribute("wordBits", std::to_string(inventory.WordBits()));
  for (const InputDevice& device : inventory.Devices()) reply.AddObject(device.ToXml());
  return reply.GetXmlString();
}
