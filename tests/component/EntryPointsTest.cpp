// The exported functions as a front end calls them: lifecycle, reply stacks, persistence.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stack>
#include <string>
#include <vector>

#include "component/EntryPoints.h"
#include "device/Device.h"
#include "framework/Debug.h"
#include "framework/NorvError.h"
#include "persist/Streams.h"
#include "support/Doubles.h"
#include "support/ScratchDirectory.h"

namespace {

const char* const versionCommand = "<getDiagVersion/>";
const std::string uninitializedReply = "<error errorCode=\"\" key=\"Uninitialized Test Component\"/>";

// Serves both Initialize and Uninitialize, which read the same persistentFilename attribute. The
// values are inserted unescaped, so they must not contain XML special characters.
std::string InitXml(const std::string& file, const std::string& component = "libzandrel.so") {
  return "<init persistentFilename=\"" + file + "\" component=\"" + component + "\"/>";
}

// Follows the order of the component's device set. A component must be loaded, since the pointer
// is used unchecked.
std::vector<std::string> DeviceNames() {
  std::vector<std::string> names;
  for (auto it = pTestComponent.load()->BeginDevices(); it != pTestComponent.load()->EndDevices(); ++it)
    names.push_back((*it)->GetName());
  return names;
}

// A file that cannot be opened gives an empty string, the same as an empty file; callers that care
// check existence separately.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates first, so a shorter damaged version leaves no tail of the longer file before it.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// `freeLast` must pop this very stack; paired with the other one, the loop would not end.
void FreeAll(std::stack<char*>& stack, void (*freeLast)()) {
  while (!stack.empty()) freeLast();
}

// Every test starts and ends without a component, with empty stacks and debug output off.
class EntryPoints : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  // Uninitialize(nullptr) drops the component without saving. Replies outlive the component, so
  // both stacks are drained separately, and debug output is reset because Initialize does not
  // switch it off.
  static void Clean() {
    Uninitialize(nullptr);
    FreeAll(executeXMLCommandResultStack, &FreeLastExecuteXMLCommandResult);
    FreeAll(setCallbackResultStack, &FreeLastSetCallbackResult);
    EnableDebugOutput(false);
  }

  // Saves a component holding a few devices (one with interfaces) and returns the file's bytes.
  std::string SaveSampleComponent() {
    // The same XML names the file for loading and for saving. The devices go in out of name order,
    // and the function leaves no component loaded.
    Initialize(InitXml(file).c_str());
    auto& devices = pTestComponent.load()->GetDevices();
    devices.insert(new FakeDevice("mouse10", false));
    devices.insert(new FakeDevice("mouse2", false));
    auto* keyboard = new FakeDevice("keyboard0", false);
    keyboard->AddInterface("usb0", "USB", "Bus", sibling);
    keyboard->AddInterface("hub", "Hub", "", parent);
    devices.insert(keyboard);
    Uninitialize(InitXml(file).c_str());
    return ReadFile(file);
  }

  ScratchDirectory scratch;
  // Must stay below `scratch`: members are initialized in declaration order, and this one uses the
  // directory.
  std::string file = scratch.File("component.dat");
};

TEST_F(EntryPoints, IsInitializedIsTrueExactlyWhileAComponentIsLoaded) {
  EXPECT_FALSE(IsInitialized());
  Initialize("<init/>");
  EXPECT_TRUE(IsInitialized());
  Uninitialize(nullptr);
  EXPECT_FALSE(IsInitialized());
}

TEST_F(EntryPoints, BeforeInitializeEveryReplyIsTheUninitializedError) {
  char* command = ExecuteXMLCommand(versionCommand);
  char* callback = SetCallback(&RecordingCallback::Callback);
  // Comparing with a std::string compares the text; the checks on the stack tops further down
  // compare addresses, so the stack must hold the very pointer the caller received.
  EXPECT_EQ(command, uninitializedReply);
  EXPECT_EQ(callback, uninitializedReply);
  ASSERT_EQ(executeXMLCommandResultStack.size(), 1u);
  EXPECT_EQ(executeXMLCommandResultStack.top(), command);
  ASSERT_EQ(setCallbackResultStack.size(), 1u);
  EXPECT_EQ(setCallbackResultStack.top(), callback);
  FreeLastExecuteXMLCommandResult();
  FreeLastSetCallbackResult();
  EXPECT_TRUE(executeXMLCommandResultStack.empty());
  EXPECT_TRUE(setCallbackResultStack.empty());
}

TEST_F(EntryPoints, ReleasesAreLastInFirstOutOnBothStacks) {
  Initialize("<init/>");
  struct Case {
    std::stack<char*>& stack;
    std::function<char*()> reply;
    void (*freeLast)();
  };
  // Each row pairs a stack with the call that pushes to it and the release that pops it, so both
  // stacks go through the same sequence.
  std::vector<Case> cases = {
      {executeXMLCommandResultStack, [] { return ExecuteXMLCommand(versionCommand); },
       &FreeLastExecuteXMLCommandResult},
      {setCallbackResultStack, [] { return SetCallback(&RecordingCallback::Callback); }, &FreeLastSetCallbackResult},
  };
  for (Case& c : cases) {
    char* first = c.reply();
    char* second = c.reply();
    // Both replies have the same text, but the first is not yet released, so the second needs a
    // buffer of its own.
    ASSERT_NE(first, second);
    EXPECT_EQ(c.stack.top(), second);
    c.freeLast();
    ASSERT_EQ(c.stack.size(), 1u);
    EXPECT_EQ(c.stack.top(), first);
    c.freeLast();
    EXPECT_TRUE(c.stack.empty());
    c.freeLast();  // an empty stack is harmless
    EXPECT_TRUE(c.stack.empty());
  }
}

TEST_F(EntryPoints, SetCallbackAnswersSuccessAndNullCallbackMakesEventsFail) {
  Initialize("<init/>");
  // A null callback is accepted here; the failure shows up later, when a command has to send an
  // event.
  EXPECT_STREQ(SetCallback(nullptr), "<diagOutput type=\"setCallback\" status=\"Success\"/>");
  try {
    ExecuteXMLCommand("<id/>");
    FAIL() << "no error";
  } catch (const NorvError& error) {
    EXPECT_EQ(error.GetCaption(), "Event callback not registered!");
  }
  EXPECT_TRUE(executeXMLCommandResultStack.empty());  // no reply on an error
}

TEST_F(EntryPoints, NullOrMalformedTextRaisesInvalidXml) {
  Initialize("<init/>");
  RecordingCallback::Reset();
  SetCallback(&RecordingCallback::Callback);
  // In order: null, empty, unclosed, no element at all, two roots. The cast is needed because the
  // elements of a braced list must agree on one type.
  for (const char* text : {static_cast<const char*>(nullptr), "", "<open>", "plain words", "<a/><b/>"}) {
    SCOPED_TRACE(text == nullptr ? "null" : text);
    try {
      ExecuteXMLCommand(text);
      ADD_FAILURE() << "no error";
    } catch (const NorvError& error) {
      EXPECT_EQ(error.GetCaption(), "Invalid XML");
    }
  }
  EXPECT_TRUE(executeXMLCommandResultStack.empty());
  EXPECT_TRUE(RecordingCallback::Texts().empty());  // parse errors are not the dispatcher's to log
  // A component was loaded until now, so a failed Initialize does not keep the old one.
  EXPECT_THROW(Initialize(nullptr), NorvError);
  EXPECT_FALSE(IsInitialized());
}

TEST_F(EntryPoints, SavedComponentIsRestoredUnderTheNewName) {
  ASSERT_FALSE(FileExists(file));
  Initialize(InitXml(file, "first.so").c_str());
  ASSERT_NE(dynamic_cast<FakeComponent*>(pTestComponent.load()), nullptr);
  EXPECT_TRUE(DeviceNames().empty());
  EXPECT_EQ(pTestComponent.load()->GetComponentName(), "first.so");
  pTestComponent.load()->GetDevices().insert(new FakeDevice("mouse10", false));
  pTestComponent.load()->GetDevices().insert(new FakeDevice("mouse2", false));
  pTestComponent.load()->GetDevices().insert(new FakeDevice("keyboard0", false));
  // Installs a callback before saving, so that its absence after the restore shows it was not
  // written to the file.
  RecordingCallback::Install(*pTestComponent);
  Uninitialize(InitXml(file, "first.so").c_str());
  ASSERT_TRUE(FileExists(file));

  Initialize(InitXml(file, "second.so").c_str());
  ASSERT_NE(dynamic_cast<FakeComponent*>(pTestComponent.load()), nullptr);
  // Digits compare by value: mouse2 comes before mouse10, whereas plain text order would put it
  // after. The insertion order was different again.
  EXPECT_EQ(DeviceNames(), (std::vector<std::string>{"keyboard0", "mouse2", "mouse10"}));
  // The name comes from the new init text, not from the saved "first.so".
  EXPECT_EQ(pTestComponent.load()->GetComponentName(), "second.so");
  EXPECT_FALSE(pTestComponent.load()->CatalogInProcess());
  EXPECT_THROW(pTestComponent.load()->SendEventNotification("<x/>"), NorvError);  // the callback is not saved
}

TEST_F(EntryPoints, UninitializeWithoutAFileNameWritesNothing) {
  // No text, no attribute and an empty attribute all mean that nothing is saved.
  for (const char* xml : {static_cast<const char*>(nullptr), "<end/>", "<end persistentFilename=\"\"/>"}) {
    Initialize(InitXml(file).c_str());
    Uninitialize(xml);
    EXPECT_FALSE(IsInitialized());
    EXPECT_FALSE(FileExists(file));
  }
  Uninitialize(InitXml(file).c_str());  // nothing loaded: nothing to write
  EXPECT_FALSE(FileExists(file));
}

TEST_F(EntryPoints, FailedSaveReportsNothingAndKeepsWhatWasThere) {
  const std::string missingDirectory = scratch.File("missing/component.dat");
  const std::string directory = scratch.File("taken");
  std::filesystem::create_directory(directory);
  // The first target lies in a directory that does not exist, the second is itself a directory. In
  // both cases the component is still unloaded and no error reaches the caller.
  for (const std::string& target : {missingDirectory, directory}) {
    SCOPED_TRACE(target);
    Initialize("<init/>");
    EXPECT_NO_THROW(Uninitialize(InitXml(target).c_str()));
    EXPECT_FALSE(IsInitialized());
  }
  EXPECT_FALSE(std::filesystem::exists(missingDirectory));
  EXPECT_TRUE(std::filesystem::is_directory(directory));
  // The one remaining entry is the directory "taken".
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 1);  // no temporary left
}

TEST_F(EntryPoints, FileExistsMeansOpensForReadingWithoutWaiting) {
  std::ofstream(scratch.File("plain")) << "x";
  ASSERT_EQ(::mkfifo(scratch.File("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(scratch.File("missing")));
  EXPECT_TRUE(FileExists(scratch.File("plain")));
  // A directory counts as existing too, so Initialize may be handed one as its file and must cope
  // with it.
  EXPECT_TRUE(FileExists(scratch.Path()));
  EXPECT_TRUE(FileExists(scratch.File("fifo")));  // no writer: would block a plain open
}

TEST_F(EntryPoints, InitializeTwiceDiscardsTheFirstComponentUnsaved) {
  Initialize(InitXml(file).c_str());
  pTestComponent.load()->GetDevices().insert(new FakeDevice("mouse0", false));
  // Uses the same file name on purpose: had the first component been saved, the file would exist
  // and mouse0 would come back.
  Initialize(InitXml(file).c_str());
  EXPECT_FALSE(FileExists(file));
  EXPECT_TRUE(DeviceNames().empty());
}

TEST_F(EntryPoints, OnlyDebugEnabledOneSwitchesDebugOutputOn) {
  struct Case {
    const char* value;
    bool on;
  };
  // The "1" row has to stay last, because the check after the loop relies on debug output still
  // being on.
  for (const Case& c : {Case{"true", false}, Case{"0", false}, Case{"", false}, Case{"yes", false}, Case{"1", true}}) {
    EnableDebugOutput(false);
    Initialize((std::string("<init debugEnabled=\"") + c.value + "\"/>").c_str());
    EXPECT_EQ(DebugOutputEnabled(), c.on) << c.value;
  }
  Initialize("<init debugEnabled=\"0\"/>");  // never switched off here
  EXPECT_TRUE(DebugOutputEnabled());
}

// A file that yields no component leaves a usable new one and says so on the debug channel.
TEST_F(EntryPoints, DamagedPersistenceFileStartsANewComponent) {
  const std::string good = SaveSampleComponent();
  // Guards the fixed offsets used below against a file too short to hold them.
  ASSERT_GT(good.size(), 40u);
  ASSERT_EQ(good.substr(9, 13), "FakeComponent");  // marker, 8-byte length, class name
  // Overwrites bytes in place without changing the length, so the offsets behind the damage still
  // hold.
  auto changed = [&good](std::size_t at, const std::string& bytes) {
    std::string damaged = good;
    damaged.replace(at, bytes.size(), bytes);
    return damaged;
  };
  std::string deviceRoot;
  {
    optstream out(scratch.File("device.dat").c_str());
    FakeDevice device("mouse0", false);
    // Builds a well-formed file whose root object is a device, to show that readable content of
    // the wrong kind is refused as well.
    out << static_cast<const Persistent*>(&device);
    ASSERT_TRUE(out.close());
    deviceRoot = ReadFile(scratch.File("device.dat"));
  }
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Offsets follow the layout checked above: the marker at 0, the name length in bytes 1 to 8, the
  // 13-character name from 9, and so the device count at 9 + 13 = 22. The absurd values fill all
  // eight bytes of their field.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"null root", std::string(1, '\0')},
      {"truncated", good.substr(0, good.size() / 2)},
      {"wrong marker", changed(0, "\x07")},
      {"unknown class", changed(9, "X")},
      {"absurd name length", changed(1, std::string(8, '\xff'))},
      {"absurd device count", changed(22, std::string(8, '\x7f'))},
      {"trailing bytes", good + "x"},
      {"root is a device", deviceRoot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file, c.bytes);
    ::testing::internal::CaptureStderr();
    // Debug output is switched on by the same call that reads the file, so the message about the
    // damage is captured.
    Initialize(("<init debugEnabled=\"1\" persistentFilename=\"" + file + "\" component=\"after\"/>").c_str());
    const std::string debug = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(IsInitialized());
    EXPECT_NE(dynamic_cast<FakeComponent*>(pTestComponent.load()), nullptr);
    EXPECT_TRUE(DeviceNames().empty());
    EXPECT_EQ(pTestComponent.load()->GetComponentName(), "after");
    // The message has to name the file, so that a user can tell which one was ignored.
    EXPECT_NE(debug.find(file), std::string::npos) << debug;
    Uninitialize(nullptr);
  }
  Initialize(InitXml(scratch.Path()).c_str());  // a directory opens, but holds no component
  ASSERT_TRUE(IsInitialized());
  EXPECT_TRUE(DeviceNames().empty());
}

// Every truncation and many byte flips of a real file: never a crash, never a half-loaded
// library (run under AddressSanitizer this also shows no leak and no double free).
TEST_F(EntryPoints, FuzzedPersistenceFilesNeverBreakInitialize) {
  const std::string good = SaveSampleComponent();
  // Baseline: the untouched file restores all three devices, so a count of zero below means the
  // file was rejected.
  Initialize(InitXml(file).c_str());
  ASSERT_EQ(DeviceNames(), (std::vector<std::string>{"keyboard0", "mouse2", "mouse10"}));
  Uninitialize(nullptr);

  // Returns how many devices came back; zero stands for a fresh component. Unloading with null
  // leaves the file as written.
  auto load = [this](const std::string& bytes) {
    WriteFile(file, bytes);
    Initialize(InitXml(file).c_str());
    EXPECT_TRUE(IsInitialized());
    EXPECT_NE(dynamic_cast<FakeComponent*>(pTestComponent.load()), nullptr);
    const std::size_t devices = pTestComponent.load()->GetDevices().size();
    Uninitialize(nullptr);
    return devices;
  };
  // Covers each proper prefix, starting with the empty file. The full length is left out because
  // it loads normally.
  for (std::size_t length = 0; length < good.size(); ++length)
    EXPECT_EQ(load(good.substr(0, length)), 0u) << "truncated to " << length;
  int restored = 0;
  for (std::size_t at = 0; at < good.size(); ++at) {
    // The masks flip the lowest bit, the highest bit and all eight. None is zero, so the byte
    // always changes.
    for (unsigned char mask : {0x01, 0x80, 0xff}) {
      std::string flipped = good;
      flipped[at] = static_cast<char>(flipped[at] ^ mask);
      if (load(flipped) != 0) ++restored;
    }
  }
  RecordProperty("fileBytes", static_cast<int>(good.size()));
  RecordProperty("flipsRestored", restored);
  // Flips inside names and flags still make a readable file; the rest start afresh.
  EXPECT_GT(restored, 0);
  // There are three flips per byte, so a 100-byte file gives 300 loads. Reaching that number would
  // mean that no flip was ever noticed.
  EXPECT_LT(restored, static_cast<int>(3 * good.size()));
}

}  // namespace
