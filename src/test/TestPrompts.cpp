#include "test/Test.h"

#include <cstddef>

#include "device/Device.h"
#include "framework/NorvError.h"
#include "framework/StringUtil.h"
#include "framework/Translator.h"
#include "framework/xmldef.h"
#include "prompt/ConcurrentPrompt.h"
#include "prompt/Prompt.h"
#include "prompt/SuperLEDPrompt.h"

std::string Test::PromptUserText(const std::string& text, const std::vector<std::string>& items,
                                 const std::string& type, const std::string& width, const std::string& height) {
  if (!interactive) throw NorvError("Invalid Prompt: test is not interactive", "", "");
  std::string promptText = text;
  const int tryNumber = currentTry;
  if (tryNumber > 1) promptText += strprintf(" (%s #%d)", Translate("try").c_str(), tryNumber);
  std::string deviceCaption = "no device caption";
  std::string deviceName = "no device name";
  if (device != nullptr) {
    deviceCaption = device->GetCaption();
    deviceName = device->GetName();
  }
  prompt->Set(name, deviceName, caption.empty() ? name : caption, deviceCaption, GetLoop(), GetRecordNum(), superLedTest,
              blankPromptTitle);
  SetStatus(xmldef::waitingForPrompt);
  const std::string answer = prompt->PromptUserText(promptText, items, type, width, height);
  SetStatus(xmldef::running);
  return answer;
}

int Test::PromptUser(const std::string& text, const std::vector<std::string>& items, const std::string& type,
                     const std::string& width, const std::string& height) {
  return SaturatingAtoi(PromptUserText(text, items, type, width, height));
}

int Test::PromptUser(const std::string& text, const std::string& first, const std::string& second,
                     const std::string& third, const std::string& fourth) {
  std::vector<std::string> items{first};
  for (const std::string* option : {&second, &third, &fourth})
    if (!option->empty()) items.push_back(*option);
  return PromptUser(text, items, "button", "500", "200");
}

ConcurrentPrompt* Test::ConcurrentPromptUser(const std::string& text, const std::vector<std::string>& items,
                                             const std::string& type, const std::string& width,
                                             const std::string& height) {
  auto* concurrent = new ConcurrentPrompt(this, text, items, type, width, height);
  concurrentPrompts.push_back(concurrent);
  concurrent->Ask();
  return concurrent;
}

ConcurrentPrompt* Test::startSuperLEDPrompt() {
  const SuperLEDPrompt table;
  return ConcurrentPromptUser(Translate("Select the device that its LED is blinking"), table.GetCaptions(),
                              "button", "500", "200");
}

std::string Test::SuperLEDResponseString(const ConcurrentPrompt* concurrent) {
  const SuperLEDPrompt table;
  const int row = concurrent->GetResult();
  if (row < 0 || static_cast<std::size_t>(row) >= table.GetCaptions().size()) return "";
  return table.GetCaptions()[row];
}

Prompt* Test::SwitchPrompt(Prompt* newPrompt) {
  // Handing in the current prompt again must not leave the test holding a deleted one.
  if (newPrompt != prompt) {
    delete prompt;
    prompt = newPrompt;
  }
  return newPrompt;
}
