#pragma once
#include <linux/input.h>

#include <optional>
#include <string>
#include <vector>

#include "input/Capabilities.h"

// What the button test still waits for: every button the kernel says the device has
// (BTN_LEFT to BTN_EXTRA; a clickpad has its one) pressed and released, and movement along
// both axes, relative or absolute. No I/O: fed the records of the device's nodes.
class ButtonChecklist {
 public:
  // The capabilities of each of the device's nodes.
  explicit ButtonChecklist(const std::vector<Capabilities>& nodes);

  // Takes one record; the item it completed ("left", "movement"), translated, if any.
  std::optional<std::string> Take(const input_event& record);
  bool Done() const;
  // "left done; still wanted: right, middle, movement" after `done`, or "still wanted: ..."
  // without; translated.
  std::string Caption(const std::optional<std::string>& done) const;
  // What never came: "middle button never pressed; no movement along Y", translated.
  std::string Missing() const;
  // The share done, out of Total().
  unsigned Completed() const;
  unsigned Total() const;

 private:
  struct Button {
    unsigned code;
    bool pressed = false;
    bool released = false;
  };
  struct Axis {
    bool moved = false;
    std::optional<int> last;  // the absolute position seen last
  };

  std::string StillWanted() const;

  std::vector<Button> buttons;
  bool movementWanted = false;
  Axis x, y;
};
