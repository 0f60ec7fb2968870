#pragma once
#include <string>

#include "component/TestComponent.h"

// The component of this library: one template mouse in the catalogue, the machine's mice
// in the identification.
class MouseTestComponent : public TestComponent {
 public:
  MouseTestComponent() = default;
  explicit MouseTestComponent(const std::string&) {}
  MouseTestComponent(const MouseTestComponent& other) = default;
  ~MouseTestComponent() override = default;

  void ReadAndWrite(ptstream& stream, direction d, unsigned int version) override;
  void CopyFromPointer(const Persistent* other) override;
  const char* GetRealClassName() const override { return "MouseTestComponent"; }
  Persistent* CreateCopy() const override { return new MouseTestComponent(*this); }

  void Initialize() override;
  std::string Catalog() override;
  std::string ID() override;
  // ID over any kernel input-device list: discovery reads `devicesList`.
  std::string IdentifyFrom(const char* devicesList);
};
