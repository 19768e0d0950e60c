// The leak listener every unit test runs under (see testbed_accounting.h),
// and the tests of the accounting itself.
#include "testbed_accounting.h"

#include <gtest/gtest-spi.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "adapter_fixture.h"

namespace testbed {
namespace {

class LeakListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo &) override {
    // Module-wide state starts afresh in every test.
    ZylRunResetHooks();
    before_ = Outstanding::Now();
  }
  void OnTestEnd(const ::testing::TestInfo &) override {
    std::string report = LeakReport(before_, Outstanding::Now());
    if (!report.empty()) ADD_FAILURE() << report;
  }
  Outstanding before_{};
};

// Installed before main runs the tests. Test-end events reach the listeners
// in reverse order: this one runs before the result printer, so a leak shows
// as the test's own failure.
struct Install {
  Install() { ::testing::UnitTest::GetInstance()->listeners().Append(new LeakListener); }
} install;

int gResets;
void CountReset() { ++gResets; }

void *gBlock;
uint64_t gMapped;

TEST(TestbedAccounting, ALeakedAllocationFails) {
  Outstanding before = Outstanding::Now();
  EXPECT_NONFATAL_FAILURE(
      {
        NoLeaks guard;
        gBlock = ZylAllocateMemory(16, __FILE__, __LINE__);
      },
      "outstanding after release: 1 memory blocks");
  ZylFreeMemory(gBlock, __FILE__, __LINE__);
  EXPECT_NONFATAL_FAILURE(
      {
        NoLeaks guard;
        uint32_t length = 16;
        ZylMapPhysicalMemory(&gMapped, 0xF0000, &length);
      },
      "outstanding after release: 1 physical mappings");
  ZylUnmapPhysicalMemory(gMapped, 0xF0000, 16);
  EXPECT_EQ(LeakReport(before, Outstanding::Now()), "") << "given back, nothing is left";
}

// Run only by the test below, in a process of its own.
TEST(TestbedAccounting, DISABLED_LeaksABlock) { ZylAllocateMemory(16, __FILE__, __LINE__); }

TEST(TestbedAccounting, TheListenerFailsALeakingTest) {
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string command = std::string("'") + self +
                        "' --gtest_also_run_disabled_tests --gtest_filter=TestbedAccounting.DISABLED_LeaksABlock 2>&1";
  FILE *run = popen(command.c_str(), "r");
  ASSERT_NE(run, nullptr);
  std::string out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, run) != nullptr) out += buffer;
  int status = pclose(run);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << out;
  EXPECT_NE(out.find("outstanding after release: 1 memory blocks"), std::string::npos) << out;
  EXPECT_NE(out.find("[  FAILED  ] TestbedAccounting.DISABLED_LeaksABlock"), std::string::npos) << out;
}

TEST(TestbedAccounting, DmaBuffersAreCountedUntilFreed) {
  adaptertest::Board board;
  adaptertest::TestModule module;
  ZylDeviceLocation plain = adaptertest::Plain(3, 0, 0);
  ZYL_ADAPTER *handle = nullptr;
  ASSERT_EQ(ZylInitializeAdapter(&plain, nullptr, &handle, 0), 0u);
  Outstanding before = Outstanding::Now();
  uint64_t address = 0;
  ASSERT_NE(_ZylAllocateDmaMemoryOs(handle, 4096, 0, &address), 0u);
  EXPECT_EQ(LeakReport(before, Outstanding::Now()),
            "outstanding after release: 1 DMA buffers, 1 firmware page allocations");
  _ZylFreeDmaMemoryOs(handle, address);
  EXPECT_EQ(LeakReport(before, Outstanding::Now()), "");
  EXPECT_EQ(ZylReleaseAdapter(handle), 0u);
}

TEST(TestbedAccounting, ResetHooksRunOnceEach) {
  gResets = 0;
  EXPECT_TRUE(ZylRegisterResetHook(CountReset));
  EXPECT_TRUE(ZylRegisterResetHook(CountReset));
  ZylRunResetHooks();
  EXPECT_EQ(gResets, 1);
}

}  // namespace
}  // namespace testbed
