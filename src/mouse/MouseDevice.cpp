/*
 * Stores, copies and describes a mouse device. What discovery puts in through the setters is kept
 * as text, and DoID turns the fields that are filled into properties of the device element, then
 * attaches a pointer test. Two persisted fields, extraText and extraNumber, are not shown there.
 */
#include "mouse/MouseDevice.h"

#include <new>

#include "framework/Translator.h"
#include "framework/XmlObject.h"
#include "framework/xmldef.h"
#include "mouse/PointerTest.h"
#include "mouse/mousexml.h"
#include "persist/ClassRegistry.h"
#include "persist/Streams.h"

ClassRegistrar<MouseDevice> MouseDeviceClassRegistrar;

// The same calls serve both directions, so their order is the layout of the stream: a field moved,
// added or dropped here makes data written before unreadable.
void MouseDevice::ReadAndWrite(ptstream& stream, direction d, unsigned int) {
  Device::ReadAndWrite(stream, d, 0);
  Persist(stream, d, irq);
  Persist(stream, d, emulate3Buttons);
  Persist(stream, d, deviceFile);
  Persist(stream, d, fullName);
  Persist(stream, d, extraText);
  Persist(stream, d, protocol);
  Persist(stream, d, extraNumber);
  Persist(stream, d, baudRate);
  Persist(stream, d, sampleRate);
  Persist(stream, d, resolution);
  Persist(stream, d, emulate3Timeout);
}

void MouseDevice::CopyFromPointer(const Persistent* other) {
  auto* source = dynamic_cast<const MouseDevice*>(other);
  // Null and objects of another class fail the cast and leave this device as it is. The self test
  // matters because the destructor below would otherwise destroy the source before it is copied.
  if (source == nullptr || source == this) return;
  this->~MouseDevice();
  new (this) MouseDevice(*source);
}

std::string MouseDevice::GetClassName() const { return mousexml::mouseDevice; }

void MouseDevice::DoID(XmlObject& element, bool) {
  AddMouseProperties(element);
  AddPointerTest(element);
}

void MouseDevice::AddMouseProperties(XmlObject& element) const {
  element.SetAttribute(xmldef::category, Translate("Input Devices") + "|" + Translate("Mouse"));
  element.SetAttribute(xmldef::caption, caption);
  element.SetAttribute(xmldef::description, description);
  if (!irq.empty()) {
    XmlObject property;
    property.SetTag(xmldef::property);
    property.SetAttribute(xmldef::name, mousexml::irq);
    property.SetAttribute(xmldef::caption, Translate("IRQ Number"));
    property.SetAttribute(xmldef::value, irq);
    element.AddObject(property);
  }
  // Shown in this order, which is not the order of the fields.
  const struct {
    const std::string& value;
    const char* key;
    const char* caption;
  } shown[] = {
      {emulate3Buttons, "XEMU3", "Emulate 3 Buttons"}, {protocol, "XMousetype", "Protocol"},
      {fullName, "Mousetype", "Type"},                 {deviceFile, "device", "device driver"},
      {baudRate, "BaudRate", "Baud Rate"},             {sampleRate, "SampleRate", "Sample Rate"},
      {resolution, "Resolution", "Resolution"},        {emulate3Timeout, "Emulate3Timeout", "Emulation Timeout"},
  };
  // A mouse from NewMouse fills only two of these, so it shows "Type" and then "device driver"
  // with /dev/mouse.
  for (const auto& field : shown)
    if (!field.value.empty()) element.AddProperty(field.key, Translate(field.caption), field.value, 0);
}

void MouseDevice::AddPointerTest(XmlObject& element) {
  // Handed to AddTest and not deleted here; it is still read afterwards for its description.
  auto* test = new PointerTest(this);
  AddTest(test);
  element.AddObject(XmlObject(test->GetXmlString()));
}
