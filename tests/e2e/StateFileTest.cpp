// Persistence files a front end's machine may hold, restored and saved through the exported
// functions: a device saved mid-run, files that are no component at all, and saves into
// places the plain temporary-and-rename cannot reach.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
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
    return Root(reply).Attribute(name);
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

// Only a regular file of sane size is read; anything else is damage and Initialize starts a
// new component at once (a FIFO hung it, /dev/zero and a sparse 100 GB file raised
// std::bad_alloc out of it).
TEST_F(StateFile, FileThatIsNoComponentStartsANewOneAtOnce) {
  const std::string fifo = scratch.File("fifo.state");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = scratch.File("zero-link.state");
  ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
  const struct {
    const char* what;
    std::string file;
    off_t sparseSize;  // made a sparse file of this size first when not 0
  } cases[] = {
      {"FIFO", fifo, 0},
      {"character device", "/dev/zero", 0},
      {"link to a character device", link, 0},
      {"directory", scratch.Path(), 0},
      {"sparse 100 GB file", scratch.File("huge.state"), off_t{100} << 30},
      {"just beyond 64 MiB", scratch.File("large.state"), (off_t{64} << 20) + 1},
  };
  const std::string valid = IdentifiedState();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.sparseSize != 0) {
      // The bytes of a real save at its start, so only the size is wrong.
      scratch.Write(c.file.substr(scratch.Path().size() + 1), valid);
      ASSERT_EQ(truncate(c.file.c_str(), c.sparseSize), 0);
    }
    std::future<void> started = std::async(std::launch::async, [&] {
      fe.Initialize("<init persistentFilename=\"" + c.file + "\" component=\"libzandrel.so\"/>");
    });
    if (started.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "Initialize hangs";
      // A writer lets a reader blocked on the FIFO go on.
      const int writer = open(c.file.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
    }
    EXPECT_NO_THROW(started.get());
    ASSERT_TRUE(fe.IsInitialized());
    fe.RegisterCallback();
    // A new component has no devices before an identification.
    const std::string reply = fe.Execute("<cancelTest device=\"mouse0\" test=\"pointerTest\"/>");
    EXPECT_EQ(Root(reply).Child("error").Attribute("key"), "Device not found") << reply;
    fe.Uninitialize(nullptr);
  }
  // The same bytes in a plain file of their own size are restored.
  Start(scratch.Write("valid.state", valid));
  EXPECT_EQ(Attribute(fe.Execute("<cancelTest device=\"mouse0\" test=\"pointerTest\"/>"), "type"), "cancelTest");
}

// A front end that asks (reportRestore="1") learns from the SetCallback reply that the file
// gave no component; one that does not gets the reply it always got.
TEST_F(StateFile, ARestoreThatFailedIsReportedWhereAskedFor) {
  const std::string damaged = scratch.Write("damaged.state", "not a saved component");
  const std::string valid = scratch.Write("valid.state", IdentifiedState());
  const std::string missing = scratch.File("missing.state");
  fe.Initialize("<init component=\"libzandrel.so\"/>");
  const std::string plain = fe.RegisterCallback();
  fe.Uninitialize(nullptr);
  const struct {
    std::string file;
    bool ask;
    std::string report;  // the warning's content; "" for none
  } cases[] = {
      {damaged, false, ""},
      {damaged, true, damaged + ": Damaged persistence file: unknown object marker at byte 0"},
      {valid, true, ""},
      {missing, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + (c.ask ? " asked" : ""));
    fe.Initialize("<init persistentFilename=\"" + c.file + "\" component=\"libzandrel.so\"" +
                  (c.ask ? " reportRestore=\"1\"" : "") + "/>");
    const std::string reply = fe.RegisterCallback();
    if (c.report.empty()) {
      EXPECT_EQ(reply, plain);
    } else {
      EXPECT_EQ(Root(reply).ChildWith("warning", "key", "Persistence file not restored").Content(), c.report) << reply;
      EXPECT_EQ(Root(reply).Attribute("status"), Root(plain).Attribute("status"));
    }
    fe.Uninitialize(nullptr);
  }
}

// A save that cannot be written at all is no longer dropped in silence.
TEST_F(StateFile, FailedSaveIsReportedAsAnErrorEntryAndADebugLine) {
  const std::string file = scratch.File("missing/component.state");
  Start(file);
  fe.ClearReceived();
  SaveTo(file);
  const auto entries = fe.ReceivedElements("diagEvent");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Attribute("caption"), "Error");
  const std::string description = entries[0].Attribute("description");
  EXPECT_EQ(description.rfind(" - Persistence file not saved;", 0), 0u) << description;
  EXPECT_NE(description.find(file), std::string::npos) << description;

  // Debug output stays on once switched on, so a child process shows the debug line.
  const std::string output = scratch.File("stderr");
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, 2) < 0) _exit(2);
    fe.Initialize("<init persistentFilename=\"" + file + "\" debugEnabled=\"1\" component=\"libzandrel.so\"/>");
    SaveTo(file);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream in(output);
  const std::string debug((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(debug.find("Persistence file " + file + " not saved"), std::string::npos) << debug;
}

// A state file kept as a link (to a shared place, say) stays a link, and its target is saved.
TEST_F(StateFile, SaveThroughALinkUpdatesItsTarget) {
  const std::string target = scratch.File("target.state");
  const std::string link = scratch.File("link.state");
  ASSERT_EQ(symlink("target.state", link.c_str()), 0);
  Start(link);
  fe.Execute("<id/>");
  SaveTo(link);
  struct stat info {};
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  Start(target);
  EXPECT_EQ(Attribute(fe.Execute("<cancelTest device=\"mouse0\" test=\"pointerTest\"/>"), "type"), "cancelTest");
}

}  // namespace
