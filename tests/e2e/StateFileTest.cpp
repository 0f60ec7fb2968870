// Persistence files a front end's machine may hold, restored and saved through the exported
// functions: a device saved mid-run, files that are no component at all, and saves into
// places the plain temporary-and-rename cannot reach.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "e2e/FrontEnd.h"
#include "support/ScratchDirectory.h"

namespace {

class StateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fe.Loaded()) << fe.LoadError();
    fe.Uninitialize(nullptr);
    fe.ClearReceived();
  }
  void TearDown() override { fe.Uninitialize(nullptr); }

  void Start(const std::string& file) {
    fe.Initialize("<init persistentFilename=\"" + file + "\" component=\"libzandrel.so\"/>");
    fe.RegisterCallback();
  }
  void SaveTo(const std::string& file) { fe.Uninitialize(("<uninit persistentFilename=\"" + file + "\"/>").c_str()); }
  static std::string Attribute(const std::string& reply, const char* name) {
    pugi::xml_document doc;
    return Root(doc, reply).attribute(name).value();
  }
  // The state after an identification, as the library saved it.
  std::string IdentifiedState() {
    const std::string file = scratch.File("identified.state");
    Start(file);
    fe.Execute("<id/>");
    SaveTo(file);
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  FrontEnd& fe = FrontEnd::Get();
  ScratchDirectory scratch;
};

// A process that died during a run, or a save made while a run was inside, leaves the busy
// byte set; the restored device must still take a run.
TEST_F(StateFile, DeviceSavedBusyIsRestoredFree) {
  std::string bytes = IdentifiedState();
  // The device's name, then its busy byte.
  const std::string name = std::string("\x06\0\0\0\0\0\0\0", 8) + "mouse0";
  const std::size_t at = bytes.find(name);
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(bytes[at + name.size()], '\0');
  bytes[at + name.size()] = '\1';
  const std::string file = scratch.Write("busy.state", bytes);

  Start(file);
  // Retries out of range end the run before its window: failed, never blocked.
  EXPECT_EQ(Attribute(fe.Execute("<runTest device=\"mouse0\" test=\"pointerTest\" retries=\"9\"/>"), "currentState"),
            "failed");
  SaveTo(file);
  std::ifstream in(file, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The byte keeps its place in the file.
  const std::size_t savedAt = saved.find(name);
  ASSERT_NE(savedAt, std::string::npos);
  EXPECT_EQ(saved[savedAt + name.size()], '\0');
}

}  // namespace
