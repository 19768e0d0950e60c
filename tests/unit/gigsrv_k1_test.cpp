// The chipset LAN's K1 handling and PHY work-arounds against the gigabit
// model: golden traces of the sequences and the K1 decision per link.
#include "adapters/gigabit/shared/quon_pelk8lan.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "gig_fixture.h"
#include "gigsrv_support.h"

namespace {

using gigtest::Adapter;
using testbed::W;
namespace gb = sim::nic::gigabit;

using gigtest::Frame;
using gigtest::WriteFrames;

struct Newer {
  Adapter a;
  Newer(uint16_t device, uint32_t phy, const std::string &ini = "")
      : a("gigabit.phy_id = " + std::to_string(phy) + "\n" + ini, device) {
    EXPECT_EQ(a.status(), 0u);
    EXPECT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
    EXPECT_EQ(gigtest::UseGbeFlash(a.hw(), a.f()), QUON_SUCCESS);
    EXPECT_EQ(quon_init_phy_params(a.hw()), QUON_SUCCESS);
  }
};

TEST(GigsrvK1, SwitchingK1GoldenTrace) {
  Newer n(0x10EA, 0x004DD040);
  quon_hw *hw = n.a.hw();
  // Fixed start values make the trace exact. 0x341 loses the speed bits 0x300 and gains 0x800,
  // giving 0x841, and CTRL_EXT gains bit 15; then both get their old values back. The K1 bit in
  // interconnect register 7 is written ahead of this.
  n.a.f().Poke(QUON_CTRL, 0x00000341);
  n.a.f().Poke(QUON_CTRL_EXT, 0x00000010);
  n.a.f().StartRecording();
  ASSERT_EQ(quon_configure_k1_pelk8lan(hw, true), QUON_SUCCESS);
  EXPECT_TRUE(testbed::SameTrace({W(0x00034, 0x00070000 | 0x0002), W(QUON_CTRL, 0x00000841), W(QUON_CTRL_EXT, 0x00008010),
                                  W(QUON_CTRL, 0x00000341), W(QUON_CTRL_EXT, 0x00000010)},
                                 [&] {
                                   // A read of an interconnect register starts with a write that
                                   // has bit 21 set. Those are taken out, so the comparison holds
                                   // the writes that change something.
                                   auto all = testbed::Writes(n.a.f().StopRecording());
                                   std::vector<sim::nic::Traced> out;
                                   for (const auto &t : all)
                                     if (!(t.offset == 0x00034 && (t.value & (1u << 21)))) out.push_back(t);
                                   return out;
                                 }(),
                                 &n.a.f()));
  EXPECT_EQ(n.a.model().ilvr[7] & 2, 2);
  ASSERT_EQ(quon_configure_k1_pelk8lan(hw, false), QUON_SUCCESS);
  EXPECT_EQ(n.a.model().ilvr[7] & 2, 0);
}

TEST(GigsrvK1, GigabitLinkOnTheSvtPhyKeepsK1Off) {
  struct Case {
    bool enabled, link;
    uint16_t status;
    uint16_t phyK1;
    bool k1;
  };
  // Status 0x4C00 is a link below gigabit, where K1 follows k1_enabled. In the third row the
  // status still says gigabit, but link is false, so it does not count. Register 19 of page 770
  // depends on link alone: 0x0100 with it, 0x4100 without.
  const Case kCases[] = {
      {true, true, 0x8C00, 0x0100, false},  // gigabit link: off whatever the NVM says
      {true, true, 0x4C00, 0x0100, true},
      {true, false, 0x8C00, 0x4100, true},
      {false, false, 0x0000, 0x4100, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.enabled) + std::to_string(c.link));
    Newer n(0x10EA, 0x004DD040);
    quon_pelk8lan_of(n.a.hw())->k1_enabled = c.enabled;
    n.a.model().phy.regs[17] = c.status;
    // The K1 bit starts as the opposite of what is expected, so a row cannot pass without a write.
    n.a.model().ilvr[7] = c.k1 ? 0 : 2;
    ASSERT_EQ(quon_k1_gig_workaround_svt(n.a.hw(), c.link), QUON_SUCCESS);
    EXPECT_EQ(n.a.model().phy.regs[770 << 5 | 19], c.phyK1);
    EXPECT_EQ((n.a.model().ilvr[7] & 2) != 0, c.k1);
  }
  Newer other(0x1502, 0x01540090);
  other.a.f().StartRecording();
  EXPECT_EQ(quon_k1_gig_workaround_svt(other.a.hw(), true), QUON_SUCCESS);
  EXPECT_EQ(quon_svt_phy_workarounds_pelk8lan(other.a.hw()), QUON_SUCCESS);
  EXPECT_TRUE(other.a.f().StopRecording().empty()) << "not this generation's business";
}

TEST(GigsrvK1, QmbBeaconDurationBySpeed) {
  struct Case {
    uint16_t status2;
    uint32_t beacon;
    bool pllShutdown;
  };
  // The two status words differ in bit 9 alone, so the speed it belongs to decides both the beacon
  // and the PLL shutdown.
  const Case kCases[] = {{0x1240, 7, false}, {0x1040, 3, true}};
  for (const Case &c : kCases) {
    Newer n(0x1502, 0x01540090);
    n.a.model().phy.regs[26] = c.status2;
    n.a.model().phy.regs[770 << 5 | 17] = 0x0100;
    ASSERT_EQ(quon_k1_workaround_qmb(n.a.hw()), QUON_SUCCESS);
    EXPECT_EQ(n.a.f().Peek(0x00024) & 7, c.beacon);
    EXPECT_EQ((n.a.model().phy.regs[772 << 5 | 20] & 0x80) != 0, c.pllShutdown);
    if (!c.pllShutdown) {
      EXPECT_EQ(n.a.model().phy.regs[770 << 5 | 17] & 0x0100, 0);
    }
  }
}

TEST(GigsrvK1, PymK1BySpeed) {
  struct Case {
    bool link;
    uint32_t status;
    uint32_t fextnvm6;
    uint16_t inband;
  };
  // Status bit 0 is full duplex and bits 6 and 7 the speed, so 0x41 is 100 Mb/s full and 0x81
  // gigabit full. In the first row bit 8 of register 0x00010 goes, bit 9 comes, and the inband
  // field becomes 0x32.
  const Case kCases[] = {
      {true, 0x00, 1u << 9, 0x32},  // 10 Mb/s half duplex
      {true, 0x41, 0, 0x00},        // 100 Mb/s full duplex: only bit 8 cleared
      {true, 0x40, 0, 0x05},        // 100 Mb/s half
      {true, 0x81, 1u << 8, 0x00},  // gigabit: K1 off while bit 8 is set
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.status);
    Newer n(0x1559, 0x015400A0);
    // Bit 8 starts set, so the rows show whether it is cleared or kept. The interconnect's K1 bit
    // starts set too and has to be set again at the end, even after the gigabit row switched it
    // off.
    n.a.f().Poke(0x00010, 1u << 8);
    n.a.f().Poke(QUON_STATUS, c.status);
    n.a.model().ilvr[7] = 2;
    ASSERT_EQ(quon_k1_workaround_nesko_pym(n.a.hw(), c.link), QUON_SUCCESS);
    EXPECT_EQ(n.a.f().Peek(0x00010) & 0x300u, c.fextnvm6);
    EXPECT_EQ((n.a.model().phy.regs[770 << 5 | 18] >> 8) & 0x3F, c.inband);
    EXPECT_EQ(n.a.model().ilvr[7], 2) << "the interconnect's K1 bit is put back";
  }
}

TEST(GigsrvWorkarounds, SvtPhyGoldenTrace) {
  Newer n(0x10EA, 0x004DD041);
  quon_hw *hw = n.a.hw();
  hw->revision_id = 2;
  n.a.f().StartRecording();
  ASSERT_EQ(quon_svt_phy_workarounds_pelk8lan(hw), QUON_SUCCESS);
  // A frame is PHY address, register and value. Register 31 takes page << 5: 769 gives 0x6020 and
  // 770 gives 0x6040. Register 29 takes the page counted from 2: page 3 register 9 is 1 << 5 | 9 =
  // 0x29, page 2 register 30 is 0x1E.
  std::vector<Frame> frames = WriteFrames(n.a.f().StopRecording());
  // Port pages at address 1 behind the page register (31, page << 5);
  // pages 2 and 3 through the debug port pair (29, 30) at address 2.
  const std::vector<Frame> expected = {
      {1, 31, 0x6020}, {1, 25, 0x4431},                   // page 769 register 25
      {1, 31, 0x6040}, {1, 16, 0xA204},                   // page 770 register 16
      {2, 29, 0x0029}, {2, 30, 0x66C0},                   // page 3 register 9
      {2, 29, 0x001E}, {2, 30, 0xFFFF},                   // page 2 register 30
      {2, 0, 0x9140},  {2, 0, 0x3140},                    // software reset, then control
      {1, 31, 0x0000},                                    // page 0 selected directly
      {1, 31, 0x0000}, {1, 31, 0x6040}, {1, 19, 0x0100},  // K1 at link up
      {1, 31, 0x6020}, {1, 31, 0x6020}, {1, 17, 0x0000},  // page 769 register 17: low byte kept
      {1, 31, 0x0000}, {2, 16, 0x0887}, {1, 31, 0x0000}, {2, 17, 0x0034},  // EMI 0x0887
  };
  EXPECT_EQ(frames, expected);
}

TEST(GigsrvWorkarounds, QmbPostResetGoldenTrace) {
  Newer n(0x1502, 0x01540090);
  n.a.f().StartRecording();
  ASSERT_EQ(quon_post_phy_reset_pelk8lan(n.a.hw()), QUON_SUCCESS);
  std::vector<Frame> frames = WriteFrames(n.a.f().StopRecording());
  // An EMI write is four frames: page 0, the EMI address into register 16, page 0 again, the value
  // into register 17. The page is selected anew ahead of both halves.
  const std::vector<Frame> expected = {
      {1, 31, 0x6020}, {1, 31, 0x6020}, {1, 16, 0x0400},                     // MDIO slow mode
      {1, 31, 0x0000}, {2, 16, 0x084F}, {1, 31, 0x0000}, {2, 17, 0x0034},    // EMI 0x084F
      {1, 31, 0x0000}, {2, 16, 0x2411}, {1, 31, 0x0000}, {2, 17, 0x0005},    // EMI 0x2411
      {1, 31, 0x6020}, {1, 31, 0x6020}, {1, 17, 0x0000},                     // page 769 register 17 bit 4
      {1, 31, 0x0000}, {2, 16, 0x4805}, {1, 31, 0x0000}, {2, 17, 0x1387},    // EMI 0x4805
  };
  EXPECT_EQ(frames, expected);
  EXPECT_EQ(n.a.model().phy.emi[0x084F], 0x0034);
  EXPECT_EQ(n.a.model().phy.emi[0x2411], 0x0005);
}

TEST(GigsrvWorkarounds, JumboFramesPrepareMacAndPhy) {
  Newer n(0x1502, 0x01540090);
  quon_hw *hw = n.a.hw();
  // The registers hold the address low byte first, so 0x33221100 and 0x5544 are the six bytes
  // listed below. Bit 31 of the upper register marks the entry valid; the second entry lacks it.
  n.a.f().Poke(0x05400, 0x33221100);
  n.a.f().Poke(0x05404, 0x80005544);
  n.a.f().Poke(0x05400 + 8, 0x12345678);
  n.a.f().Poke(0x05404 + 8, 0x00009ABC);  // not valid
  n.a.f().Poke(0x05F50 + 4, 0xDEADBEEF);
  ASSERT_EQ(quon_qmb_jumbo_workaround_pelk8lan(hw, true), QUON_SUCCESS);
  const uint8_t address[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(n.a.f().Peek(0x05F50), 0x4F400C97u);
  EXPECT_EQ(quon_calc_rx_da_crc(address), 0x4F400C97u);
  EXPECT_EQ(n.a.f().Peek(0x05F50 + 4), 0xDEADBEEFu) << "an invalid entry keeps its slot";
  // The mask covers bits 14 to 17 and the expected value bits 15 to 17, so bit 14 has to be clear.
  EXPECT_EQ(n.a.f().Peek(0x05F04) & (0xFu << 14), 0x7u << 15);
  EXPECT_NE(n.a.f().Peek(QUON_RCTL) & (1u << 26), 0u);
  EXPECT_EQ(n.a.model().ilvr[1] & 1, 1);
  EXPECT_EQ((n.a.model().ilvr[16] >> 8) & 0xF, 0xB);
  EXPECT_EQ(n.a.model().phy.regs[776 << 5 | 23], 0xF100);
  EXPECT_EQ(n.a.model().phy.regs[769 << 5 | 20] & (1u << 14), 0) << "the transmit delay bit is cleared at the end";
  // Register 16 holds the low 16 bits of the first entry: 0x1100 out of 0x33221100.
  EXPECT_EQ(n.a.model().phy.wakeup.at(16), 0x1100) << "the addresses reach the PHY";
  // Switching off has to write the normal settings back, not just stop applying the others, or the
  // port would keep its jumbo set-up.
  ASSERT_EQ(quon_qmb_jumbo_workaround_pelk8lan(hw, false), QUON_SUCCESS);
  EXPECT_EQ(n.a.f().Peek(0x05F04) & (0xFu << 14), 0u);
  EXPECT_EQ(n.a.f().Peek(QUON_RCTL) & (1u << 26), 0u);
  EXPECT_EQ(n.a.model().phy.regs[776 << 5 | 23], 0x7E00);
  EXPECT_EQ(n.a.model().phy.regs[776 << 5 | 20], 0x08u << 2);
  // Ethernet's CRC-32 of the address bytes.
  const uint8_t broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(quon_calc_rx_da_crc(broadcast), 0x41D9ED00u);
}

// The resume work-around's PHY accesses, with one register's read failing;
// the writes to the registers it changes are recorded.
struct ResumeStub {
  // The hooks are plain function pointers and carry no context, so the stub's state is static and
  // each case has to set it anew.
  static inline uint32_t failing = 0;
  static inline std::vector<uint32_t> watched, writes;
  static inline int32_t (*read)(quon_hw *, uint32_t, uint16_t *) = nullptr;
  static inline int32_t (*write)(quon_hw *, uint32_t, uint16_t) = nullptr;
  static int32_t Read(quon_hw *hw, uint32_t offset, uint16_t *data) {
    return offset == failing ? QUON_ERR_PHY : read(hw, offset, data);
  }
  // Just the watched registers are logged, in call order and before forwarding, so other PHY
  // traffic does not upset the comparison.
  static int32_t Write(quon_hw *hw, uint32_t offset, uint16_t data) {
    for (uint32_t w : watched)
      if (w == offset) writes.push_back(offset);
    return write(hw, offset, data);
  }
};

TEST(GigsrvWorkarounds, ResumeGoesOnPastTheLpiTimerButStopsAtThePowerManagementRead) {
  const uint32_t lpi = 772 << 5 | 18, pm = 772 << 5 | 26, pll = 772 << 5 | 29;
  struct Case {
    uint32_t failing;
    std::vector<uint32_t> writes;
    bool error;
  };
  // A failed read of lpi is passed over: lpi is written all the same, the rest follows and no
  // error is reported. After a failed read of pm neither pm nor the later registers are written,
  // and the error is reported.
  const Case kCases[] = {
      {lpi, {lpi, pm, QUON_WAKEUP_PROXY_CTRL, pll}, false},
      {pm, {lpi}, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.failing);
    Newer n(0x1559, 0x015400A0);
    quon_hw *hw = n.a.hw();
    n.a.f().Poke(QUON_FWSM, 0);
    ResumeStub::failing = c.failing;
    ResumeStub::watched = {lpi, pm, QUON_WAKEUP_PROXY_CTRL, pll};
    ResumeStub::writes.clear();
    // The real hooks have to be saved before they are replaced, or the stub would forward to
    // itself.
    ResumeStub::read = hw->phy.ops.read_reg_locked;
    ResumeStub::write = hw->phy.ops.write_reg_locked;
    hw->phy.ops.read_reg_locked = ResumeStub::Read;
    hw->phy.ops.write_reg_locked = ResumeStub::Write;
    std::string messages = gigtest::Messages([&] { quon_resume_workarounds_neskolan(hw); });
    EXPECT_EQ(messages.find("Failed"), std::string::npos) << messages;
    EXPECT_EQ(ResumeStub::writes, c.writes);
    EXPECT_EQ(messages.find("Error -2 in resume workarounds") != std::string::npos, c.error) << messages;
  }
}

}  // namespace
