#include <signal.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "persist/TestObjects.h"
#include "support/ScratchDirectory.h"

namespace {

// Runs `save` in a child process, as an unprivileged user when the tests run as root (root
// writes into read-only directories) unless `unprivileged` is false; the child's exit status: 1
// when close() succeeded.
int SaveInChild(const std::function<bool()>& save, bool unprivileged = true) {
  pid_t pid = fork();
  if (pid == 0) {
    if (unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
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

TEST_F(AtomicSaveTest, ReadOnlyDirectoryAndFileKeepTheOldFile) {
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
  EXPECT_EQ(SaveInChild([this] { return Save(); }), 0);
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"state.bin"});
}

TEST_F(AtomicSaveTest, FailedWriteKeepsTheOldFileAndRemovesTheTemporary) {
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  // The saving user owns the file, so the save goes through a temporary.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
  }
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

namespace {

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

const std::string saved = Bytes().Childless(1, std::string(100, 'n')).Null().str();

// A link is saved through: its target gets the bytes and the link stays, also a relative link
// and one whose target does not exist yet.
TEST_F(AtomicSaveTest, LinkIsFollowedAndItsTargetSaved) {
  ASSERT_EQ(mkdir(dir.File("real").c_str(), 0700), 0);
  const std::string real = dir.File("real/state.bin");
  WriteFile(real, "old");
  ASSERT_EQ(chmod(real.c_str(), 0604), 0);
  const struct {
    const char* what;
    std::string link;
    std::string file;
  } cases[] = {{"absolute", real, real}, {"relative", "real/state.bin", real}, {"dangling", "real/new.bin", dir.File("real/new.bin")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(unlink(target.c_str()), 0);
    ASSERT_EQ(symlink(c.link.c_str(), target.c_str()), 0);
    ASSERT_TRUE(Save());
    EXPECT_TRUE(S_ISLNK(StatOf(target).st_mode));
    EXPECT_EQ(ReadFile(c.file), saved);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"real", "state.bin"}));
  }
  EXPECT_EQ(StatOf(real).st_mode & 07777, 0604u);
}

// What is no regular file (here a FIFO; /dev/null alike) is written into, never replaced.
TEST_F(AtomicSaveTest, FileThatIsNoRegularFileIsWrittenNotReplaced) {
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0640), 0);
  ASSERT_EQ(unlink(target.c_str()), 0);
  ASSERT_EQ(symlink(fifo.c_str(), target.c_str()), 0);
  {
    // Without a reader nothing can take the bytes: the save fails and says so.
    optstream out(target.c_str());
    EXPECT_FALSE(out.close());
    EXPECT_NE(out.error().find(fifo), std::string::npos) << out.error();
  }
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(Save());
  char bytes[512];
  const ssize_t count = read(reader, bytes, sizeof bytes);
  close(reader);
  EXPECT_EQ(std::string(bytes, count > 0 ? static_cast<std::size_t>(count) : 0), saved);
  EXPECT_TRUE(S_ISFIFO(StatOf(fifo).st_mode));
  EXPECT_EQ(StatOf(fifo).st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"fifo", "state.bin"}));
}

TEST_F(AtomicSaveTest, SavedFileKeepsTheOwnerAndGroupOfTheFileItReplaces) {
  if (geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
  ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(target.c_str(), 0620), 0);
  ASSERT_TRUE(Save());
  const struct stat info = StatOf(target);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0620u);
  EXPECT_EQ(ReadFile(target), saved);
}

// Where no temporary can be made beside it, a file the process may write is written in place.
TEST_F(AtomicSaveTest, WithoutATemporaryTheFileIsWrittenInPlace) {
  // The saving user owns the file, but not its directory.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
  EXPECT_EQ(SaveInChild([this] { return Save(); }), 1);
  ASSERT_EQ(chmod(dir.Path().c_str(), 0700), 0);
  EXPECT_EQ(ReadFile(target), saved);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"state.bin"});

  // A name that leaves no room for the temporary's suffix.
  const std::string longName = dir.File(std::string(NAME_MAX, 'l'));
  WriteFile(longName, "old");
  Node node(1, std::string(100, 'n'));
  optstream out(longName.c_str());
  out << static_cast<const Persistent*>(&node);
  EXPECT_TRUE(out.close()) << out.error();
  EXPECT_EQ(ReadFile(longName), saved);
}

// A save abandoned before close() leaves the old file also when it was to be written in place.
TEST_F(AtomicSaveTest, AbandonedSaveInPlaceKeepsTheOldFile) {
  const std::string longName = dir.File(std::string(NAME_MAX, 'l'));
  WriteFile(longName, "old");
  {
    optstream out(longName.c_str());
    out << 5 << std::string("half");
    EXPECT_TRUE(out.good());
  }
  EXPECT_EQ(ReadFile(longName), "old");
}

// Written in place, a save that fails part-way (a full disk; here the file size limit) puts the
// old bytes back: they fit where they were.
TEST_F(AtomicSaveTest, SaveInPlaceThatFailsPartWayKeepsTheOldFile) {
  const std::string longName = dir.File(std::string(NAME_MAX, 'l'));
  const std::string old(40, 'o');
  WriteFile(longName, old);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(longName.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  EXPECT_EQ(SaveInChild([&longName, &old] {
              signal(SIGXFSZ, SIG_IGN);
              rlimit limit{old.size(), old.size()};
              setrlimit(RLIMIT_FSIZE, &limit);
              Node node(1, std::string(100, 'n'));
              optstream out(longName.c_str());
              out << static_cast<const Persistent*>(&node);
              return out.close();
            }),
            0);
  EXPECT_EQ(ReadFile(longName), old);
}

}  // namespace

namespace {

// In a sticky world-writable directory (/tmp) a link is followed only when its owner is the
// saving user or the directory's owner: the kernel's rule for its own opens, which a link
// resolved by the save itself would otherwise pass by.
TEST_F(AtomicSaveTest, LinkInAStickyWorldWritableDirectoryIsFollowedOnlyAsTheKernelWould) {
  if (geteuid() != 0) GTEST_SKIP() << "only root plants a link owned by another user";
  const uid_t nobody = 65534;
  const std::string secret = dir.File("secret");
  const std::string shared = dir.File("shared");
  const std::string planted = shared + "/state.bin";
  const struct {
    const char* what;
    mode_t sharedMode;
    uid_t sharedOwner, linkOwner;
    bool throughOwnLink;  // the path saved is a link of the caller's to the planted one
    bool followed;
  } cases[] = {
      {"another user's link", 01777, 0, nobody, false, false},
      {"another user's link reached through one's own", 01777, 0, nobody, true, false},
      {"one's own link", 01777, 0, 0, false, true},
      {"the directory owner's link", 01777, nobody, nobody, false, true},
      {"a directory that is not sticky", 0777, 0, nobody, false, true},
      {"a sticky directory only its group may write", 01775, 0, nobody, false, true},
  };
  std::ifstream setting("/proc/sys/fs/protected_symlinks");
  int kernelProtects = 0;
  setting >> kernelProtects;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(secret, "secret");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.sharedMode), 0);
    ASSERT_EQ(chown(shared.c_str(), c.sharedOwner, 0), 0);
    ASSERT_EQ(symlink(secret.c_str(), planted.c_str()), 0);
    ASSERT_EQ(lchown(planted.c_str(), c.linkOwner, c.linkOwner), 0);
    ASSERT_EQ(unlink(target.c_str()), 0);
    if (c.throughOwnLink) {
      ASSERT_EQ(symlink(planted.c_str(), target.c_str()), 0);
    }
    const std::string path = c.throughOwnLink ? target : planted;
    if (kernelProtects == 1) {
      const int kernelOpen = open(path.c_str(), O_WRONLY);
      EXPECT_EQ(kernelOpen >= 0, c.followed) << "the kernel's own open";
      if (kernelOpen >= 0) close(kernelOpen);
    }

    Node node(1, std::string(100, 'n'));
    optstream out(path.c_str());
    out << static_cast<const Persistent*>(&node);
    EXPECT_EQ(out.close(), c.followed) << out.error();
    EXPECT_EQ(ReadFile(secret), c.followed ? saved : "secret");
    if (!c.followed) {
      EXPECT_NE(out.error().find(planted), std::string::npos) << out.error();
    }
    EXPECT_TRUE(S_ISLNK(StatOf(planted).st_mode));
    const std::vector<std::string> entries = {"secret", "shared", "state.bin"};
    EXPECT_EQ(dir.Entries(), std::vector<std::string>(entries.begin(), entries.end() - (c.throughOwnLink ? 0 : 1)));

    ASSERT_EQ(unlink(planted.c_str()), 0);
    ASSERT_EQ(rmdir(shared.c_str()), 0);
    if (c.throughOwnLink) {
      ASSERT_EQ(unlink(target.c_str()), 0);
    }
    WriteFile(target, "old");
  }
}

}  // namespace

namespace {

// A state file that is a single-file bind mount cannot be renamed over (EBUSY): it is written in
// place, so the file the mount shows gets the bytes.
TEST_F(AtomicSaveTest, FileThatIsABindMountIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "only root mounts";
  const std::string shown = dir.File("shown.bin");
  WriteFile(shown, "old");
  EXPECT_EQ(SaveInChild([&] {
              // The mount lives in the child's own namespace and goes with it.
              if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                  mount(shown.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
                _exit(101);
              return Save();
            }, false),
            1);
  EXPECT_EQ(ReadFile(shown), saved);
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"shown.bin", "state.bin"}));
}

}  // namespace

namespace {

// A save killed part-way (here by the signal of the file size limit) cannot remove its
// temporary; the next save removes those no save still holds, so they do not pile up beside the
// file, and leaves the temporary of a save still under way.
TEST_F(AtomicSaveTest, TemporariesOfKilledSavesDoNotPileUp) {
  const auto killedSave = [this] {
    const pid_t pid = fork();
    if (pid == 0) {
      rlimit limit{16, 16};
      setrlimit(RLIMIT_FSIZE, &limit);
      Save();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
  };
  for (int save = 0; save < 3; ++save) ASSERT_TRUE(killedSave());
  EXPECT_EQ(dir.Entries().size(), 2u) << "one killed save's temporary at most";

  optstream underWay(target.c_str());
  underWay << std::string("under way");
  ASSERT_TRUE(Save());
  EXPECT_EQ(dir.Entries().size(), 2u) << "the temporary of the save under way";
  EXPECT_TRUE(underWay.close()) << underWay.error();
  EXPECT_EQ(ReadFile(target), Bytes().Text("under way").str());
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"state.bin"});
}

}  // namespace
