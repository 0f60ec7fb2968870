/*
 * Runs the environment flags, the processor queries and the provider slot against the live system.
 * The flag tests change variables of the whole process and clear them when done. The processor
 * tests pin short-lived threads, so the thread that runs gtest keeps its affinity, and they
 * compare masks taken before, during and after pinning.
 */
#include "framework/Machine.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <stdlib.h>

#include <string>
#include <thread>

namespace {

struct FlagCase {
  const char* value;  // null: unset
  int set;
};

class MachineFlags : public ::testing::TestWithParam<FlagCase> {
 protected:
  ~MachineFlags() override {
    unsetenv("VARNEXFACTORY");
    unsetenv("VARNEXDIAGSCD");
  }
  // Null removes the variable, a different case from the empty string; the final 1 lets setenv
  // overwrite an existing value.
  static void Put(const char* name, const char* value) {
    if (value == nullptr)
      unsetenv(name);
    else
      setenv(name, value, 1);
  }
};

TEST_P(MachineFlags, TrueOnlyForExactlyOne) {
  Put("VARNEXFACTORY", GetParam().value);
  Put("VARNEXDIAGSCD", GetParam().value);
  // The flags may report true as any non-zero int, so the result is reduced to 0 or 1 before it
  // meets the expected value.
  EXPECT_EQ(GetParam().set, dvmIsFactory() != 0);
  EXPECT_EQ(GetParam().set, dvmIsDiagsCD() != 0);
}

INSTANTIATE_TEST_SUITE_P(Values, MachineFlags,
                         ::testing::Values(FlagCase{nullptr, 0}, FlagCase{"1", 1}, FlagCase{"0", 0},
                                           FlagCase{"", 0}, FlagCase{"10", 0}, FlagCase{" 1", 0},
                                           FlagCase{"true", 0}));

TEST(MachineFlags, ReadsTheEnvironmentOnEachCall) {
  unsetenv("VARNEXFACTORY");
  EXPECT_EQ(0, dvmIsFactory());
  setenv("VARNEXFACTORY", "1", 1);
  // An answer cached by the call before setenv would fail here.
  EXPECT_NE(0, dvmIsFactory());
  unsetenv("VARNEXFACTORY");
  EXPECT_EQ(0, dvmIsFactory());
}

TEST(Processors, CurrentProcessorIsAmongTheAvailable) {
  const cpu_set_t mask = dvmGetCpuAvailMask();
  ASSERT_GT(CPU_COUNT(&mask), 0);
  const int cpu = dvmGetCurrentCPU();
  ASSERT_GE(cpu, 0);
  EXPECT_TRUE(CPU_ISSET(cpu, &mask));
}

// Highest processor number in the mask, or -1 for an empty one; processors 0, 2 and 3 give 3.
int LastAvailable(const cpu_set_t& mask) {
  int last = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &mask)) last = cpu;
  return last;
}

TEST(Processors, PinsOnlyTheCallingThread) {
  const cpu_set_t available = dvmGetCpuAvailMask();
  const int target = LastAvailable(available);
  cpu_set_t before;
  ASSERT_EQ(0, pthread_getaffinity_np(pthread_self(), sizeof before, &before));
  int ranOn = -1;
  cpu_set_t pinned;
  CPU_ZERO(&pinned);
  // The thread writes pinned and ranOn by reference; join before the checks makes both values
  // complete and free of a race.
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(target, &one);
    dvmSetTaskAffinity(one);
    pthread_getaffinity_np(pthread_self(), sizeof pinned, &pinned);
    ranOn = dvmGetCurrentCPU();
  }).join();
  EXPECT_EQ(1, CPU_COUNT(&pinned));
  EXPECT_TRUE(CPU_ISSET(target, &pinned));
  EXPECT_EQ(target, ranOn);
  cpu_set_t after;
  ASSERT_EQ(0, pthread_getaffinity_np(pthread_self(), sizeof after, &after));
  EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

// What a run restores after every try: all processors, also on a thread its body pinned.
TEST(Processors, AvailableMaskIsTheProcessesNotThePinnedThreads) {
  const cpu_set_t available = dvmGetCpuAvailMask();
  // With a single processor the pinned mask equals the full one, so the comparison below could not
  // tell the two apart.
  if (CPU_COUNT(&available) < 2) GTEST_SKIP() << "needs two processors";
  cpu_set_t seenWhilePinned;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(LastAvailable(available), &one);
    dvmSetTaskAffinity(one);
    seenWhilePinned = dvmGetCpuAvailMask();
  }).join();
  EXPECT_TRUE(CPU_EQUAL(&available, &seenWhilePinned));
}

DataRepository* FakeProvider() { return nullptr; }

TEST(DataRepositoryProvider, StoresTheProvider) {
  setDataRepositoryProvider(&FakeProvider);
  EXPECT_EQ(&FakeProvider, getDataRepositoryProvider());
  // The slot is global; null keeps the fake from reaching code that runs later.
  setDataRepositoryProvider(nullptr);
  EXPECT_EQ(nullptr, getDataRepositoryProvider());
}

}  // namespace
