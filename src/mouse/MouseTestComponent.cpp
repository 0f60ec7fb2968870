#include "mouse/MouseTestComponent.h"

#include <memory>
#include <new>

#include "device/Device.h"
#include "framework/Translator.h"
#include "framework/XmlObject.h"
#include "framework/xmldef.h"
#include "mouse/MouseDevice.h"
#include "mouse/Mouseid.h"
#include "mouse/mousexml.h"
#include "persist/ClassRegistry.h"

ClassRegistrar<MouseTestComponent> MouseTestComponentClassRegistrar;

TestComponent* CreateTestComponent(const std::string& text) { return new MouseTestComponent(text); }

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

std::string MouseTestComponent::ID() { return IdentifyFrom(nullptr); }

std::string MouseTestComponent::IdentifyFrom(const char* devicesList) {
  PurgeDevices();  // this is the loaded component
  if (devicesList == nullptr)
    MouseId(devices);
  else
    MouseIdFromList(devices, devicesList);
  XmlObject reply;
  reply.SetTag(xmldef::idResult);
  for (Device* device : devices) reply.AddObject(XmlObject(device->ID(false)));
  return reply.GetXmlString();
}
