#include "mouse/PointingDevice.h"

#include <new>

#include "framework/Translator.h"
#include "framework/XmlObject.h"
#include "mouse/ButtonTest.h"
#include "persist/ClassRegistry.h"
#include "persist/Streams.h"

ClassRegistrar<PointingDevice> PointingDeviceClassRegistrar;

void PointingDevice::ReadAndWrite(ptstream& stream, direction d, unsigned int) {
  MouseDevice::ReadAndWrite(stream, d, 0);
  // Reading and writing share this sequence, so the name must stay behind the base class's data in
  // both directions.
  Persist(stream, d, kernelName);
}

void PointingDevice::CopyFromPointer(const Persistent* other) {
  auto* source = dynamic_cast<const PointingDevice*>(other);
  if (source == nullptr || source == this) return;
  this->~PointingDevice();
  new (this) PointingDevice(*source);
}

void PointingDevice::DoID(XmlObject& element, bool) {
  AddMouseProperties(element);
  if (!kernelName.empty()) element.AddProperty("KernelName", Translate("Kernel Name"), kernelName, 0);
  AddPointerTest(element);
  AddTestAndId(new ButtonTest(this), element);
}
