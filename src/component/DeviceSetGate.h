#pragma once
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Keeps an identification, which replaces a component's devices, apart from every command
// that uses them. A command that would have to wait for another thread is refused instead,
// so that no call, re-entrant ones from the callback included, can deadlock; only a save
// waits for an identification on another thread to end.
class DeviceSetGate {
 public:
  enum class Use {
    identification,  // replaces the devices: refused while anything else uses them
    catalogue,       // names its template device bare: refused during an identification
    devices,         // a run, cancel, diagnosis or device action: refused during an identification
    save,            // reads the devices: waits for an identification on another thread
  };

  // Admits one command for its lifetime; a refused one raises the "Devices in use" error,
  // its content the refused command's name.
  class Pass {
   public:
    Pass(DeviceSetGate& gate, Use use, const std::string& command);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

   private:
    DeviceSetGate& gate;
    Use use;
  };

  DeviceSetGate() = default;
  DeviceSetGate(const DeviceSetGate&) = delete;
  DeviceSetGate& operator=(const DeviceSetGate&) = delete;

  bool CatalogueInProcess() const;

 private:
  mutable std::mutex mutex;
  std::condition_variable identificationEnded;
  int users = 0;       // runs, cancels, diagnoses, device actions and saves inside
  int catalogues = 0;  // catalogues being built
  bool identifying = false;
  std::thread::id identifier;  // the thread of the identification in progress
};
