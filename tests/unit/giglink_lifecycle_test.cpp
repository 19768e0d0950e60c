// The gigabit lifecycle's per-controller steps: the saved extended control
// and PHY settings of MAC id 40, and the work-arounds a reset applies.
#include <vector>

#include "adapters/gigabit/corla_steps.h"
#include "giglink_open.h"
#include "testbed_accounting.h"

namespace {

using giglink::Open;
using testbed::Outstanding;

constexpr uint32_t kCtrlExt = 0x00018;

std::vector<std::pair<uint32_t, uint16_t>> gPhyWrites;
int32_t RecordPhyWrite(quon_hw *, uint32_t reg, uint16_t value) {
  gPhyWrites.emplace_back(reg, value);
  return QUON_SUCCESS;
}

TEST(GigLinkSteps, MacId40KeepsItsExtendedControlAndSetsItsPhy) {
  Outstanding before = Outstanding::Now();
  {
    Open a(0x1096, 0x80000000);
    ASSERT_EQ(a.status, 0u);
    ASSERT_EQ(a.handle->MacType, 40u);
    ASSERT_NE(a.module()->saved_ctrl_ext, nullptr);
    EXPECT_EQ(*a.module()->saved_ctrl_ext, a.f().Peek(kCtrlExt));

    quon_hw *hw = a.hw();
    hw->phy.id = 0x02A80390;
    hw->phy.type = (quon_phy_type)6;
    hw->phy.ops.write_reg = RecordPhyWrite;
    gPhyWrites.clear();
    _ZylCorlaConfigureIvtorPhy(a.handle);
    ASSERT_EQ(gPhyWrites.size(), 30u);
    EXPECT_EQ(gPhyWrites.front(), (std::pair<uint32_t, uint16_t>{0x0000, 0x8000}));  // reset first
    EXPECT_EQ(gPhyWrites[13], (std::pair<uint32_t, uint16_t>{0x1F30, 0x1606}));
    EXPECT_EQ(gPhyWrites.back(), (std::pair<uint32_t, uint16_t>{0x0000, 0x1340}));  // restart last
    // Another PHY type gets none of them.
    hw->phy.type = (quon_phy_type)5;
    gPhyWrites.clear();
    _ZylCorlaConfigureIvtorPhy(a.handle);
    EXPECT_TRUE(gPhyWrites.empty());
  }
  EXPECT_EQ(testbed::LeakReport(before, Outstanding::Now()), "");
}

TEST(GigLinkSteps, ResetWorkaroundsByMacId) {
  {
    // MAC id 40: the FIFO is zeroed through its whole window.
    Open a(0x1096, 0);
    ASSERT_EQ(a.status, 0u);
    a.f().Poke(0x10000, 0xDEADBEEF);
    a.f().Poke(0x17FFC, 0xDEADBEEF);
    a.f().Poke(0x18000, 0xDEADBEEF);
    ASSERT_EQ(ZylResetAdapter(a.handle), 0u);
    EXPECT_EQ(a.f().Peek(0x10000), 0u);
    EXPECT_EQ(a.f().Peek(0x17FFC), 0u);
    EXPECT_EQ(a.f().Peek(0x18000), 0xDEADBEEFu);  // past the FIFO
  }
  {
    // MAC id 64 with extended control bit 23: bit 16 of 0x4208 on, 18 off.
    Open a(0x150E, 0);
    ASSERT_EQ(a.status, 0u);
    a.f().Poke(kCtrlExt, a.f().Peek(kCtrlExt) | 1u << 23);
    a.f().Poke(0x4208, 1u << 18 | 1u);
    ASSERT_EQ(ZylResetAdapter(a.handle), 0u);
    EXPECT_EQ(a.f().Peek(0x4208), 1u << 16 | 1u);
  }
  {
    // MAC id 68 at revision 0: queue controls get 2 in bits 20:16.
    Open a(0x1533, 0);
    ASSERT_EQ(a.status, 0u);
    ASSERT_EQ(a.handle->RevisionId, 0);
    a.f().Poke(0xE028, 0xFFFFFFFFu);
    a.f().Poke(0xC028, 0);
    ASSERT_EQ(ZylResetAdapter(a.handle), 0u);
    EXPECT_EQ(a.f().Peek(0xE028), 0xFFE2FFFFu);
    EXPECT_EQ(a.f().Peek(0xC028), 0x00020000u);
    EXPECT_NE(a.f().Peek(0x1514) & 0x10, 0u);
  }
  {
    // MAC id 54: the reset ends with the jumbo-frame work-around on.
    Open a(0x1502, 0);
    ASSERT_EQ(a.status, 0u);
    ASSERT_EQ(a.handle->MacType, 54u);
    a.f().Poke(kCtrlExt, a.f().Peek(kCtrlExt) & ~(1u << 12));
    ASSERT_EQ(ZylResetAdapter(a.handle), 0u);
    EXPECT_NE(a.f().Peek(kCtrlExt) & 1u << 12, 0u);
  }
}

}  // namespace

namespace {

TEST(GigLinkStart, TheTopByteDecidesTheHardwareSetUp) {
  struct {
    uint32_t flags;
    bool setUp;
  } cases[] = {{0x00000000, false}, {0x80000000, false}, {0xC0000000, true}, {0x10000000, true}};
  for (auto &c : cases) {
    Open a(0x1521, c.flags);
    ASSERT_EQ(a.status, 0u) << std::hex << c.flags;
    ASSERT_EQ(ZylStartAdapter(a.handle), 0u);
    EXPECT_EQ(a.handle->Stopped, 0) << std::hex << c.flags;
    EXPECT_EQ(a.handle->Started != 0, c.setUp) << std::hex << c.flags;
  }
}

}  // namespace

namespace {

TEST(GigLinkSteps, TheOptionByteKeepsThePacketBufferSplit) {
  for (uint8_t keep : {0, 1}) {
    Open a(0x105E, 0);
    ASSERT_EQ(a.status, 0u);
    ZylSetAdapterOptionByte(a.handle, keep);
    a.f().Poke(0x1000, 0x00100010);
    ASSERT_EQ(_ZylCorlaPerformHardwareReset(a.handle, false), 0u);
    EXPECT_EQ(a.f().Peek(0x1000) & 0x3FF, keep ? 0x10u : 32u) << (int)keep;
  }
}

}  // namespace
