#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "component/DeviceSetGate.h"
#include "util/Thread.h"

class Test;
class TestComponent;

// A prompt asked on a thread of its own; the test reads the answer once finished.
class ConcurrentPrompt : public Thread {
 public:
  ConcurrentPrompt(Test* test, const std::string& text, const std::vector<std::string>& items,
                   const std::string& type, const std::string& width, const std::string& height);
  void run() override;
  // Starts the prompt's thread. A prompt whose thread cannot be created is finished at once,
  // unanswered, so that a test waiting for it does not wait forever.
  bool Ask();
  // Destroyed while the prompt is still open, it waits for the answer: its thread calls into
  // the test and into this object until then.
  ~ConcurrentPrompt() override;

  // -1 until the front end has answered: no answer position can be negative.
  int GetResult() const { return result.load(); }

 private:
  std::atomic<int> result{-1};
  Test* test;
  // The component of the command that started the prompt, which its thread talks to; held
  // while the thread asks, so that a call from the callback cannot free it under the thread.
  TestComponent* component;
  std::weak_ptr<TestComponent> keeper;
  // Taken by Ask on the asking command's thread, handed to the prompt's thread: the component
  // held, and its devices in use, so that no identification frees the test under the prompt.
  std::shared_ptr<TestComponent> held;
  std::unique_ptr<DeviceSetGate::Pass> pass;
  std::string text;
  std::vector<std::string> items;
  std::string type;
  std::string width;
  std::string height;
};
