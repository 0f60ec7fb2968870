// A process killed in the middle of saving a large component leaves the old file or the new
// one, never a broken one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "component/EntryPoints.h"
#include "support/Doubles.h"
#include "support/ScratchDirectory.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string SaveXml(const std::string& file) { return "<uninit persistentFilename=\"" + file + "\"/>"; }

// Forks a child that saves the loaded component to `file`; the child's process id.
pid_t StartSave(const std::string& file) {
  const pid_t pid = fork();
  if (pid == 0) {
    Uninitialize(SaveXml(file).c_str());
    _exit(0);
  }
  return pid;
}

TEST(KillDuringSave, TheFileIsAlwaysTheOldOrTheNewOne) {
  ScratchDirectory scratch;
  const std::string file = scratch.File("component.state");
  Initialize("<init component=\"old.so\"/>");
  Uninitialize(SaveXml(file).c_str());
  const std::string old = ReadFile(file);
  ASSERT_FALSE(old.empty());

  // A few megabytes, so that a save takes long enough to be interrupted part-way.
  Initialize("<init component=\"new.so\"/>");
  for (int i = 0; i < 2000; ++i) {
    auto* device = new FakeDevice("device" + std::to_string(i), false);
    device->SetCaption(std::string(2048, static_cast<char>('a' + i % 26)));
    pTestComponent.load()->GetDevices().insert(device);
  }
  const auto begin = std::chrono::steady_clock::now();
  const pid_t whole = StartSave(scratch.File("whole.state"));
  ASSERT_GT(whole, 0);
  int status = 0;
  waitpid(whole, &status, 0);
  const auto saveTime = std::chrono::steady_clock::now() - begin;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string fresh = ReadFile(scratch.File("whole.state"));
  ASSERT_GT(fresh.size(), 4000000u);
  std::filesystem::remove(scratch.File("whole.state"));

  std::mt19937 random(20261222);
  std::uniform_int_distribution<long long> moment(0, std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count() * 6 / 5);
  int keptOld = 0, gotNew = 0, interrupted = 0;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    WriteFile(file, old);
    const pid_t pid = StartSave(file);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    const std::string bytes = ReadFile(file);
    ASSERT_TRUE(bytes == old || bytes == fresh) << bytes.size() << " bytes";
    keptOld += bytes == old;
    gotNew += bytes == fresh;
    // A killed save cannot clean up: its temporary beside the target shows it was cut short.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path())) {
      if (entry.path() == file) continue;
      ++interrupted;
      std::filesystem::remove(entry.path());
    }
  }
  std::printf("save %.1f ms: kept old %d, got new %d, cut short %d of 100\n",
              std::chrono::duration<double, std::milli>(saveTime).count(), keptOld, gotNew, interrupted);
  EXPECT_GT(keptOld, 0);
  EXPECT_GT(gotNew, 0);
  EXPECT_GT(interrupted, 0);

  Uninitialize(nullptr);
  Initialize(("<init persistentFilename=\"" + file + "\"/>").c_str());
  EXPECT_TRUE(pTestComponent.load()->GetDevices().size() == 0 || pTestComponent.load()->GetDevices().size() == 2000);
  Uninitialize(nullptr);
}

}  // namespace
