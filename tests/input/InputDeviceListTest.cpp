// The kernel's input-device list read record by record.
#include <gtest/gtest.h>

#include <string>

#include "input/InputDeviceList.h"

namespace {

// The same records, whatever their place in the list: after blank lines of every kind the
// kernel's reader takes for blank, and with a last line without a newline.
TEST(InputDeviceListWherever, RecordsReadTheSameAtEveryPlaceInTheList) {
  const std::string list = InputDeviceList::ReadFile(ZANDREL_FIXTURES "/thinkpad-split-names.txt");
  ASSERT_FALSE(list.empty());
  const std::string unended = list.substr(0, list.find_last_not_of('\n') + 1);
  const InputDeviceList want(list);
  ASSERT_EQ(want.Devices().size(), 7u);
  for (const char* blank : {"\n", " \r\n", "\t \t   \n"}) {
    for (std::size_t lines = 0; lines <= 70; ++lines) {
      std::string before;
      for (std::size_t i = 0; i < lines; ++i) before += blank;
      for (const std::string* text : {&list, &unended}) {
        const std::string shifted = before + *text;
        const InputDeviceList got(shifted);
        SCOPED_TRACE(std::to_string(lines) + " blank lines of " + std::to_string(std::string(blank).size()) +
                     (text == &unended ? " bytes, no final newline" : " bytes"));
        EXPECT_EQ(got.WordBits(), want.WordBits());
        ASSERT_EQ(got.Devices().size(), want.Devices().size());
        for (std::size_t i = 0; i < want.Devices().size(); ++i) {
          const InputDevice& a = want.Devices()[i];
          const InputDevice& b = got.Devices()[i];
          EXPECT_EQ(b.Begin(), a.Begin() + before.size());
          // Without the final newline, the last record ends a character earlier.
          const bool cut = text == &unended && i + 1 == want.Devices().size();
          EXPECT_EQ(b.Text(), cut ? a.Text().substr(0, a.Text().size() - 1) : a.Text());
          EXPECT_EQ(b.Name(), a.Name());
          EXPECT_EQ(b.EventHandler(), a.EventHandler());
          EXPECT_EQ(b.PhysicalDevice(), a.PhysicalDevice());
          EXPECT_EQ(b.GetKind(), a.GetKind());
          EXPECT_EQ(b.IsVirtual(), a.IsVirtual());
          EXPECT_EQ(b.BusName(), a.BusName());
        }
      }
    }
  }
}

// What cannot be read is an empty list, and a list far beyond any kernel's is read only in part.
TEST(InputDeviceListFile, UnreadableIsEmptyAndLongIsCut) {
  EXPECT_EQ(InputDeviceList::ReadFile(ZANDREL_FIXTURES "/no-such-file.txt"), "");
  EXPECT_EQ(InputDeviceList::ReadFile(ZANDREL_FIXTURES), "");  // a directory
  EXPECT_EQ(InputDeviceList::ReadFile("/dev/zero").size(), InputDeviceList::maximumSize);
}

}  // namespace
