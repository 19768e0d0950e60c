// The server controllers' PHY, reset and link against the gigabit model:
// the register path and PHY type, the analog init script of the first
// generation, the PCS link and its set-up, and the media-swap check.
#include "adapters/gigabit/shared/quon_yamsi.h"
#include "gig_fixture.h"
#include "gigsrv_support.h"

namespace {

using gigtest::Adapter;
using testbed::W;
namespace gb = sim::nic::gigabit;

constexpr uint32_t kPcsLctl = 0x04208, kPcsLstat = 0x0420C, kPcsAnadv = 0x04218;

// An adapter with the family's MAC, NVM and PHY set-up run.
struct Server {
  Adapter a;
  // Kept for the test to judge rather than checked here, because two cases in the first test
  // expect the PHY set-up to fail with QUON_ERR_PHY.
  int32_t phyStatus;
  explicit Server(uint16_t device, const std::string &ini = "") : a(ini, device) {
    EXPECT_EQ(a.status(), 0u);
    // EXPECT rather than ASSERT, since a fatal assertion returns from the function and cannot be
    // used in a constructor. A test therefore goes on even when the set-up failed.
    EXPECT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
    EXPECT_EQ(quon_init_nvm_params(a.hw()), QUON_SUCCESS);
    phyStatus = quon_init_phy_params(a.hw());
  }
  quon_hw *hw() { return a.hw(); }
};

std::string Capture(const std::function<void()> &run) { return gigtest::Messages(run); }

TEST(GigsrvPhy, RegisterPathAndTypeFromTheId) {
  struct Case {
    uint16_t device;
    std::string ini;
    int32_t status;
    uint32_t type, addr;
    int32_t (*read)(quon_hw *, uint32_t, uint16_t *);
  };
  // The rows that expect QUON_ERR_PHY still name an address and a read function: the access path
  // is chosen before the id is recognised, so it has to be right even when the type stays unknown.
  const Case kCases[] = {
      {0x1521, "gigabit.phy_id = 0x01410CC0\n", QUON_SUCCESS, quon_phy_m88, 1, quon_read_phy_reg_dovra},
      {0x10A7, "gigabit.phy_id = 0x02A80390\n", QUON_SUCCESS, quon_phy_vrek_3, 1, quon_read_phy_reg_vrek},
      {0x150E, "gigabit.phy_id = 0x015403A0\n", QUON_SUCCESS, quon_phy_abrun_d, 1, quon_read_phy_reg_dovra},
      // SGMII over I2C: the module's PHY is found by its vendor id at address 5.
      {0x1521, "gigabit.link_mode = 2\ngigabit.sfp = 1000base-t\ngigabit.phy_id = 0x01410CC0\ngigabit.phy_addr = 5\n",
       QUON_SUCCESS, quon_phy_m88, 5, quon_read_phy_reg_sgmii_yamsi},
      {0x1521, "gigabit.phy_id = 0x01410C20\n", QUON_ERR_PHY, quon_phy_unknown, 1, quon_read_phy_reg_dovra},
      // No PHY over I2C at all: address 0.
      {0x1521, "gigabit.link_mode = 2\ngigabit.sfp = 1000base-t\ngigabit.phy_id = 0\n", QUON_ERR_PHY, quon_phy_unknown,
       0, quon_read_phy_reg_sgmii_yamsi},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.ini);
    Server s(c.device, c.ini);
    EXPECT_EQ(s.phyStatus, c.status);
    EXPECT_EQ(s.hw()->phy.type, c.type);
    EXPECT_EQ(s.hw()->phy.addr, c.addr);
    EXPECT_EQ(s.hw()->phy.ops.read_reg, c.read);
    EXPECT_EQ(s.hw()->phy.ops.read_i2c_byte, quon_read_i2c_byte_generic);
  }
  // SerDes media: only the I2C slots, no PHY.
  Server serdes(0x1521, "gigabit.link_mode = 1\n");
  // Success although there is no PHY: a SerDes link is not an error here, unlike the I2C row above
  // with phy_id 0, where one was expected behind SGMII.
  EXPECT_EQ(serdes.phyStatus, QUON_SUCCESS);
  EXPECT_EQ(serdes.hw()->phy.type, 1u);
  EXPECT_EQ(serdes.hw()->phy.ops.read_i2c_byte, quon_read_i2c_byte_generic);
}

TEST(GigsrvPhy, SgmiiRegisterNumbersPastTheBusAreRefused) {
  Server s(0x1521, "gigabit.link_mode = 2\ngigabit.sfp = 1000base-t\ngigabit.phy_id = 0x01410CC0\n");
  uint16_t value = 0;
  s.a.f().StartRecording();
  std::string log = Capture([&] { EXPECT_EQ(quon_read_phy_reg_sgmii_yamsi(s.hw(), 256, &value), QUON_ERR_PARAM); });
  // Reads are recorded as well as writes, so this shows that register 256 is refused before the
  // I2C command register is touched at all.
  for (const auto &t : s.a.f().StopRecording()) EXPECT_NE(t.offset, QUON_I2CCMD);
  EXPECT_NE(log.find("PHY Address 256 is out of range\n"), std::string::npos) << log;
  // A register in range still works on the same adapter after the refusal. The first id register
  // holds the upper half of phy_id, so 0x01410CC0 gives 0x0141.
  ASSERT_EQ(quon_read_phy_reg_sgmii_yamsi(s.hw(), QUON_PHY_ID1, &value), QUON_SUCCESS);
  EXPECT_EQ(value, 0x0141);
}

TEST(GigsrvPhy, MediaSwapCheckInstalledByStrapAndFollowsTheLinkedPort) {
  for (uint16_t strap : {1, 2, 3}) {
    SCOPED_TRACE(strap);
    Adapter a("gigabit.phy_id = 0x01410C90\n", 0x1521);
    // Entry 2 << 5 | 16 is 80, register 16 of the third bank of 32. The strap sits from bit 7 up,
    // so 1, 2 and 3 are stored as 0x080, 0x100 and 0x180. It must be in place before the set-up
    // calls below, which is why this test uses a bare Adapter instead of Server.
    a.model().phy.regs[2 << 5 | 16] = (uint16_t)(strap << 7);
    ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
    ASSERT_EQ(quon_init_phy_params(a.hw()), QUON_SUCCESS);
    bool swap = a.hw()->mac.ops.check_for_link == quon_check_for_link_media_swap;
    // Strap 1 keeps the ordinary link check and ends its round here; straps 2 and 3 install the
    // swapping check and go on to run it.
    EXPECT_EQ(swap, strap != 1);
    if (!swap) continue;
    ZylDelayMilliseconds(400);  // the link on the first port comes up
    // Bit 2 of register 1 is the link bit of the standard MII status register, here in the second
    // bank. Both ports now have link, so the check has to choose one.
    a.model().phy.regs[1 << 5 | 1] = 0x0004;  // and the second port has one too
    EXPECT_EQ(a.hw()->mac.ops.check_for_link(a.hw()), QUON_SUCCESS);
    EXPECT_EQ(quon_yamsi_of(a.hw())->media_select, 2) << "port 2 wins";
    EXPECT_TRUE(quon_yamsi_of(a.hw())->media_changed);
  }
}

TEST(GigsrvReset, AnalogInitScriptOnTheFirstGenerationOnly) {
  for (uint16_t device : {0x10A7, 0x10C9}) {
    SCOPED_TRACE(device);
    Server s(device, "gigabit.phy_id = 0x02A80390\n");
    // The script depends on this bit, so it has to be cleared before reset_hw runs; the last part
    // of the test sets it and expects no script.
    s.a.f().ClearBits(gb::kEecd, 1u << 8);  // no NVM found at power-up
    s.a.f().StartRecording();
    ASSERT_EQ(s.hw()->mac.ops.reset_hw(s.hw()), QUON_SUCCESS);
    std::vector<sim::nic::Traced> analog;
    // Reset writes many other registers. Only the ones the script uses are kept, so the comparison
    // covers the script's values and their exact order and nothing else.
    for (const auto &t : testbed::Writes(s.a.f().StopRecording()))
      if (t.offset == 0x00024 || (t.offset >= 0x05B44 && t.offset <= 0x05B4C)) analog.push_back(t);
    // Left empty for 0x10C9, so a single script write on that device makes the comparison fail.
    std::vector<sim::nic::Traced> expected;
    if (device == 0x10A7)
      expected = {W(0x00024, 0x000C), W(0x00024, 0x0178), W(0x00024, 0x1B23), W(0x00024, 0x2315),
                  W(0x05B48, 0x1400), W(0x05B48, 0x1000), W(0x05B44, 0x00EC), W(0x05B44, 0x61DF),
                  W(0x05B44, 0x3405), W(0x05B44, 0x2F81), W(0x05B4C, 0x0247), W(0x05B4C, 0x1400),
                  W(0x05B4C, 0x1000)};
    EXPECT_TRUE(testbed::SameTrace(expected, analog, &s.a.f()));
  }
  // With the NVM present bit set the script is skipped.
  Server s(0x10A7, "gigabit.phy_id = 0x02A80390\n");
  s.a.f().SetBits(gb::kEecd, 1u << 8);
  s.a.f().StartRecording();
  ASSERT_EQ(s.hw()->mac.ops.reset_hw(s.hw()), QUON_SUCCESS);
  for (const auto &t : testbed::Writes(s.a.f().StopRecording())) EXPECT_NE(t.offset, 0x05B44u);
}

TEST(GigsrvReset, LaterGenerationsResetAndInitialise) {
  Server s(0x1521, "gigabit.phy_id = 0x01410CC0\n");
  quon_hw *hw = s.hw();
  s.a.f().Poke(QUON_RCTL, 0x2);
  s.a.f().StartRecording();
  ASSERT_EQ(hw->mac.ops.reset_hw(hw), QUON_SUCCESS);
  std::vector<sim::nic::Traced> writes = testbed::Writes(s.a.f().StopRecording());
  // Looks for an exact offset and value anywhere in the trace. It proves that a write happened,
  // not when it happened relative to the others.
  auto wrote = [&](uint32_t offset, uint32_t value) {
    for (const auto &t : writes)
      if (t.offset == offset && t.value == value) return true;
    return false;
  };
  EXPECT_TRUE(wrote(0x000D8, 0xFFFFFFFF));
  EXPECT_TRUE(wrote(QUON_RCTL, 0));
  EXPECT_TRUE(wrote(0x00400, 8));
  EXPECT_TRUE(wrote(QUON_STATUS, 0x00100000));
  bool globalReset = false;
  // Only bit 26 is tested, because the rest of the control value depends on what the register held
  // before the reset.
  for (const auto &t : writes) globalReset |= t.offset == QUON_CTRL && (t.value & (1u << 26));
  EXPECT_TRUE(globalReset);
  // Initialisation: the tables zeroed, the link set up.
  s.a.f().Poke(0x05200 + 4 * 127, 0xFFFF);
  // Entry 127 is the last of 128 in each table (0x0A000 + 508 is 0x0A1FC). Dirtying the last entry
  // exposes a clearing loop that stops short.
  s.a.f().Poke(0x0A000 + 4 * 127, 0xFFFF);
  s.a.f().Poke(0x05600 + 4 * 127, 0xFFFF);
  EXPECT_EQ(hw->mac.ops.init_hw(hw), QUON_SUCCESS);
  EXPECT_EQ(s.a.f().Peek(0x05200 + 4 * 127), 0u);
  EXPECT_EQ(s.a.f().Peek(0x0A000 + 4 * 127), 0u);
  EXPECT_EQ(s.a.f().Peek(0x05600 + 4 * 127), 0u);
  hw->mac.ops.config_collision_dist(hw);
  // The mask covers bits 10 to 19, so the distance must read back as exactly 0x3F with no stray
  // higher bits; the rest of the register is ignored.
  EXPECT_EQ(s.a.f().Peek(0x00404) & 0x000FFC00u, 0x3Fu << 10);
}

TEST(GigsrvLink, PcsSpeedAndDuplex) {
  struct Case {
    uint16_t device;
    uint32_t pcs, status;
    uint16_t speed, duplex;
    bool up;
  };
  // In the status word bit 0 is link, bits 1 and 2 the speed and bit 3 full duplex. 0x0D is link,
  // speed 2 and full, so 1000 and 2; 0x03 is link, speed 1 and half, so 100 and 1. 0x0C has speed
  // and duplex bits but no link, and everything reads 0. On 0x1F40 status bit 12 alone raises 1000
  // to 2500, while bits 12 and 13 together leave it at 1000.
  const Case kCases[] = {
      {0x1521, 0x0D, 0, 1000, 2, true},   {0x1521, 0x03, 0, 100, 1, true}, {0x1521, 0x09, 0, 10, 2, true},
      {0x1521, 0x0C, 0, 0, 0, false},     {0x1F40, 0x0D, 1u << 12, 2500, 2, true},
      {0x1F40, 0x0D, 3u << 12, 1000, 2, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.pcs);
    Server s(c.device, "gigabit.link_mode = 1\n");
    s.a.f().Poke(kPcsLstat, c.pcs);
    s.a.f().Poke(QUON_STATUS, c.status);
    // 9 is no valid result, so an output the call leaves unwritten shows up, even in the link-down
    // case that expects 0.
    uint16_t speed = 9, duplex = 9;
    ASSERT_EQ(s.hw()->mac.ops.get_link_up_info(s.hw(), &speed, &duplex), QUON_SUCCESS);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(duplex, c.duplex);
    EXPECT_EQ(s.hw()->mac.serdes_link_up, c.up);
    EXPECT_EQ(s.hw()->mac.ops.check_for_link(s.hw()), QUON_SUCCESS);
    // The link check must keep itself pending while the link is down and stop once it is up.
    EXPECT_EQ(s.hw()->mac.link_check_pending, !c.up);
  }
}

TEST(GigsrvLink, SerdesSetUpForcedOrNegotiated) {
  // 1000BASE-KX forces 1000 Mb/s full duplex even with autonegotiation asked for.
  {
    Server s(0x1521, "gigabit.link_mode = 1\n");
    s.hw()->mac.autoneg = true;
    ASSERT_EQ(s.hw()->mac.ops.setup_media_link(s.hw()), QUON_SUCCESS);
    // 0x1A41 is bits 0, 6, 9, 11 and 12, and all of them must be set. The SGMII half below tests
    // 0x1A01, which leaves out bit 6, as that bit is not part of the forcing.
    EXPECT_EQ(s.a.f().Peek(QUON_CTRL) & 0x1A41u, 0x1A41u);
    uint32_t pcs = s.a.f().Peek(kPcsLctl);
    EXPECT_EQ(pcs & (1u << 16), 0u);
    EXPECT_EQ(pcs & 0x9Cu, 0x9Cu) << "forced speed, duplex, link and flow control";
    EXPECT_EQ(s.a.f().Peek(0x00024), 0x400u | 1u << 31);
  }
  // SGMII negotiates and advertises pause as flow control asks.
  struct Case {
    quon_fc_mode fc;
    uint32_t adv;
  };
  // Receive-only pause advertises the same two bits as full, since the standard has no code for
  // receiving alone; transmit-only sets just 0x100.
  const Case kCases[] = {{quon_fc_none, 0}, {quon_fc_rx_pause, 0x180}, {quon_fc_tx_pause, 0x100}, {quon_fc_full, 0x180}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.fc);
    Server s(0x1521, "gigabit.link_mode = 2\ngigabit.sfp = 1000base-t\ngigabit.phy_id = 0x01410CC0\n");
    s.hw()->fc.wanted_mode = c.fc;
    // Both pause bits start set, so the quon_fc_none and quon_fc_tx_pause cases pass only if the
    // set-up really clears what it should not advertise.
    s.a.f().Poke(kPcsAnadv, 0x180);
    ASSERT_EQ(quon_setup_serdes_link_yamsi(s.hw()), QUON_SUCCESS);
    EXPECT_EQ(s.a.f().Peek(kPcsAnadv) & 0x180u, c.adv);
    uint32_t pcs = s.a.f().Peek(kPcsLctl);
    EXPECT_EQ(pcs & (3u << 16), 3u << 16) << "negotiation on and restarted";
    EXPECT_EQ(s.a.f().Peek(QUON_CTRL) & 0x1A01u, 0u) << "nothing forced";
  }
}

TEST(GigsrvLink, ReceiveFifoFlushOnlyOnTheFirstGenerationWithManageability) {
  {
    Server s(0x10C9, "gigabit.phy_id = 0x02A80390\n");
    // The same manageability bit as in the second half, so the device id alone accounts for the
    // empty trace.
    s.a.f().Poke(QUON_MANC, 1u << 17);
    s.a.f().StartRecording();
    quon_rx_fifo_flush_yamsi(s.hw());
    EXPECT_TRUE(s.a.f().StopRecording().empty());
  }
  Server s(0x10A7, "gigabit.phy_id = 0x02A80390\n");
  s.a.f().Poke(QUON_MANC, 1u << 17);
  // This value and the three registers poked after it are the state the flush disturbs; the end of
  // the test expects each one back unchanged.
  s.a.f().Poke(QUON_RCTL, 0x8006);
  s.a.f().Poke(0x02828, 1u << 25 | 0x10);
  s.a.f().Poke(0x05008, 1u << 18);
  s.a.f().Poke(0x05004, 0x2600);
  s.a.f().StartRecording();
  std::string log = Capture([&] { quon_rx_fifo_flush_yamsi(s.hw()); });
  bool receiverOn = false;
  // From 0x8006 the flush clears bits 1 and 2, leaving 0x8000, then adds 0x20 and 2, so the write
  // to look for is 0x8022. Only the trace can show it, because the register is restored before the
  // call returns.
  for (const auto &t : testbed::Writes(s.a.f().StopRecording()))
    receiverOn |= t.offset == QUON_RCTL && t.value == ((0x8006u & ~6u) | 0x20u | 2u);
  EXPECT_TRUE(receiverOn) << "the receiver runs once with long packets and no bad ones";
  EXPECT_EQ(log.find("Queue disable timed out"), std::string::npos) << "the queues stopped";
  EXPECT_EQ(s.a.f().Peek(QUON_RCTL), 0x8006u);
  EXPECT_EQ(s.a.f().Peek(0x02828), 1u << 25 | 0x10);
  EXPECT_EQ(s.a.f().Peek(0x05008), 1u << 18);
  EXPECT_EQ(s.a.f().Peek(0x05004), 0x2600u);
}

}  // namespace
