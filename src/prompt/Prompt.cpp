/*
 * Turns a test's question into an XML request, logs it, hands it to the component of the calling
 * thread and returns the value attribute of the reply. The test, device, loop and record number in
 * the request come from stored fields, so Set must have run before PromptUserText. Logging and
 * sending go through two virtual methods, which a derived class can replace without touching how
 * the request is built.
 */
#include "prompt/Prompt.h"

#include "component/ComponentScope.h"
#include "component/TestComponent.h"
#include "framework/Translator.h"
#include "framework/XmlObject.h"
#include "framework/xmldef.h"
#include "prompt/SuperLEDPrompt.h"

void Prompt::Set(std::string newTestName, std::string newDeviceName, std::string newTestLabel,
                 std::string newDeviceCaption, int newLoop, int newRecordNumber, bool newSuperLed,
                 bool newBlankTitle) {
  testName = std::move(newTestName);
  deviceName = std::move(newDeviceName);
  testLabel = std::move(newTestLabel);
  deviceCaption = std::move(newDeviceCaption);
  loop = newLoop;
  recordNumber = newRecordNumber;
  superLed = newSuperLed;
  blankTitle = newBlankTitle;
}

std::string Prompt::PromptUserText(const std::string& text, const std::vector<std::string>& newItems,
                                   const std::string& type, const std::string& width, const std::string& height) {
  // Kept untranslated so that GetItems can return the options of the latest prompt.
  items = newItems;
  XmlObject request;
  request.SetTag(xmldef::diagPrompt);
  request.SetAttribute(xmldef::test, testName);
  request.SetAttribute(xmldef::device, deviceName);
  request.SetAttribute(xmldef::type, type);
  request.SetAttribute(xmldef::width, width);
  request.SetAttribute(xmldef::height, height);
  request.SetAttribute(xmldef::loop, loop, 10);
  request.SetAttribute(xmldef::recordNum, recordNumber, 10);
  // A blank title wins over the LED title; when neither flag is set the request carries no title
  // attribute at all.
  if (blankTitle)
    request.SetAttribute(xmldef::titleCaption, "  ");
  else if (superLed)
    request.SetAttribute(xmldef::titleCaption, Translate("Super LED Test"));
  request.SetContent(text);
  for (std::size_t i = 0; i < items.size(); ++i) {
    XmlObject option;
    option.SetTag(xmldef::option);
    option.SetAttribute(xmldef::caption, Translate(items[i]));
    // The table has twelve rows; options past it carry neither hot key nor image.
    if (superLed && i < SuperLEDPrompt::RowCount()) {
      option.SetAttribute(xmldef::hotkey, SuperLEDPrompt::HotKey(i));
      option.SetAttribute(xmldef::image, SuperLEDPrompt::Image(i));
    }
    request.AddObject(option);
  }

  // Captions are preferred and names stand in for empty ones: device "cd0" without a caption,
  // label "Read" and text "Insert disc" log "cd0 - Read;Insert disc".
  WriteEventLog(Translate("Test Prompts User"), (deviceCaption.empty() ? deviceName : deviceCaption) + " - " +
                                                    (testLabel.empty() ? testName : testLabel) + ";" + text);
  const std::string answer = GetPromptResponse(request.GetXmlString());
  // No component, or a front end answering null: the empty answer, as for a missing value.
  if (answer.empty()) return "";
  return XmlObject(answer).GetAttributeValue(xmldef::value, "");
}

void Prompt::WriteEventLog(std::string title, std::string text) {
  // On a thread without a current component the entry is dropped silently.
  if (TestComponent* component = ComponentScope::Current()) component->WriteEventLog(title, text);
}

std::string Prompt::GetPromptResponse(std::string request) {
  TestComponent* component = ComponentScope::Current();
  return component == nullptr ? "" : component->SendEventNotification(request);
}
