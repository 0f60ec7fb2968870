/*
 * Keeps the tally of what a user still has to do with a pointing device. The constructor derives
 * the wanted items from the capabilities of all its nodes, and Take() ticks them off record by
 * record. Counts and texts are worked out from the same flags whenever they are asked for, so they
 * cannot drift apart. An item once done stays done.
 */
#include "mouse/ButtonChecklist.h"

#include "framework/Substitute.h"
#include "framework/Translator.h"

namespace {

struct ButtonTexts {
  unsigned code;
  const char* name;
  const char* neverPressed;
  const char* notReleased;
};
// The order here is the order in which buttons appear in captions and in the reasons for a
// failure.
constexpr ButtonTexts buttonTexts[] = {
    {BTN_LEFT, "left", "left button never pressed", "left button not released"},
    {BTN_RIGHT, "right", "right button never pressed", "right button not released"},
    {BTN_MIDDLE, "middle", "middle button never pressed", "middle button not released"},
    {BTN_SIDE, "side", "side button never pressed", "side button not released"},
    {BTN_EXTRA, "extra", "extra button never pressed", "extra button not released"},
};

// The checklist takes its codes from this same table, so the search finds them and the last return
// is not reached.
const ButtonTexts& TextsOf(unsigned code) {
  for (const ButtonTexts& texts : buttonTexts)
    if (texts.code == code) return texts;
  return buttonTexts[0];
}

void Append(std::string& list, const std::string& item, const char* separator) {
  list += (list.empty() ? "" : separator) + item;
}

}  // namespace

ButtonChecklist::ButtonChecklist(const std::vector<Capabilities>& nodes) {
  bool clickpad = false;
  for (const Capabilities& node : nodes) {
    clickpad |= node.HasProperty(INPUT_PROP_BUTTONPAD);
    // Both axes have to come from one node and be of one kind: REL_X on one node and REL_Y on
    // another ask for no movement.
    movementWanted |= (node.HasRelative(REL_X) && node.HasRelative(REL_Y)) ||
                      (node.HasAbsolute(ABS_X) && node.HasAbsolute(ABS_Y)) ||
                      (node.HasAbsolute(ABS_MT_POSITION_X) && node.HasAbsolute(ABS_MT_POSITION_Y));
  }
  for (const ButtonTexts& texts : buttonTexts) {
    if (clickpad && texts.code != BTN_LEFT) continue;  // the whole pad is its one button
    // One entry per button, however many nodes have it; a press on any of the nodes then serves
    // for it.
    for (const Capabilities& node : nodes)
      if (node.HasKey(texts.code)) {
        buttons.push_back({texts.code});
        break;
      }
  }
}

std::optional<std::string> ButtonChecklist::Take(const input_event& record) {
  if (record.type == EV_KEY) {
    for (Button& button : buttons) {
      // Further clicks of a finished button end here and report nothing, so each button is
      // announced once.
      if (button.code != record.code || button.released) continue;
      if (record.value == 1) button.pressed = true;
      // A release counts only after a press was seen: a button already held when reading began
      // sends its 0 first and stays wanted.
      if (record.value == 0 && button.pressed) {
        button.released = true;
        return Translate(TextsOf(button.code).name);
      }
    }
    return std::nullopt;
  }
  // Once both axes have moved, later movement records stop here, so "movement" is reported a
  // single time.
  if (!movementWanted || (x.moved && y.moved)) return std::nullopt;
  const bool wasMoving = x.moved && y.moved;
  if (record.type == EV_REL && record.value != 0) {
    if (record.code == REL_X) x.moved = true;
    if (record.code == REL_Y) y.moved = true;
  } else if (record.type == EV_ABS) {
    Axis* axis = record.code == ABS_X || record.code == ABS_MT_POSITION_X   ? &x
                 : record.code == ABS_Y || record.code == ABS_MT_POSITION_Y ? &y
                                                                            : nullptr;
    if (axis) {
      // The first position is only a starting point, since a kernel position is no movement by
      // itself: 500, 500, 512 sets moved at the third record. Single-touch and multitouch
      // positions feed the same axis.
      axis->moved |= axis->last && *axis->last != record.value;
      axis->last = record.value;
    }
  }
  if (!wasMoving && x.moved && y.moved) return Translate("movement");
  return std::nullopt;
}

bool ButtonChecklist::Done() const { return Completed() == Total(); }

unsigned ButtonChecklist::Completed() const {
  // Both axes together make one item, as in Total(): with five buttons and movement the total is
  // 6, and two released buttons plus movement along X alone give 2.
  unsigned done = movementWanted && x.moved && y.moved ? 1 : 0;
  for (const Button& button : buttons) done += button.released ? 1 : 0;
  return done;
}

unsigned ButtonChecklist::Total() const { return static_cast<unsigned>(buttons.size()) + (movementWanted ? 1 : 0); }

std::string ButtonChecklist::StillWanted() const {
  std::string wanted;
  for (const Button& button : buttons)
    if (!button.released) Append(wanted, Translate(TextsOf(button.code).name), ", ");
  if (movementWanted && !(x.moved && y.moved))
    Append(wanted,
           x.moved   ? Translate("movement along Y")
           : y.moved ? Translate("movement along X")
                     : Translate("movement"),
           ", ");
  return wanted;
}

std::string ButtonChecklist::Caption(const std::optional<std::string>& done) const {
  const std::string wanted = StillWanted();
  if (done && wanted.empty()) return Substitute(Translate("%s done"), {*done});
  if (done) return Substitute(Translate("%s done; still wanted: %s"), {*done, wanted});
  return Substitute(Translate("still wanted: %s"), {wanted});
}

std::string ButtonChecklist::Missing() const {
  std::string missing;
  for (const Button& button : buttons)
    if (!button.released)
      Append(missing, Translate(button.pressed ? TextsOf(button.code).notReleased : TextsOf(button.code).neverPressed),
             "; ");
  // At most one of the two movement texts is added: the next line needs x.moved, this one its
  // opposite. With neither axis moved the text is the plain "no movement".
  if (movementWanted && !x.moved) Append(missing, Translate(y.moved ? "no movement along X" : "no movement"), "; ");
  if (movementWanted && x.moved && !y.moved) Append(missing, Translate("no movement along Y"), "; ");
  return missing;
}
