/*
 * Defines a plain, freely copyable record of names and a role, which lets a device copy its whole
 * interface list by value.
 */
#pragma once
#include <cstdint>
#include <string>

#include "persist/Persistent.h"

// These numbers are written to the stream, so renumbering them would change the meaning of saved
// roles.
enum InterfaceRole : std::int32_t { parent = 0, child = 1, sibling = 2 };

// One link of a device to another device, held by value.
class Interface : public Persistent {
 public:
  Interface() = default;
  Interface(const std::string& name, const std::string& caption, const std::string& description,
            InterfaceRole role);
  Interface(const Interface& other) = default;
  Interface& operator=(const Interface& other) = default;

  void ReadAndWrite(ptstream& stream, direction d, unsigned int version) override;
  void CopyFromPointer(const Persistent* other) override;
  const char* GetRealClassName() const override { return "Interface"; }
  // The caller owns the copy.
  Persistent* CreateCopy() const override { return new Interface(*this); }

  std::string name;
  std::string caption;
  std::string description;
  InterfaceRole role = parent;
};
