// The chipset LANs' indirect register window and the vrek PHY's
// information read on the generations that carry that PHY, against the
// model.
#include "adapters/gigabit/corla_ident.h"
#include "adapters/gigabit/corla_init.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "giglink_open.h"
#include "gigold_fixture.h"

namespace {

using gigold::Server;
namespace gb = sim::nic::gigabit;

constexpr uint16_t kChipsetLan = 0x10DE;
constexpr uint32_t kPlain = 0x7F00;  // a register no hook serves

TEST(GigslotsIndirect, ChipsetRegistersGoThroughTheWindow) {
  Server s(kZylCorlaMacPelk8lanC, kChipsetLan);
  ASSERT_EQ(_ZylCorlaWriteChipsetRegister32(s.h(), kPlain, 0xCAFEF00D), 0u);
  EXPECT_EQ(gb::IndirectRegister(s.f(), kPlain), 0xCAFEF00Du);
  EXPECT_EQ(s.f().Peek(kPlain), 0u) << "not the MAC's own register";
  gb::IndirectRegister(s.f(), 0x44) = 0x12345678;
  uint32_t value = 0;
  ASSERT_EQ(_ZylCorlaReadChipsetRegister32(s.h(), 0x44, &value), 0u);
  EXPECT_EQ(value, 0x12345678u);
  EXPECT_EQ(_ZylCorlaReadChipsetRegister32(s.h(), 0x44, nullptr), 1u);
}

TEST(GigslotsIndirect, OtherControllersReachTheRegisterItself) {
  Server s(kZylCorlaMacYamsiC);
  ASSERT_EQ(_ZylCorlaWriteChipsetRegister32(s.h(), kPlain, 0x0BADCAFE), 0u);
  EXPECT_EQ(s.f().Peek(kPlain), 0x0BADCAFEu);
  uint32_t value = 0;
  ASSERT_EQ(_ZylCorlaReadChipsetRegister32(s.h(), kPlain, &value), 0u);
  EXPECT_EQ(value, 0x0BADCAFEu);
}

TEST(GigslotsIndirect, AWindowThatNeverAnswersTimesOut) {
  // A chipset MAC id on a controller without the window: done never shows.
  Server s(kZylCorlaMacPelk8lanC);
  uint32_t value = 0x55;
  uint64_t start = gigtest::NowUs();
  EXPECT_EQ(_ZylCorlaReadChipsetRegister32(s.h(), 0x44, &value), 0xC86A0004u);
  EXPECT_EQ(value, 0x55u);
  EXPECT_GE(gigtest::NowUs() - start, 100u);
  EXPECT_LT(gigtest::NowUs() - start, 1000u);
  EXPECT_EQ(_ZylCorlaWriteChipsetRegister32(s.h(), 0x44, 1), 0xC86A0004u);
}

TEST(GigslotsBlink, ChipsetLanTakesItsPhyWriterAndIdentifiesItsFlash) {
  Server s(kZylCorlaMacPelk8lanE, kChipsetLan);
  quon_hw *hw = _ZylCorlaHw(s.h());
  hw->phy.ops.write_reg = nullptr;
  s.h()->InitFlags &= ~0x20000000u;
  EXPECT_EQ(ZylBlinkLeds(s.h(), 0, 0), 1u);
  EXPECT_EQ(hw->phy.ops.write_reg, quon_write_phy_reg_svt);
  EXPECT_NE(s.h()->InitFlags & 0x20000000u, 0u);
  EXPECT_EQ(s.h()->FlashInfo.FlashId, 0xFFFF) << "opened without flash work: identified as absent";
}

TEST(GigslotsVrekInfo, OlderGenerationsReportThePhysState) {
  for (uint16_t device : {0x1076 /* second PCI generation */, 0x105E /* client PCI Express, first */}) {
    SCOPED_TRACE(device);
    gigtest::Adapter a("gigabit.phy_id = 0x02A80380\n", device);
    ASSERT_EQ(a.status(), 0u);
    quon_hw *hw = a.hw();
    ASSERT_EQ(quon_setup_init_funcs(hw, true), QUON_SUCCESS);
    gb::Phy &phy = a.model().phy;
    phy.link = false;
    EXPECT_EQ(quon_get_phy_info(hw), QUON_ERR_CONFIG) << "nothing to report without a link";
    phy.link = true;
    phy.linkLatchedDown = false;
    phy.regs[17] = 0x4802;  // 100 Mb/s, crossover, reversed polarity
    ASSERT_EQ(quon_get_phy_info(hw), QUON_SUCCESS);
    EXPECT_TRUE(hw->phy.polarity_fix_on);
    EXPECT_EQ(hw->phy.polarity_found, 1);
    EXPECT_TRUE(hw->phy.crossover_found);
    EXPECT_EQ(hw->phy.cable_length, 255) << "measured only at 1000 Mb/s";
  }
}

}  // namespace

// The second memory window's dword slots: every index inside its 0x4000
// bytes reaches the window, the first past it (and the largest, whose
// address would wrap) is refused before the window base is left. The
// client generation maps its interrupt table's BAR as the window.
TEST(GigslotsSecondWindow, SlotsStayInsideTheWindow) {
  giglink::Open o(0x10D3, 0);
  ASSERT_EQ(o.status, 0u);
  ASSERT_NE(o.handle->SecondaryBase, 0u);
  ASSERT_EQ(ZylGetSecondaryWindowSize(o.handle), 0x4000u);
  struct Case {
    uint32_t index;
    ZYL_STATUS status;
  } cases[] = {{0, 0}, {0xFFF, 0}, {0x1000, 1}, {0x1001, 1}, {0x3FFFFFFF, 1}, {0xFFFFFFFF, 1}};
  for (const Case &c : cases) {
    uint32_t value = 0;
    EXPECT_EQ(ZylWriteSecondaryWindow32(o.handle, c.index, 0x5A5A5A5A), c.status) << std::hex << c.index;
    EXPECT_EQ(ZylReadSecondaryWindow32(o.handle, c.index, &value), c.status) << std::hex << c.index;
  }
  EXPECT_EQ(sim::TakeSoftwareFaults().size(), 0u);
}
