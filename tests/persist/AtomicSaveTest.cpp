#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "persist/TestObjects.h"
#include "support/ScratchDirectory.h"

namespace {

// Runs `save` in a child process, as an unprivileged user when the tests run as root (root
// writes into read-only directories); the child's exit status: 1 when close() succeeded.
int SaveInChild(const std::function<bool()>& save) {
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    _exit(save() ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class AtomicSaveTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(target, "old"); }

  bool Save() {
    Node node(1, std::string(100, 'n'));
    optstream out(target.c_str());
    out << static_cast<const Persistent*>(&node);
    return out.close();
  }

  ScratchDirectory dir;
  const std::string target = dir.File("state.bin");
};

TEST_F(AtomicSaveTest, CloseReplacesTheTargetAndLeavesNoTemporary) {
  ASSERT_TRUE(Save());
  EXPECT_EQ(ReadFile(target), Bytes().Childless(1, std::string(100, 'n')).Null().str());
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"state.bin"});
}

TEST_F(AtomicSaveTest, AbandonedSaveKeepsTheOldFile) {
  {
    optstream out(target.c_str());
    out << 5 << std::string("half");
    EXPECT_TRUE(out.good());
  }
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"state.bin"});
}

TEST_F(AtomicSaveTest, MissingDirectoryWritesNothingAndCloseFails) {
  const std::string path = dir.File("missing/state.bin");
  optstream out(path.c_str());
  EXPECT_FALSE(out.good());
  Node node(1, "n");
  out << 5 << static_cast<const Persistent*>(&node);
  EXPECT_FALSE(out.close());
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"state.bin"});
}

TEST_F(AtomicSaveTest, ReadOnlyDirectoryKeepsTheOldFile) {
  ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
  EXPECT_EQ(SaveInChild([this] { return Save(); }), 0);
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"state.bin"});
}

TEST_F(AtomicSaveTest, FailedWriteKeepsTheOldFileAndRemovesTheTemporary) {
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  EXPECT_EQ(SaveInChild([this] {
              // The file size limit makes the write fail part-way, as a full disk would.
              signal(SIGXFSZ, SIG_IGN);
              rlimit limit{16, 16};
              setrlimit(RLIMIT_FSIZE, &limit);
              return Save();
            }),
            0);
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"state.bin"});
}

}  // namespace

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// The temporary file a save goes through must not leave its own 0600 on the saved file.
TEST_F(AtomicSaveTest, SavedFileKeepsTheModeOfTheFileItReplaces) {
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(Save());
  EXPECT_EQ(ModeOf(target), 0640u);
}

TEST_F(AtomicSaveTest, NewFileGetsTheModeThatCreatingItWouldGive) {
  ASSERT_EQ(unlink(target.c_str()), 0);
  const mode_t previous = umask(027);
  const bool saved = Save();
  umask(previous);
  ASSERT_TRUE(saved);
  EXPECT_EQ(ModeOf(target), 0640u);
}

}  // namespace
