// The 10-gigabit loopback modes beyond MAC loopback, applied and reverted on
// the register and PHY models of each generation.
#include <gtest/gtest.h>

#include "adapters/tengig/zorb_data.h"
#include "platform/sim/nic/tengig/analog.h"
#include "platform/sim/nic/tengig/phy.h"
#include "ten_fixture.h"

namespace {

using sim::nic::tengig::AnalogOf;
using sim::nic::tengig::PhyRegister;
using tentest::kGenerations;

// Drives the apply and revert calls for PHY (2), transceiver (3) and external (4) loopback, then
// checks what they left in the simulated MAC registers, PHY registers, analog block and the
// adapter's LoopbackMode. Index g picks the generation: 0 is Gorsi, 1 Hamli, 2 Bolsk. A test acts
// through the adapter from Open(g) and inspects the register model F(g) behind it. The second
// fixture repeats the Hamli cases while firmware withholds a semaphore.
class TenLoopback : public tentest::Board {
 protected:
  TenLoopback() : Board("tengig.phy_address = 0\n") {}
  ZYL_ADAPTER *Open(int g) { return Board::Open(kGenerations[g]); }
  sim::nic::Function &F(int g) { return Model(kGenerations[g]); }
  uint32_t Mode(ZYL_ADAPTER *a) { return ZylZorbInterface(a)->LoopbackMode; }
};

TEST_F(TenLoopback, PhyLoopbackOnTheCopperPhyOnly) {
  ZYL_ADAPTER *bolsk = Open(2);
  ZylZorbHw(bolsk)->phy.type = 3;  // a copper PHY
  ASSERT_EQ(_ZylZorbApplyLoopbackMode(bolsk, 2), 0u);
  EXPECT_TRUE(PhyRegister(F(2), 3, 0) & (1u << 14));
  EXPECT_EQ(F(2).Peek(0x4330) & 1, 1u);
  EXPECT_EQ(Mode(bolsk), 2u);
  ASSERT_EQ(_ZylZorbRevertLoopbackMode(bolsk, 2), 0u);
  EXPECT_FALSE(PhyRegister(F(2), 3, 0) & (1u << 14));
  EXPECT_EQ(F(2).Peek(0x4330) & 1, 0u);
  EXPECT_EQ(Mode(bolsk), 0u);

  ZYL_ADAPTER *hamli = Open(1);
  ZylZorbHw(hamli)->phy.type = 5;
  // A mode of 1 beforehand tells an untouched field from one that was cleared to 0 or set to 2.
  ZylZorbInterface(hamli)->LoopbackMode = 1;
  EXPECT_EQ(_ZylZorbApplyLoopbackMode(hamli, 2), 0xC86A0003u);
  EXPECT_EQ(Mode(hamli), 1u);  // left as it was
  // A refused revert differs from a refused apply: mode 7 gets the same status, yet LoopbackMode
  // still drops from 1 to 0.
  EXPECT_EQ(_ZylZorbRevertLoopbackMode(hamli, 7), 0xC86A0003u);
  EXPECT_EQ(Mode(hamli), 0u);
}

TEST_F(TenLoopback, TransceiverLoopbackThroughTheAnalogBlock) {
  ZYL_ADAPTER *gorsi = Open(0);
  ASSERT_EQ(_ZylZorbApplyLoopbackMode(gorsi, 3), 0u);
  EXPECT_EQ(AnalogOf(F(0)).regs[36] & 1, 1);
  EXPECT_EQ(AnalogOf(F(0)).regs[7] & 0x10, 0x10);
  ASSERT_EQ(_ZylZorbRevertLoopbackMode(gorsi, 3), 0u);
  EXPECT_EQ(AnalogOf(F(0)).regs[36] & 1, 0);
  EXPECT_EQ(AnalogOf(F(0)).regs[7] & 0x10, 0);

  ZYL_ADAPTER *hamli = Open(1);
  // Apply overwrites bits 15:13 with 3 (0x6000 >> 13), so their earlier value is kept here to show
  // that revert puts it back.
  uint32_t before = F(1).Peek(0x42A0) & 0xE000;
  ASSERT_EQ(_ZylZorbApplyLoopbackMode(hamli, 3), 0u);
  EXPECT_EQ(F(1).Peek(0x42A0) & 0xE000, 0x6000u);
  EXPECT_EQ(AnalogOf(F(1)).regs[134] & 2, 2);
  EXPECT_EQ(AnalogOf(F(1)).regs[0] & 1, 1);
  EXPECT_EQ(Mode(hamli), 3u);
  ASSERT_EQ(_ZylZorbRevertLoopbackMode(hamli, 3), 0u);
  EXPECT_EQ(AnalogOf(F(1)).regs[134] & 2, 0);
  EXPECT_EQ(AnalogOf(F(1)).regs[0] & 1, 0);
  EXPECT_EQ(F(1).Peek(0x42A0) & 0xE000, before);

  EXPECT_EQ(_ZylZorbApplyLoopbackMode(Open(2), 3), 0xC86A0003u);  // bolsk has none
}

TEST_F(TenLoopback, ExternalLoopbackOnTheCopperPhyAndTheDefaultAnalogOnRevert) {
  ZYL_ADAPTER *bolsk = Open(2);
  ASSERT_EQ(_ZylZorbApplyLoopbackMode(bolsk, 4), 0u);
  EXPECT_TRUE(PhyRegister(F(2), 1, 0xE400) & 0x8000);
  EXPECT_EQ(Mode(bolsk), 4u);
  ASSERT_EQ(_ZylZorbRevertLoopbackMode(bolsk, 4), 0u);
  EXPECT_FALSE(PhyRegister(F(2), 1, 0xE400) & 0x8000);

  // Hamli's revert writes the analog block's defaults, the last one last.
  ZYL_ADAPTER *hamli = Open(1);
  // The log is emptied after opening, so that the 34 writes counted below belong to this revert
  // alone.
  AnalogOf(F(1)).writes.clear();
  ASSERT_EQ(_ZylZorbRevertLoopbackMode(hamli, 4), 0u);
  const auto &w = AnalogOf(F(1)).writes;
  // A wrong count ends the test here, which also keeps front(), w[1] and back() from reading an
  // empty log.
  ASSERT_EQ(w.size(), 34u);
  EXPECT_EQ(w.front(), std::make_pair((uint8_t)1, (uint8_t)4));
  EXPECT_EQ(w[1], std::make_pair((uint8_t)121, (uint8_t)52));
  EXPECT_EQ(w.back(), std::make_pair((uint8_t)41, (uint8_t)152));
}

class TenLoopbackFirmwareHolds : public tentest::Board {
 protected:
  // The firmware keeps the MAC registers' resource (software mask 8).
  TenLoopbackFirmwareHolds() : Board("tengig.phy_address = 0\nfault.tengig.firmware_holds = 0x100\n") {}
};

// A refused semaphore skips the analog writes and is the answer as the
// shared code gave it; the link-mode writes and the mode change still happen.
TEST_F(TenLoopbackFirmwareHolds, ARefusedSemaphoreIsTheAnswer) {
  ZYL_ADAPTER *hamli = Open(kGenerations[1]);
  sim::nic::Function &f = Model(kGenerations[1]);
  const ZYL_STATUS refused = (ZYL_STATUS)ZORB_ERR_SWFW_SYNC;
  // Emptied once, before the first call, so the final check covers the apply and both reverts.
  AnalogOf(f).writes.clear();
  EXPECT_EQ(_ZylZorbApplyLoopbackMode(hamli, 3), refused);
  EXPECT_EQ(f.Peek(0x42A0) & 0xE000, 0x6000u);
  EXPECT_EQ(ZylZorbInterface(hamli)->LoopbackMode, 3u);
  EXPECT_EQ(_ZylZorbRevertLoopbackMode(hamli, 3), refused);
  EXPECT_EQ(ZylZorbInterface(hamli)->LoopbackMode, 0u);
  EXPECT_EQ(_ZylZorbRevertLoopbackMode(hamli, 4), refused);
  EXPECT_TRUE(AnalogOf(f).writes.empty());
}

}  // namespace
