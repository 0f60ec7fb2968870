#pragma once
#include <string>
#include <vector>

// Sends a test's prompt requests to the front end and extracts the answers.
class Prompt {
 public:
  Prompt() = default;
  virtual ~Prompt() = default;

  void Set(std::string testName, std::string deviceName, std::string testLabel, std::string deviceCaption,
           int loop, int recordNumber, bool superLed, bool blankTitle);
  // Sends one prompt and returns the answer's value attribute ("" when it has none).
  std::string PromptUserText(const std::string& text, const std::vector<std::string>& items,
                             const std::string& type, const std::string& width, const std::string& height);

  virtual void WriteEventLog(std::string title, std::string text);
  virtual std::string GetPromptResponse(std::string request);

  const std::vector<std::string>& GetItems() const { return items; }

 private:
  std::string testName;
  std::string deviceName;
  std::string testLabel;
  std::string deviceCaption;
  int loop = 0;
  int recordNumber = 0;
  bool superLed = false;
  bool blankTitle = false;
  std::vector<std::string> items;
};
