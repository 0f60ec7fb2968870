/*
 * Tells the clicks of the device under test from those of other pointing devices by reading their
 * event nodes. The constructor ends in one of three states: device not found, found but not
 * watchable (`problem` says why), or watching, with a ClickAttribution in `rule`. While watching,
 * ReadNodes() feeds the kernel's records to the rule, and Judge() then asks it about each press or
 * release the window reported, so the nodes must be read first.
 */
#include "mouse/ClickWatch.h"

#include <algorithm>
#include <cstring>

#include "framework/Debug.h"
#include "framework/Substitute.h"
#include "framework/Translator.h"
#include "input/WatchedNodes.h"


ClickWatch::ClickWatch(std::string_view list, const std::string& storedNode, const std::string& storedName)
    : node(storedNode), kernelName(storedName) {
  // An old kernel's device may have no event node: nothing tells which device clicks.
  if (storedNode.empty()) {
    // Counts as found although nothing was looked up, so that the run can go on unwatched.
    found = true;
    problem = Translate("the device has no event node");
    return;
  }
  const WatchedNodes watched(list, storedNode, storedName);
  found = watched.Found();
  if (!found) return;
  std::vector<ClickAttribution::Node> ruled;
  // `ruled`, `underTest` and `nodes` grow together: one index means the same node in all three,
  // and ReadNodes() passes that index to the rule.
  for (const WatchedNodes::Node& candidate : watched.Nodes()) {
    EventNode opened(candidate.path);
    if (opened.IsOpen() && opened.CheckNotGrabbed()) {
      ruled.push_back({candidate.device, candidate.underTest, candidate.touchpad});
      underTest.push_back(candidate.underTest);
      nodes.push_back(std::move(opened));
    } else if (candidate.underTest) {
      // The first problem is kept. One unreadable node of the device gives up the whole watch,
      // since clicks arriving through it could not be credited to the device.
      if (problem.empty()) problem = opened.Problem();
    } else {
      // Clicks of a device whose node another program holds do not reach the display server.
      dbgprintf("Not watching %s: %s\n", candidate.path.c_str(), std::strerror(opened.Error()));
    }
  }
  if (problem.empty()) {
    rule = std::make_unique<ClickAttribution>(std::move(ruled));
  } else {
    // With no nodes left, ReadNodes() never reaches the null rule, and the descriptors opened so
    // far are not waited on.
    nodes.clear();
    underTest.clear();
  }
}

std::string ClickWatch::NotFoundReason() const {
  return WatchedNodes::NotFoundReason(node);
}

std::string ClickWatch::UnwatchedSentence() const {
  if (Watching()) return "";
  return Substitute(Translate("This window cannot tell which device clicked (%s): use only '%s'"),
                    {problem, kernelName});
}

// Nodes no longer open are skipped, so a position in the result is not an index into `nodes`.
std::vector<int> ClickWatch::Descriptors() const {
  std::vector<int> descriptors;
  for (const EventNode& opened : nodes)
    if (opened.IsOpen()) descriptors.push_back(opened.Descriptor());
  return descriptors;
}

bool ClickWatch::ReadNodes(Clock::time_point now) {
  std::vector<input_event> records;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    records.clear();
    // A bounded number of reads, so that a flooding node cannot hold the window's reports.
    for (int reads = 0; reads < 16 && nodes[i].Read(records) && !records.empty(); ++reads) {
      // All records of one call get the same time, the caller's `now`, not the one the kernel put
      // in them.
      for (const input_event& record : records) rule->Read(i, record, now);
      records.clear();
    }
    // Only a node of the device under test ends the run; another device may be unplugged freely.
    // The first reason stays, so every later call returns false too.
    if (nodes[i].Ended() && underTest[i] && unplugged.empty())
      unplugged = nodes[i].UnpluggedReason();
  }
  return unplugged.empty();
}

void ClickWatch::Drain() {
  for (EventNode& opened : nodes) opened.Discard();
}

std::string ClickWatch::UnpluggedReason() const { return unplugged; }

// Call only while Watching(): the rule is null otherwise.
ClickWatch::Verdict ClickWatch::Judge(bool press, Clock::time_point at) {
  const ClickAttribution::Verdict verdict = rule->Report(press, at);
  using Source = ClickAttribution::Source;
  if (verdict.source == Source::device) return {true, ""};
  // Only presses are tallied, so a rejected click, which is a press and a release, counts once;
  // the release still gets its verdict.
  if (press) {
    // Same source and same device share one count: three clicks of one other mouse make a single
    // entry with 3.
    const auto same = std::find_if(rejected.begin(), rejected.end(), [&](const auto& entry) {
      return entry.first.source == verdict.source && entry.first.device == verdict.device;
    });
    if (same != rejected.end())
      ++same->second;
    else
      rejected.push_back({verdict, 1});
  }
  switch (verdict.source) {
    case Source::otherDevice:
      return {false, Substitute(Translate("That click came from '%s', not from the mouse under test ('%s')"),
                                {verdict.device, kernelName})};
    case Source::tap:
      return {false, Substitute(Translate("That was a tap on '%s': press a button of the mouse under test"),
                                {verdict.device})};
    default:
      return {false, Translate("That click came from no input device of this machine")};
  }
}

std::string ClickWatch::RejectedSummary() const {
  using Source = ClickAttribution::Source;
  std::string summary;
  for (const auto& [source, count] : rejected) {
    // One and many have whole sentences of their own, as a translation may differ in more than the
    // number.
    const bool one = count == 1;
    const std::string number = std::to_string(count);
    std::string part;
    if (source.source == Source::otherDevice)
      part = one ? Substitute(Translate("1 click came from '%s'"), {source.device})
                 : Substitute(Translate("%s clicks came from '%s'"), {number, source.device});
    else if (source.source == Source::tap)
      part = one ? Substitute(Translate("1 tap on '%s'"), {source.device})
                 : Substitute(Translate("%s taps on '%s'"), {number, source.device});
    else
      part = one ? Translate("1 click came from no input device of this machine")
                 : Substitute(Translate("%s clicks came from no input device of this machine"), {number});
    summary += (summary.empty() ? "" : ", ") + part;
  }
  // Two clicks of 'A' and then a tap on 'B' give " (2 clicks came from 'A', 1 tap on 'B')"; the
  // leading blank lets the caller append it directly to a sentence.
  return summary.empty() ? "" : " (" + summary + ")";
}
