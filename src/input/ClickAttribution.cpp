#include "input/ClickAttribution.h"

#include <utility>

namespace {

bool IsButton(const input_event& record) {
  return record.type == EV_KEY && record.code >= BTN_MOUSE && record.code <= BTN_TASK &&
         (record.value == 0 || record.value == 1);
}

bool StartsTouch(const input_event& record) {
  return (record.type == EV_KEY && record.code == BTN_TOUCH && record.value == 1) ||
         (record.type == EV_ABS && record.code == ABS_MT_TRACKING_ID && record.value >= 0);
}

}  // namespace

ClickAttribution::ClickAttribution(std::vector<Node> nodes) : nodes(std::move(nodes)), dropping(this->nodes.size()) {}

void ClickAttribution::Read(std::size_t node, const input_event& record, Clock::time_point at) {
  if (node >= nodes.size()) return;
  // After SYN_DROPPED the kernel's frame is incomplete up to the next SYN_REPORT: nothing in
  // it can be trusted.
  if (record.type == EV_SYN && record.code == SYN_DROPPED) {
    dropping[node] = true;
    return;
  }
  if (dropping[node]) {
    if (record.type == EV_SYN && record.code == SYN_REPORT) dropping[node] = false;
    return;
  }
  Forget(at);
  if (IsButton(record))
    buttons.push_back({at, node, record.value == 1, false});
  else if (nodes[node].touchpad && StartsTouch(record))
    touches.push_back({at, node});
}

ClickAttribution::Verdict ClickAttribution::Report(bool press, Clock::time_point at) {
  Forget(at);  // what is left lies within the windows
  for (Button& button : buttons) {
    if (button.used || button.press != press) continue;
    button.used = true;
    const Node& node = nodes[button.node];
    if (node.underTest) return {Source::device, ""};
    return {Source::otherDevice, node.device};
  }
  if (!touches.empty()) return {Source::tap, nodes[touches.back().node].device};
  return {Source::noDevice, ""};
}

// Records too old to decide any report to come.
void ClickAttribution::Forget(Clock::time_point now) {
  while (!buttons.empty() && now - buttons.front().at > buttonWindow) buttons.pop_front();
  while (!touches.empty() && now - touches.front().at > touchWindow) touches.pop_front();
}
