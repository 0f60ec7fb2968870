/*
 * Checks a test object's life outside a run: its starting values, what a copy shares, what it
 * deletes, and how it is written to and read from a stream. FillFields gives the fields
 * recognisable values, and the copy and round-trip cases look for them afterwards. The stream
 * format is compared with bytes built independently by the Bytes helper. The last case saves one
 * object over and over on a second thread while the main thread cancels and restarts it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "framework/NorvError.h"
#include "framework/xmldef.h"
#include "persist/ClassRegistry.h"
#include "persist/Streams.h"
#include "prompt/Prompt.h"
#include "support/Doubles.h"
#include "test/ScriptedTest.h"
#include "test/TextParameter.h"

namespace {

// A static object, so the class is registered before any case runs and can be created again from
// the class name stored in a stream.
ClassRegistrar<ScriptedTest> scriptedTestRegistrar;

// Counts its own destruction.
class CountingPrompt : public Prompt {
 public:
  // Keeps a reference to the caller's counter, which must outlive the prompt.
  explicit CountingPrompt(int& deleted) : deleted(deleted) {}
  ~CountingPrompt() override { ++deleted; }

 private:
  int& deleted;
};

// Every persisted field with a value of its own, and the transient ones set too.
void FillFields(ScriptedTest& test) {
  ::Test::RunState run;
  run.loop = 11;
  // Negative, so that losing the sign on the way through a stream would show.
  run.recordNum = -12;
  run.canceled = true;
  run.retries = 4;
  run.currentTry = 3;
  run.status = xmldef::failed;
  run.percentComplete = 57;
  run.operationCaption = "Operation";
  run.cpu = 6;
  test.SetRunState(run);
  test.caption = "Caption";
  test.description = "Description";
  test.interactive = true;
  test.requiresEquipment = true;
  test.quick = true;
  test.localOnly = true;
  test.fieldtest = true;
  test.runMeNow = true;
  test.disableUITime = 90;
  test.unavailable = "Unavailable";
  test.superLedTest = true;
  test.blankPromptTitle = true;
  test.output << "written";
}

// The run fields FillFields set, as a copy or a restored test must carry them.
void ExpectFilledRunFields(const ScriptedTest& test) {
  const ::Test::RunState run = test.GetRunState();
  EXPECT_EQ(run.loop, 11);
  EXPECT_EQ(run.recordNum, -12);
  EXPECT_TRUE(run.canceled);
  EXPECT_TRUE(test.IsCanceled());
  EXPECT_EQ(run.retries, 4);
  EXPECT_EQ(run.currentTry, 3);
  EXPECT_EQ(run.status, xmldef::failed);
  EXPECT_EQ(run.percentComplete, 57);
  EXPECT_EQ(run.operationCaption, "Operation");
  EXPECT_EQ(run.cpu, 6);
}

// The process id keeps test processes running side by side from using the same file.
std::string TempPath(const char* name) {
  return ::testing::TempDir() + "/" + name + "." + std::to_string(getpid());
}

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The stand-in's encodings, little-endian.
struct Bytes {
  std::string text;
  Bytes& Int(std::int32_t value) {
    // Lowest byte first: -12 becomes F4 FF FF FF. The cast to unsigned comes before the shift so
    // that negative values have a fixed bit pattern.
    for (int i = 0; i < 4; ++i) text += static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xff);
    return *this;
  }
  Bytes& Count(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) text += static_cast<char>((value >> (8 * i)) & 0xff);
    return *this;
  }
  Bytes& Bool(bool value) {
    text += static_cast<char>(value ? 1 : 0);
    return *this;
  }
  Bytes& String(const std::string& value) {
    // A string is its length in eight bytes followed by its characters without a terminator, so
    // "probe" takes 8 + 5 = 13 bytes.
    Count(value.size());
    text += value;
    return *this;
  }
};

TEST(TestObject, NamedConstructorStartsEmpty) {
  FakeDevice device("dev", false);
  ScriptedTest test("probe", &device);
  EXPECT_EQ(test.GetName(), "probe");
  EXPECT_EQ(test.GetDevice(), &device);
  const ::Test::RunState run = test.GetRunState();
  for (const std::string& text : {test.caption, test.description, run.status, run.operationCaption, test.unavailable})
    EXPECT_EQ(text, "");
  for (int number : {run.loop, run.recordNum, run.retries, run.currentTry, run.percentComplete, run.cpu,
                     test.disableUITime})
    EXPECT_EQ(number, 0);
  for (bool flag : {test.IsCanceled(), test.interactive, test.requiresMedia, test.requiresEquipment,
                    test.requiresWindow, test.quick, test.complete, test.localOnly, test.singleThread, test.fieldtest,
                    test.destructive, test.runMeNow, test.romTest, test.blankPromptTitle, test.superLedTest})
    EXPECT_FALSE(flag);
  EXPECT_TRUE(test.parameters.GetParameters().empty());
  EXPECT_TRUE(test.concurrentPrompts.empty());
  EXPECT_NE(test.prompt, nullptr);
}

TEST(TestObject, IsBlockedOnlyWhenItsDeviceIsBusy) {
  // Without a device there is no busy flag to ask, and the answer is false.
  ScriptedTest orphan("orphan", nullptr);
  EXPECT_FALSE(orphan.IsBlocked());
  FakeDevice device("dev", false);
  ScriptedTest test("probe", &device);
  EXPECT_FALSE(test.IsBlocked());
  device.SetBusyFlag(true);
  EXPECT_TRUE(test.IsBlocked());
}

TEST(TestObject, CopyCarriesTheFieldsButHasItsOwnPromptAndOutput) {
  FakeDevice device("dev", false);
  TextParameter parameter("speed", "Speed", "");
  ScriptedTest source("probe", &device);
  FillFields(source);
  source.AddParameter(&parameter);
  source.errorObject = XmlObject(NorvError("Broken", "x", "").GetXml());
  // Gives the source a measurable age. The copy takes over the start time, so its elapsed time
  // must be at least 0.02 seconds, whereas a clock started by the copy would be near 0.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));

  ScriptedTest copy(source);
  EXPECT_EQ(copy.GetDevice(), &device);
  EXPECT_NE(copy.prompt, nullptr);
  EXPECT_NE(copy.prompt, source.prompt);
  EXPECT_TRUE(copy.concurrentPrompts.empty());
  EXPECT_EQ(copy.output.str(), "");
  // The copy holds the same parameter pointers as the source, not parameters of its own.
  EXPECT_EQ(copy.parameters.GetParameters(), std::vector<Parameter*>{&parameter});
  EXPECT_EQ(copy.errorObject.GetXmlString(), source.errorObject.GetXmlString());
  EXPECT_EQ(copy.GetXmlString(), source.GetXmlString());
  EXPECT_GE(copy.GetElapsedSeconds(), 0.02);
  EXPECT_TRUE(copy.superLedTest);
  EXPECT_TRUE(copy.blankPromptTitle);
  ExpectFilledRunFields(copy);
}

TEST(TestObject, DeletingATestDeletesItsPromptOnceAndNoParameter) {
  int deleted = 0;
  // Lives outside the block below, so it can still be read after the test is gone. A test that
  // deleted its parameters would make this pointer delete the same object again.
  auto parameter = std::make_unique<TextParameter>("speed", "", "");
  {
    FakeDevice device("dev", false);
    ScriptedTest test("probe", &device);
    test.AddParameter(parameter.get());
    // The test takes ownership of the new prompt and deletes it in its destructor, which the
    // counter confirms happens once.
    test.SwitchPrompt(new CountingPrompt(deleted));
  }
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(parameter->GetName(), "speed");
}

// The file format: the 27 fields in their fixed order after the class name.
TEST(TestObject, WritesThePersistedFieldsInOrder) {
  ScriptedTest test("probe", nullptr);
  FillFields(test);
  const std::string path = TempPath("test-fields");
  {
    optstream out(path.c_str());
    out << static_cast<const Persistent*>(&test);
    // The stream has to be closed before the file is read back, so that all bytes are there to
    // compare.
    ASSERT_TRUE(out.close());
  }
  Bytes expected;
  expected.text += '\x01';
  expected.String("ScriptedTest").String("probe");
  expected.text += '\x00';  // no device
  expected.Int(11).Int(-12).Bool(true).Int(4).Int(3).String("Caption").String("Description").String("failed");
  expected.Int(57).String("Operation").Int(6);
  // The twelve flags alternate in stored order, starting with interactive, so swapping two
  // neighbours changes the bytes. The super LED flag, the blank title flag and the output are set
  // as well but do not appear.
  for (bool flag : {true, false, true, false, true, false, true, false, true, false, true, false}) expected.Bool(flag);
  expected.Int(90).String("Unavailable");
  EXPECT_EQ(FileBytes(path), expected.text);
  std::remove(path.c_str());
}

TEST(TestObject, ReadingBackRestoresThePersistedFieldsOnly) {
  FakeDevice device("dev", false);
  device.SetCaption("Device caption");
  TextParameter parameter("speed", "", "");
  ScriptedTest test("probe", &device);
  FillFields(test);
  test.AddParameter(&parameter);
  const std::string path = TempPath("test-roundtrip");
  {
    optstream out(path.c_str());
    out << static_cast<const Persistent*>(&test);
    ASSERT_TRUE(out.close());
  }
  iptstream in(path.c_str());
  ::Test* read = nullptr;
  in >> read;
  std::unique_ptr<::Test> owned(read);
  ASSERT_NE(read, nullptr);
  // Reading creates a new device along with the test, and the test does not delete it, so the case
  // takes ownership of both.
  std::unique_ptr<Device> readDevice(read->GetDevice());
  std::remove(path.c_str());

  // The cast to a reference throws if the stream produced another class, which fails the case.
  auto& restored = dynamic_cast<ScriptedTest&>(*read);
  ASSERT_NE(readDevice, nullptr);
  EXPECT_EQ(readDevice->GetName(), "dev");
  EXPECT_EQ(readDevice->GetCaption(), "Device caption");
  EXPECT_EQ(XmlObject(restored.GetXmlString()).GetAttributes(), XmlObject(test.GetXmlString()).GetAttributes());
  ExpectFilledRunFields(restored);
  // Not persisted: back to what the default constructor gives.
  EXPECT_TRUE(restored.parameters.GetParameters().empty());
  EXPECT_FALSE(restored.superLedTest);
  EXPECT_FALSE(restored.blankPromptTitle);
  EXPECT_EQ(restored.output.str(), "");
  EXPECT_NE(restored.prompt, nullptr);
}

// A save reads a test while its run and a cancel on another thread write it, and writes nothing
// back: a cancel acknowledged during a save stands, and the cancel a run's start forgot stays
// forgotten. Each round's write comes a little later into the save than the one before.
TEST(TestObject, ASaveWritesNothingBackIntoTheTest) {
  ScriptedTest test("probe", nullptr);
  std::atomic<bool> over{false};
  std::atomic<unsigned> saves{0};
  // Saves without pause and counts each save after it has been closed. The counter is how the main
  // thread knows where the saver stands.
  std::thread saver([&] {
    while (!over) {
      optstream out("/dev/null");  // where the save goes does not matter
      out << static_cast<const Persistent*>(&test);
      out.close();
      saves.fetch_add(1);
    }
  });
  // Returns once a save that began after the call has ended.
  const auto afterAWholeSave = [&saves] {
    // One more save is not enough, because the one that ends next may have begun before the call.
    // The second one is sure to have begun after it.
    const unsigned seen = saves.load();
    while (saves.load() < seen + 2) std::this_thread::yield();
  };
  // Waits for the next save to begin, then a little longer each round: the write sweeps the save.
  const auto lateBy = [&saves](int round) {
    // A change of the counter means that one save has ended and the next is about to begin.
    const unsigned seen = saves.load();
    while (saves.load() == seen) {
    }
    // The delay grows by 200 steps a round, from 0 to 25400, and starts over every 128 rounds, so
    // 20000 rounds sweep the save about 156 times. The volatile counter keeps the empty loop from
    // being optimised away.
    for (volatile int step = 0; step < round % 128 * 200; ++step) {
    }
  };
  int lost = 0;
  int broughtBack = 0;
  constexpr int rounds = 20000;
  for (int round = 0; round < rounds; ++round) {
    lateBy(round);
    // First half of a round: the cancel must still stand after a complete save. The second half
    // starts and ends a run, which clears the cancel, and checks that a save does not bring it
    // back.
    test.Cancel();
    afterAWholeSave();
    lost += !test.IsCanceled();
    lateBy(round);
    { const ::Test::RunMark start(test); }
    afterAWholeSave();
    broughtBack += test.IsCanceled();
  }
  // Must be set before the join, as the saver loops until it sees it. The expectations wait until
  // the thread has ended.
  over = true;
  saver.join();
  EXPECT_EQ(lost, 0) << "cancels lost in " << rounds;
  EXPECT_EQ(broughtBack, 0) << "forgotten cancels brought back in " << rounds;
}

}  // namespace
