/*
 * Tracks which commands are inside a component, under a mutex that is held only while a pass is
 * entered or left, not while the command runs. The constructor checks first and counts afterwards,
 * so a refusal changes nothing and, having thrown, runs no destructor. The destructor takes back
 * the one entry its use made.
 */
#include "component/DeviceSetGate.h"

#include "framework/NorvError.h"
#include "framework/Translator.h"

namespace {
NorvError DevicesInUse(const std::string& command) {
  NorvError error(Translate("Devices in use"), command, "");
  error.CrossReference("frontEnd", "frontEnd");
  return error;
}
}  // namespace

DeviceSetGate::Pass::Pass(DeviceSetGate& gate, Use use, const std::string& command) : gate(gate), use(use) {
  std::unique_lock<std::mutex> lock(gate.mutex);
  switch (use) {
    case Use::identification:
      // The thread is not compared here, so an identification started from within another is
      // refused too.
      if (gate.identifying || gate.users > 0 || gate.catalogues > 0) throw DevicesInUse(command);
      gate.identifying = true;
      gate.identifier = std::this_thread::get_id();
      break;
    case Use::catalogue:
      if (gate.identifying) throw DevicesInUse(command);
      ++gate.catalogues;
      break;
    case Use::devices:
      if (gate.identifying) throw DevicesInUse(command);
      ++gate.users;
      break;
    case Use::save:
      // Called back from the identification itself, the save finds the devices complete.
      gate.identificationEnded.wait(lock, [&gate] {
        return !gate.identifying || gate.identifier == std::this_thread::get_id();
      });
      // Counted as a user, so an identification that arrives during the save is refused.
      ++gate.users;
      break;
  }
}

DeviceSetGate::Pass::~Pass() {
  std::lock_guard<std::mutex> lock(gate.mutex);
  switch (use) {
    case Use::identification:
      gate.identifying = false;
      gate.identifier = std::thread::id();
      // Several saves may be waiting, and all of them can enter together.
      gate.identificationEnded.notify_all();
      break;
    case Use::catalogue: --gate.catalogues; break;
    case Use::devices:
    case Use::save: --gate.users; break;
  }
}

bool DeviceSetGate::CatalogueInProcess() const {
  std::lock_guard<std::mutex> lock(mutex);
  return catalogues > 0;
}
