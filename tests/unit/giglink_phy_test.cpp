// PHY register access through the MDI control register against the PHY
// model: identification, paging, failures, and the address scan.
#include "giglink_fixture.h"
#include "giglink_open.h"
#include "platform/sim/nic/gigabit/phy.h"

namespace {

using gigtest::Adapter;
using testbed::SameTrace;
using testbed::W;
using testbed::Writes;

using giglink::Command;
using giglink::kMdic;
using giglink::kRead;
using giglink::kWrite;

TEST(GigLinkPhyId, TheIdentifierNamesTheFamily) {
  Adapter a("gigabit.phy_id = 0x01410C20\n");
  ASSERT_EQ(a.status(), 0u);
  a.hw()->phy.addr = 1;
  a.hw()->phy.ops.read_reg = quon_read_phy_reg_m88;
  a.f().StartRecording();
  ASSERT_EQ(quon_get_phy_id(a.hw()), 0);
  EXPECT_TRUE(SameTrace({W(kMdic, Command(2, 1, kRead)), W(kMdic, Command(3, 1, kRead))},
                        Writes(a.f().StopRecording())));
  EXPECT_EQ(a.hw()->phy.id, 0x01410C20u);
  EXPECT_EQ(a.hw()->phy.revision, 0u);
  EXPECT_EQ(quon_phy_type_from_id(a.hw()->phy.id), (uint32_t)quon_phy_m88);

  struct {
    uint32_t id, type;
  } table[] = {{0x01410C20, quon_phy_m88},      {0x01410EA0, quon_phy_m88}, {0x02A80380, quon_phy_vrek_2},
               {0x01410CB1, quon_phy_m88_gen2}, {0x004DD3A0, quon_phy_svt}, {0x015403A0, quon_phy_abrun_d},
               {0x01410C00, quon_phy_zelp},     {0x01410C21, quon_phy_unknown}, {0xFFFFFFF0, quon_phy_unknown}};
  for (auto &row : table) EXPECT_EQ(quon_phy_type_from_id(row.id), row.type) << std::hex << row.id;
}

TEST(GigLinkPhyId, RevisionAndAnOtherPhy) {
  Adapter a("gigabit.phy_id = 0x02A80383\ngigabit.phy_addr = 2\n");
  a.hw()->phy.addr = 2;
  a.hw()->phy.ops.read_reg = quon_read_phy_reg_m88;
  ASSERT_EQ(quon_get_phy_id(a.hw()), 0);
  EXPECT_EQ(a.hw()->phy.id, 0x02A80380u);
  EXPECT_EQ(a.hw()->phy.revision, 3u);
}

TEST(GigLinkMdi, FailuresReportAndLeaveTheOutputAlone) {
  {
    // No PHY at the address: the frame ends with the error bit.
    Adapter a;
    a.hw()->phy.addr = 5;
    uint16_t data = 0x1234;
    EXPECT_EQ(quon_read_phy_reg_mdic(a.hw(), 2, &data), QUON_ERR_PHY);
    EXPECT_EQ(data, 0x1234);
    EXPECT_EQ(quon_write_phy_reg_mdic(a.hw(), 4, 0), QUON_ERR_PHY);
  }
  {
    // A frame that never completes is given up after 1,920 polls of 50 us.
    Adapter a("fault.gigabit.mdi_stuck = 1\n");
    a.hw()->phy.addr = 1;
    uint16_t data = 0x1234;
    uint64_t start = gigtest::NowUs();
    EXPECT_EQ(quon_read_phy_reg_mdic(a.hw(), 2, &data), QUON_ERR_PHY);
    EXPECT_GE(gigtest::NowUs() - start, 96000u);
    EXPECT_EQ(data, 0x1234);
  }
  {
    // Without a PHY on the bus the scan tries every address ten times.
    Adapter a("gigabit.phy_id = 0\n");
    a.hw()->phy.ops.read_reg = quon_read_phy_reg_m88;
    a.f().StartRecording();
    EXPECT_EQ(quon_scan_phy_address(a.hw()), QUON_ERR_PHY_TYPE);
    EXPECT_EQ(a.hw()->phy.addr, 7u);
    // Each id read stops at its first failing frame: 8 x 10 of them.
    EXPECT_EQ(Writes(a.f().StopRecording()).size(), 80u);
  }
  {
    // The scan finds the PHY where the board put it.
    Adapter a("gigabit.phy_addr = 3\ngigabit.phy_id = 0x01410C20\n");
    a.hw()->phy.ops.read_reg = quon_read_phy_reg_m88;
    EXPECT_EQ(quon_scan_phy_address(a.hw()), 0);
    EXPECT_EQ(a.hw()->phy.addr, 3u);
    EXPECT_EQ(a.hw()->phy.id, 0x01410C20u);
  }
}

TEST(GigLinkVrek, PagesGoThroughRegister31) {
  Adapter a("gigabit.phy_id = 0x02A80380\n");
  quon_hw *hw = a.hw();
  hw->phy.addr = 1;
  struct {
    uint32_t offset;
    std::vector<sim::nic::Traced> writes;
  } cases[] = {
      {15, {W(kMdic, Command(15, 1, kWrite, 0xBEEF))}},
      {16, {W(kMdic, Command(31, 1, kWrite, 16)), W(kMdic, Command(16, 1, kWrite, 0xBEEF))}},
      {0x2F5B, {W(kMdic, Command(31, 1, kWrite, 0x2F5B)), W(kMdic, Command(0x1B, 1, kWrite, 0xBEEF))}},
  };
  for (auto &c : cases) {
    a.f().StartRecording();
    EXPECT_EQ(quon_write_phy_reg_vrek(hw, c.offset, 0xBEEF), 0);
    EXPECT_TRUE(SameTrace(c.writes, Writes(a.f().StopRecording()))) << c.offset;
  }
  // The page register keeps what was written on that page apart.
  uint16_t value = 0;
  EXPECT_EQ(quon_read_phy_reg_vrek(hw, 0x2F5B, &value), 0);
  EXPECT_EQ(value, 0xBEEF);
  EXPECT_EQ(quon_read_phy_reg_vrek(hw, 2, &value), 0);
  EXPECT_EQ(value, 0x02A8);
  // Without a lock slot there is no PHY to reach.
  hw->phy.ops.acquire = nullptr;
  a.f().StartRecording();
  value = 7;
  EXPECT_EQ(quon_read_phy_reg_vrek(hw, 2, &value), 0);
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(a.f().StopRecording().empty());
}

TEST(GigLinkI2c, AddressAndOffsetLimits) {
  Adapter a;
  quon_hw *hw = a.hw();
  for (uint32_t addr : {0u, 8u}) {
    hw->phy.addr = addr;
    a.f().StartRecording();
    EXPECT_EQ(quon_write_phy_reg_i2c(hw, 1, 0), QUON_ERR_CONFIG);
    EXPECT_TRUE(a.f().StopRecording().empty());
  }
  uint8_t byte = 0;
  a.f().StartRecording();
  EXPECT_EQ(quon_read_sfp_data_byte(hw, 0x200, &byte), QUON_ERR_PHY);
  EXPECT_TRUE(a.f().StopRecording().empty());
}

}  // namespace

namespace {

// A register number past the MDI command's 5-bit field would spill into the
// PHY address bits (from bit 26 on into the operation) and reach another
// device on the bus: both primitives refuse it before any frame goes out,
// and the slot that passes the caller's number straight down says so.
TEST(GigLinkPhyMdi, ARegisterPastTheFieldIsRefusedBeforeAnyFrame) {
  {
    gigtest::Adapter a("gigabit.phy_id = 0x01410C20\n");
    ASSERT_EQ(a.status(), 0u);
    a.hw()->phy.addr = 1;
    sim::nic::gigabit::Phy &phy = sim::nic::gigabit::PhyOf(a.f());
    for (uint32_t reg : {0u, 1u, 30u, 31u, 32u, 33u, 0x3Fu, 0x20u << 5, 0x400u, 0x800u, 0xFFFFFFFFu}) {
      bool fits = reg <= 31;
      uint32_t frames = phy.mdiFrames;
      uint16_t value = 0;
      EXPECT_EQ(quon_read_phy_reg_mdic(a.hw(), reg, &value), fits ? 0 : QUON_ERR_PARAM) << reg;
      EXPECT_EQ(quon_write_phy_reg_mdic(a.hw(), reg, value), fits ? 0 : QUON_ERR_PARAM) << reg;
      EXPECT_EQ(phy.mdiFrames - frames, fits ? 2u : 0u) << reg;
      if (fits) EXPECT_EQ(phy.frameAddress, 1u) << reg;
    }
  }
  giglink::Open o(0x1509, 0, "gigabit.phy_id = 0x01410C20\n");
  ASSERT_EQ(o.status, 0u);
  const sim::nic::gigabit::Phy &p = sim::nic::gigabit::PhyOf(o.f());
  // The slot reads the PHY's parameters first (frames at its own address,
  // 1); the refused write adds none elsewhere. Register 0x44 would spill
  // bit 1 into the address field: register 4 of address 3.
  EXPECT_NE(ZylWritePhyRegister16(o.handle, 0x40 | 4, 0x0001), 0u) << "register 4 of address 3";
  EXPECT_EQ(p.frameAddress, 1u) << "no frame went to address 3";
}

}  // namespace
