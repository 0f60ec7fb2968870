/*
 * Runs the button test on the event nodes of one device. DoRun() finds the device again in the
 * current list, opens its nodes, prompts the user, drops the input that was waiting, and feeds
 * what follows to a ButtonChecklist. It returns true when the checklist is complete and false when
 * canceled; a failed setup, an unplugged device and an expired time limit leave it as a NorvError.
 */
#include "mouse/ButtonTest.h"

#include <poll.h>

#include <chrono>
#include <new>
#include <vector>

#include "framework/Debug.h"
#include "framework/NorvError.h"
#include "framework/Substitute.h"
#include "framework/Translator.h"
#include "framework/XmlObject.h"
#include "input/EventNode.h"
#include "input/WatchedNodes.h"
#include "mouse/ButtonChecklist.h"
#include "mouse/MouseTestComponent.h"
#include "mouse/PointingDevice.h"
#include "mouse/mousexml.h"
#include "persist/ClassRegistry.h"

ClassRegistrar<ButtonTest> ButtonTestClassRegistrar;

namespace {

using Clock = std::chrono::steady_clock;
// The longest wait for input, and so about the longest a cancel goes unnoticed in the loop.
constexpr int pollMilliseconds = 20;

// A run that cannot start: the device is not where the identification found it, or its
// nodes cannot be read.
[[noreturn]] void NotSetUp(const std::string& why) { throw NorvError(mousexml::notSetUp, why, ""); }
// Marked as not returning, which lets DoRun() end in a call to it without a return value.
[[noreturn]] void NotDetected(const std::string& why) {
  throw NorvError("mouse button or movement not detected", why, "");
}

}  // namespace

ButtonTest::ButtonTest(PointingDevice* pointing) : Test(mousexml::buttonTest, pointing) {
  caption = Translate("Mouse Button Test");
  description = Translate("Verifies that every button of the device and its movement work");
  fieldtest = true;
  interactive = true;
  quick = true;
  complete = true;
  singleThread = true;
}

// The test adds no stored fields of its own, so the base class does all the work, with version 0
// whatever the caller passed.
void ButtonTest::ReadAndWrite(ptstream& stream, direction d, unsigned int) { Test::ReadAndWrite(stream, d, 0); }

void ButtonTest::CopyFromPointer(const Persistent* other) {
  auto* source = dynamic_cast<const ButtonTest*>(other);
  // The check for itself has to come before the destructor: the copy is built from `source`, which
  // would be destroyed by then.
  if (source == nullptr || source == this) return;
  this->~ButtonTest();
  new (this) ButtonTest(*source);
}

bool ButtonTest::DoRun(const XmlObject&) {
  dbgprintf("ButtonTest::DoRun\n");
  // A null device gives null here as well and ends in the same error.
  auto* pointing = dynamic_cast<PointingDevice*>(device);
  if (pointing == nullptr || pointing->DeviceFile().empty()) NotSetUp(Translate("the device has no event node"));
  const std::string list = MouseTestComponent::ReadDevicesListOfCurrent();
  const WatchedNodes watched(list, pointing->DeviceFile(), pointing->KernelName());
  if (!watched.Found())
    NotSetUp(WatchedNodes::NotFoundReason(pointing->DeviceFile()));

  std::vector<EventNode> nodes;
  std::vector<Capabilities> capabilities;
  for (const WatchedNodes::Node& node : watched.Nodes()) {
    // Other devices' nodes are not even opened, so their clicks cannot complete an item.
    if (!node.underTest) continue;
    nodes.emplace_back(node.path);
    if (!nodes.back().IsOpen() || !nodes.back().CheckNotGrabbed())
      NotSetUp(Substitute(Translate("cannot read the device's events (%s)"), {nodes.back().Problem()}));
    capabilities.push_back(node.capabilities);
  }
  ButtonChecklist checklist(capabilities);

  PromptUser(Substitute(Translate("Press OK, then press and release every button of '%s' and move it."),
                        {pointing->KernelName()}),
             Translate("OK"), "", "", "");
  if (IsCanceled()) return false;

  // What the device did before the prompt was answered does not count.
  for (EventNode& node : nodes)
    if (!node.Discard()) NotDetected(node.UnpluggedReason());
  const auto progress = [&](const std::optional<std::string>& done) {
    // Runs from 10 towards 90: with four items, one done gives 30 and three give 70. Divides by
    // Total(), so it must not be called while that is 0.
    SetStep(checklist.Caption(done), static_cast<unsigned int>(10 + 80 * checklist.Completed() / checklist.Total()),
            100);
  };
  // Has to stay ahead of the first progress() call, which would divide by zero.
  if (checklist.Total() == 0) return true;
  // The run's last events tell of nothing still wanted.
  struct CaptionClearer {
    Test& test;
    // Runs on every way out from here: success, cancel, and the exceptions of NotDetected().
    ~CaptionClearer() { test.ClearOperationCaption(); }
  } clearer{*this};
  progress(std::nullopt);

  // The clock starts after the prompt, so the time the user takes to answer is not counted.
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(timeLimitSeconds);
  std::vector<input_event> records;
  std::vector<pollfd> ready(nodes.size());
  while (Clock::now() < limit) {
    if (IsCanceled()) return false;
    for (std::size_t i = 0; i < nodes.size(); ++i) ready[i] = {nodes[i].Descriptor(), POLLIN, 0};
    // A timeout and an interrupted call both go round again, to look at the cancel and the limit.
    if (poll(ready.data(), ready.size(), pollMilliseconds) <= 0) continue;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      // Any flag leads to a read, not only POLLIN: poll() also reports hang-ups and errors
      // unasked, and the failing read then tells of the unplugged device.
      if (ready[i].revents == 0) continue;
      records.clear();
      if (!nodes[i].Read(records)) NotDetected(nodes[i].UnpluggedReason());
      for (const input_event& record : records) {
        const std::optional<std::string> done = checklist.Take(record);
        if (!done) continue;
        // Checked before progress(), so no caption with an empty list of wanted items is shown;
        // the rest of the batch is dropped.
        if (checklist.Done()) return true;
        progress(done);
      }
    }
  }
  NotDetected(Substitute(Translate("time limit of %s seconds reached: %s"),
                         {std::to_string(timeLimitSeconds), checklist.Missing()}));
}
