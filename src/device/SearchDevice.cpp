/*
 * Registers SearchDevice and copies one over another by rebuilding it in place, since Device
 * deletes its assignment operator.
 */
#include "device/SearchDevice.h"

#include <new>

#include "persist/ClassRegistry.h"

ClassRegistrar<SearchDevice> SearchDeviceClassRegistrar;

void SearchDevice::CopyFromPointer(const Persistent* other) {
  auto* source = dynamic_cast<const SearchDevice*>(other);
  if (source == nullptr || source == this) return;
  this->~SearchDevice();
  new (this) SearchDevice(*source);
}
