/*
 * Turns a stored node path and kernel name back into records of the list given, and collects the
 * event nodes to watch. InputDeviceList folds the records into physical devices; each record with
 * an event node is then the device's own, another pointing device's, or left out. The nodes keep
 * their paths and names as strings of their own, since the inventory ends with the constructor.
 */
#include "input/WatchedNodes.h"

#include "framework/Substitute.h"
#include "framework/Translator.h"
#include "input/InputDeviceList.h"

namespace {

// Follows the folding of PointingDevices(): the entry's first record itself, or one with the same
// physical path. A record that does not point may share that path too, so callers ask IsPointing()
// first.
const InputDeviceList::Pointer* PointerOf(const std::vector<InputDeviceList::Pointer>& pointers,
                                          const InputDevice& record) {
  for (const InputDeviceList::Pointer& pointer : pointers)
    if (pointer.first == &record ||
        (!record.PhysicalDevice().empty() && pointer.first->PhysicalDevice() == record.PhysicalDevice()))
      return &pointer;
  return nullptr;
}

}  // namespace

WatchedNodes::WatchedNodes(std::string_view list, const std::string& node, const std::string& name) {
  const std::string prefix = "/dev/input/";
  if (node.compare(0, prefix.size(), prefix) != 0) return;
  const std::string_view handler = std::string_view(node).substr(prefix.size());
  const InputDeviceList inventory(list);
  const std::vector<InputDeviceList::Pointer> pointers = inventory.PointingDevices();
  const InputDevice* stored = nullptr;
  for (const InputDevice& record : inventory.Devices())
    if (record.EventHandler() == handler && record.Name() == name) stored = &record;
  if (stored == nullptr) return;
  found = true;
  // Entries are compared by address below, so `pointers` must not change from here on. Null when
  // the stored record does not point: then that record alone is ours.
  const InputDeviceList::Pointer* underTest = stored->IsPointing() ? PointerOf(pointers, *stored) : nullptr;
  std::vector<Node> others;
  for (const InputDevice& record : inventory.Devices()) {
    if (record.EventHandler().empty()) continue;
    const bool ours =
        &record == stored || (record.IsPointing() && underTest && PointerOf(pointers, record) == underTest);
    const InputDeviceList::Pointer* pointer = ours || !record.IsPointing() ? nullptr : PointerOf(pointers, record);
    if (!ours && pointer == nullptr) continue;
    // The name is the whole device's, but the touchpad flag and the capabilities are this
    // record's: the mouse interface of a touchpad gets the touchpad's name and a false flag.
    Node watched{prefix + std::string(record.EventHandler()),
                 std::string(ours ? stored->Name() : pointer->strongest->Name()), ours,
                 record.GetKind() == InputDevice::Kind::touchpad, record.GetCapabilities()};
    (ours ? nodes : others).push_back(std::move(watched));
  }
  for (Node& other : others) nodes.push_back(std::move(other));
}

std::string WatchedNodes::NotFoundReason(const std::string& node) {
  return Substitute(Translate("the device under test is no longer at %s: identify the devices again"), {node});
}
