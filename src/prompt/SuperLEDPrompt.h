#pragma once
#include <string>
#include <vector>

// The LED-identification table: one row per device kind, the row number being the answer.
class SuperLEDPrompt {
 public:
  SuperLEDPrompt() { getItems(); }

  const std::vector<std::string>& GetCaptions() const { return captions; }
  const std::vector<std::string>& GetImages() const { return images; }
  const std::vector<std::string>& GetHotKeys() const { return hotKeys; }

  // The untranslated rows, for prompts that need hot keys and images by position.
  static std::size_t RowCount();
  static const char* HotKey(std::size_t row);
  static const char* Image(std::size_t row);

 private:
  void getItems();

  std::vector<std::string> captions;  // translated when the table is built
  std::vector<std::string> images;
  std::vector<std::string> hotKeys;
};
