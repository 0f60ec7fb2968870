// Inputs the fuzz targets (fuzz/) found, kept as regressions and driven the way the targets
// drive the library: through the exported functions, every text checked to be whole XML.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/FrontEnd.h"

namespace {

class FuzzRegression : public FrontEndTest {
 protected:
  std::string ReadState() const {
    std::ifstream in(state, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteState(const std::string& bytes) const {
    std::ofstream(state, std::ios::binary | std::ios::trunc) << bytes;
  }

  // A reply, or every text the callback received, is one well-formed element (or empty).
  static void ExpectWholeXml(const std::string& text) {
    if (text.empty()) return;
    EXPECT_TRUE(XmlNode::Parse(text)) << text;
  }
  void ExpectEverythingReceivedWholeXml() {
    for (const std::string& text : fe.Received()) ExpectWholeXml(text);
  }
};

// fuzz_persistence: a device caption restored with NUL bytes in it cut the "Test Started"
// entry short at the first NUL, so the front end got a broken element.
TEST_F(FuzzRegression, NulBytesInRestoredTextsLeaveEveryTextWholeXml) {
  fe.Initialize(Init());
  fe.RegisterCallback();
  fe.Execute("<id/>");
  fe.Uninitialize(Save().c_str());
  std::string bytes = ReadState();
  // The first device's caption follows its name.
  const std::size_t caption = bytes.find("Mouse", bytes.find("mouse0"));
  ASSERT_NE(caption, std::string::npos);
  bytes[caption] = '\0';
  bytes[caption + 1] = '\0';
  WriteState(bytes);

  fe.Initialize(Init());
  fe.RegisterCallback();
  fe.ClearReceived();
  // Retries out of range end the run before any window, after its "Test Started" entry.
  const char* const commands[] = {"<runTest device=\"mouse0\" test=\"pointerTest\" retries=\"9\"/>",
                                  "<cancelTest device=\"mouse0\" test=\"pointerTest\"/>", "<catalog/>"};
  for (const char* command : commands) ExpectWholeXml(fe.Execute(command));
  ExpectEverythingReceivedWholeXml();
  const auto entries = fe.ReceivedElements("diagEvent");
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front().Attribute("description"), "use - Mouse Pointer Test");
}

}  // namespace
