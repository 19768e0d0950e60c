// The TBI generation against the model: management frames bit-banged on
// device control pins, PHY identification, the fibre link check's forced
// mode, the VLAN neighbour rewrite and the TBI statistics correction.
#include "adapters/gigabit/shared/quon_old.h"
#include "gig_fixture.h"

namespace {

using gigtest::Adapter;
namespace gb = sim::nic::gigabit;

// Device id 0x1004 makes the setup code choose the copper port of quon_felko_a. Tests that need
// the fibre port or quon_felko_b overwrite hw->device_id or hw->mac.type afterwards, so the model
// behind them is still this board.
constexpr uint16_t kFelko = 0x1004;  // type 2, copper
const char *const kBoard = "gigabit.eeprom = microwire6\ngigabit.phy_id = 0x01410C50\n";

// Device control bits that carry the management bus: bit 20 is the data pin, bit 21 the clock and
// bit 24 the data pin's direction, set while software drives it.
constexpr uint32_t kData = 1u << 20, kClock = 1u << 21, kDataOut = 1u << 24;

// The bits software drove on the data pin at each rising clock edge.
std::vector<int> DrivenBits(const std::vector<sim::nic::Traced> &trace) {
  std::vector<int> bits;
  // The clock is taken as low before the recording starts, so a first write that already has it
  // high counts as a rising edge.
  bool clock = false;
  for (const auto &t : trace) {
    // Reads are traced as well, and writes to other registers say nothing about the pins. Either
    // would disturb the edge detection below.
    if (!t.write || t.offset != QUON_CTRL) continue;
    bool high = t.value & kClock;
    // One bit is taken per low-to-high clock change, so repeated writes with the clock high add
    // nothing. Pulses with the direction bit clear are skipped: there the PHY drives the pin,
    // which is why a read frame yields its preamble and 14 header bits but no turnaround or data.
    if (high && !clock && (t.value & kDataOut)) bits.push_back((t.value & kData) ? 1 : 0);
    clock = high;
  }
  return bits;
}

std::vector<int> Bits(uint32_t value, int count) {
  std::vector<int> out;
  // Most significant bit first, the order in which a management frame goes out. Bits(0x1820, 14)
  // gives 01 10 00001 00000.
  for (int i = count - 1; i >= 0; --i) out.push_back((value >> i) & 1);
  return out;
}

quon_hw *Ready(Adapter &a) {
  // EXPECT is used because ASSERT cannot return from a function with a result. After a failure
  // here the test still runs on, so the first reported failure is the one to look at.
  EXPECT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  EXPECT_EQ(quon_setup_init_funcs(hw, true), QUON_SUCCESS);
  return hw;
}

TEST(GigoldFelkoMdio, FramesOnThePins) {
  Adapter a(kBoard, kFelko);
  quon_hw *hw = Ready(a);
  std::vector<int> preamble(32, 1);

  a.f().StartRecording();
  ASSERT_EQ(quon_write_phy_reg(hw, 4, 0x1234), QUON_SUCCESS);
  // 0x50921234 splits into start 01, write opcode 01, PHY address 00001, register 00100,
  // turnaround 10 and the data 0x1234.
  std::vector<int> want = preamble, frame = Bits(0x50921234, 32);
  want.insert(want.end(), frame.begin(), frame.end());
  EXPECT_EQ(DrivenBits(a.f().StopRecording()), want);
  EXPECT_EQ(gb::PhyOf(a.f()).regs[4], 0x1234);

  a.f().StartRecording();
  uint16_t value = 0;
  ASSERT_EQ(quon_read_phy_reg(hw, 0, &value), QUON_SUCCESS);
  want = preamble;
  // The read header is start 01, opcode 10, PHY address 00001 and register 00000. Software must
  // let go of the data pin after these 14 bits, so any further driven bit makes the comparison
  // fail.
  frame = Bits(0x1820, 14);
  want.insert(want.end(), frame.begin(), frame.end());
  EXPECT_EQ(DrivenBits(a.f().StopRecording()), want);
  EXPECT_EQ(value, gb::PhyOf(a.f()).regs[0]);

  // The identifier comes over the pins too.
  ASSERT_EQ(quon_read_phy_reg(hw, 3, &value), QUON_SUCCESS);
  // Register 3 holds the low half of the configured identifier 0x01410C50.
  EXPECT_EQ(value, 0x0C50);
}

TEST(GigoldFelkoMdio, RegisterOutOfRangeLeavesThePinsAlone) {
  Adapter a(kBoard, kFelko);
  quon_hw *hw = Ready(a);
  a.f().StartRecording();
  uint16_t value = 0;
  // A frame has five bits for the register number, so 32 is the first value that does not fit. The
  // felko functions are called directly so that their own range check gives the answer.
  EXPECT_EQ(quon_read_phy_reg_felko(hw, 32, &value), QUON_ERR_PARAM);
  EXPECT_EQ(quon_write_phy_reg_felko(hw, 40, 1), QUON_ERR_PARAM);
  // The trace holds reads and writes, so an empty one shows that the parameter is checked before
  // the device is touched.
  EXPECT_TRUE(a.f().StopRecording().empty());
}

TEST(GigoldFelko, PhyIdentifierByType) {
  {
    Adapter a(kBoard, kFelko);
    quon_hw *hw = Ready(a);
    EXPECT_EQ(hw->phy.id, 0x01410C50u);
    EXPECT_EQ(hw->phy.ops.read_reg, quon_read_phy_reg_felko);
    // The PHY reset pin: asserted 10 ms, then released.
    a.f().StartRecording();
    ASSERT_EQ(quon_phy_hw_reset_felko(hw), QUON_SUCCESS);
    auto writes = testbed::Writes(a.f().StopRecording());
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0].offset, QUON_CTRL_EXT);
    // The mask picks bits 8 and 4. Bit 8 is set in both writes, while bit 4 goes from 0 to 1: the
    // reset is asserted with the pin low and released with it high.
    EXPECT_EQ(writes[0].value & 0x110u, 0x100u);
    EXPECT_EQ(writes[1].value & 0x110u, 0x110u);
  }
  Adapter a(kBoard, kFelko);
  ASSERT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  // The type is changed before the parameters are initialised, because PHY identification compares
  // the identifier it reads with the one belonging to the MAC type. The board still reports
  // 0x01410C50, which this type refuses.
  hw->mac.type = quon_felko_b;  // expects another PHY
  ASSERT_EQ(quon_init_mac_params(hw), QUON_SUCCESS);
  EXPECT_EQ(quon_init_phy_params(hw), QUON_ERR_PHY);
}

TEST(GigoldFelko, FibreLinkCheckForcesOnItsSecondTry) {
  Adapter a(kBoard, kFelko);
  ASSERT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  // This device id turns the port into a fibre one, so quon_init_mac_params has to run after the
  // change. Ready is not used because it would set up the copper PHY.
  hw->device_id = 0x1001;
  ASSERT_EQ(quon_init_mac_params(hw), QUON_SUCCESS);
  ASSERT_EQ(hw->phy.media_type, quon_media_type_fiber);
  // All three registers are cleared to stage a silent partner: bit 19 of device control clear
  // means a signal is present, status shows no link, and 0x0180 shows no /C/ received.
  a.f().Poke(QUON_CTRL, 0);
  a.f().Poke(QUON_STATUS, 0);
  a.f().Poke(0x0180, 0);
  // Bit 31 turns negotiation on in the transmit configuration word. Forcing the link writes the
  // same word without it, 0x000001A0, and recovery writes it back whole.
  hw->mac.tx_config_word = 0x800001A0;
  EXPECT_EQ(quon_check_for_link(hw), QUON_SUCCESS);
  // The first check records that negotiation had its chance and changes nothing in device control.
  // This gives the partner one more check interval before the link is forced.
  EXPECT_TRUE(hw->mac.fiber_autoneg_gave_up);
  EXPECT_EQ(a.f().Peek(QUON_CTRL) & 0x41u, 0u);
  (void)quon_check_for_link(hw);
  EXPECT_EQ(a.f().Peek(0x0178), 0x000001A0u);
  // Bits 6 and 0 set together are the forced state, link up and full duplex.
  EXPECT_EQ(a.f().Peek(QUON_CTRL) & 0x41u, 0x41u);
  // /C/ arriving while forced: negotiation comes back.
  a.f().Poke(0x0180, 1u << 29);
  EXPECT_EQ(quon_check_for_link(hw), QUON_SUCCESS);
  // Recovery needs both halves: the word with bit 31 goes back to 0x0178, and bit 6 of device
  // control is cleared so that the link is no longer forced.
  EXPECT_EQ(a.f().Peek(0x0178), 0x800001A0u);
  EXPECT_EQ(a.f().Peek(QUON_CTRL) & 0x40u, 0u);
  EXPECT_TRUE(hw->mac.serdes_link_up);
}

TEST(GigoldFelko, FibreSetUpStopsWithoutSignalAndForcesASilentPartner) {
  struct Case {
    bool signal;
    uint32_t forced;  // device control bits 6 and 0 afterwards
  } cases[] = {{false, 0x00}, {true, 0x41}};
  for (const Case &c : cases) {
    Adapter a(std::string(kBoard) + "gigabit.partner = 0\n", kFelko);  // nothing ever links
    ASSERT_EQ(a.status(), 0u);
    quon_hw *hw = a.hw();
    hw->device_id = 0x1001;
    ASSERT_EQ(quon_init_mac_params(hw), QUON_SUCCESS);
    hw->fc.current_mode = quon_fc_none;
    // Bit 3 starts set so that its release can be seen. Bit 19 is inverted with respect to the
    // case: it is set when there is no signal.
    a.f().Poke(QUON_CTRL, 0x00000008 | (c.signal ? 0 : 1u << 19));
    a.f().Poke(QUON_STATUS, 0);
    a.f().Poke(0x0180, 0);
    // Both cases return success. Without a signal the set-up ends early; with one, it waits for a
    // negotiation that cannot finish and then forces the link.
    EXPECT_EQ(quon_setup_fiber_link_felko(hw), QUON_SUCCESS) << c.signal;
    EXPECT_EQ(a.f().Peek(QUON_CTRL) & 0x8u, 0u) << "link reset released";
    EXPECT_EQ(a.f().Peek(QUON_CTRL) & 0x41u, c.forced) << c.signal;
  }
}

TEST(GigoldFelko, VlanFilterNeighbourOnTheSecondType) {
  Adapter a(kBoard, kFelko);
  quon_hw *hw = Ready(a);
  // The entry before the target gets a known value, so the second write below can be checked to
  // restore what the register held.
  a.f().Poke(0x5608, 0xAAAA);
  hw->mac.type = quon_felko_b;
  a.f().StartRecording();
  quon_write_vfta(hw, 3, 0x5555);
  auto writes = testbed::Writes(a.f().StopRecording());
  ASSERT_EQ(writes.size(), 2u);
  // The table starts at 0x5600 with four bytes per entry, so index 3 is 0x560C and index 2 is
  // 0x5608. The neighbour has to be written last, after the write that may disturb it.
  EXPECT_EQ(writes[0].offset, 0x560Cu);
  EXPECT_EQ(writes[1].offset, 0x5608u);
  EXPECT_EQ(writes[1].value, 0xAAAAu);
  hw->mac.type = quon_felko_a;
  a.f().StartRecording();
  quon_write_vfta(hw, 3, 0x7777);
  writes = testbed::Writes(a.f().StopRecording());
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].offset, 0x560Cu);
}

TEST(GigoldFelko, TbiCompatibilityAndTheStatisticsItCorrects) {
  Adapter a(kBoard, kFelko);
  quon_hw *hw = Ready(a);
  // Order matters: asking for store-bad-packets before the compatibility mode is on has no effect,
  // and the request is not remembered for later.
  quon_set_tbi_sbp_felko(hw, true);
  EXPECT_FALSE(quon_tbi_sbp_enabled_felko(hw)) << "needs the compatibility mode";
  quon_set_tbi_compatibility_felko(hw, true);
  quon_set_tbi_sbp_felko(hw, true);
  EXPECT_TRUE(quon_tbi_sbp_enabled_felko(hw));
  quon_felko_stats stats = {};
  stats.crcerrs = 5;
  stats.prc127 = 3;
  const uint8_t multicast[6] = {0x01, 0, 0x5E, 0, 0, 1};
  // A 65-byte frame is really a 64-byte one with an extra byte. It moves from the error count (5
  // to 4) to the good ones, adds 64 to the good octets, and moves from the 65-127 bucket (3 to 2)
  // to the 64-byte bucket. The low bit of the first address byte makes it multicast.
  quon_tbi_adjust_stats_felko(hw, &stats, 65, multicast, 1518);
  EXPECT_EQ(stats.crcerrs, 4u);
  EXPECT_EQ(stats.gprc, 1u);
  EXPECT_EQ(stats.gorc, 64u);
  EXPECT_EQ(stats.mprc, 1u);
  EXPECT_EQ(stats.prc64, 1u);
  EXPECT_EQ(stats.prc127, 2u);
  // A record that never counted the frame as bad or as 65-127 bytes does not wrap.
  quon_felko_stats fresh = {};
  // Both counters that would be decremented are zero here. They must stay at zero, while the
  // good-frame side is still counted.
  quon_tbi_adjust_stats_felko(hw, &fresh, 65, multicast, 1518);
  EXPECT_EQ(fresh.crcerrs, 0u);
  EXPECT_EQ(fresh.prc127, 0u);
  EXPECT_EQ(fresh.prc64, 1u);
  // A reset turns store-bad-packets off.
  ASSERT_EQ(quon_reset_hw(hw), QUON_SUCCESS);
  EXPECT_FALSE(quon_tbi_sbp_enabled_felko(hw));
  // The second type has no compatibility mode.
  hw->mac.type = quon_felko_b;
  quon_set_tbi_compatibility_felko(hw, true);
  EXPECT_FALSE(quon_tbi_compatibility_enabled_felko(hw));
}

TEST(GigoldFelko, CopperLinkCheckFollowsTheSpeedWithStoreBadPackets) {
  Adapter a(kBoard, kFelko);
  quon_hw *hw = Ready(a);
  ZylDelayMilliseconds(400);  // the PHY negotiates 1000 full with the partner
  quon_set_tbi_compatibility_felko(hw, true);
  hw->mac.autoneg = true;
  // The check works on a pending flag and clears it once the link is found, so a later change goes
  // unnoticed until the flag is set again.
  hw->mac.link_check_pending = true;
  (void)quon_check_for_link(hw);
  EXPECT_FALSE(hw->mac.link_check_pending);
  EXPECT_TRUE(quon_tbi_sbp_enabled_felko(hw));
  // Bit 2 of receive control is the hardware side of store-bad-packets. It is checked next to the
  // software state because the two have to change together.
  EXPECT_NE(a.f().Peek(QUON_RCTL) & 4u, 0u);
  // The MAC follows the PHY's resolved speed, forced on its side.
  EXPECT_EQ(a.f().Peek(QUON_CTRL) & 0x1B81u, 0x1A01u);

  // The partner drops to 100 full: store-bad-packets goes off again.
  gb::PhyOf(a.f()).partner = 0x08;
  // 0x1340 has bits 12 and 9 set, which enable and restart negotiation, so the PHY resolves again
  // with the new partner abilities.
  ASSERT_EQ(quon_write_phy_reg(hw, 0, 0x1340), QUON_SUCCESS);
  ZylDelayMilliseconds(400);
  hw->mac.link_check_pending = true;
  (void)quon_check_for_link(hw);
  EXPECT_FALSE(quon_tbi_sbp_enabled_felko(hw));
  EXPECT_EQ(a.f().Peek(QUON_RCTL) & 4u, 0u);
  // Compared with the first check only the speed field in bits 9:8 differs: 2 for 1000 Mb/s
  // (0x1A01), 1 for 100 Mb/s (0x1901). Bits 12 and 11 force duplex and speed, and bit 0 is full
  // duplex.
  EXPECT_EQ(a.f().Peek(QUON_CTRL) & 0x1B81u, 0x1901u);
}

TEST(GigoldFelko, LinkSetUpTakesTheExtendedControlFromTheNvm) {
  Adapter a(kBoard, kFelko);
  quon_hw *hw = Ready(a);
  // The word has other bits set around the wanted field: 0x12A5 & 0xF0 is 0xA0, and shifted left
  // by four it is 0x0A00. A missing mask would let the other digits through.
  gb::SetEepromWord(a.model().eeprom, 0x0F, 0x12A5);
  a.f().StartRecording();
  (void)quon_setup_link_felko(hw);
  // The start value cannot match the expected one, so a set-up that writes no extended control
  // fails the test.
  uint32_t first = 0xFFFFFFFF;
  for (const auto &t : testbed::Writes(a.f().StopRecording()))
    if (t.offset == QUON_CTRL_EXT) {
      first = (uint32_t)t.value;
      break;
    }
  EXPECT_EQ(first, 0x0A00u) << "bits 7:4 of the word, moved to 11:8, and nothing else";
}

TEST(GigoldFelko, SecondTypeUsesTheMdiControlRegisterAndDrivesItsLedLow) {
  {
    Adapter a("gigabit.eeprom = microwire6\ngigabit.phy_id = 0x01410C30\n", 0x1008);  // type 3, copper
    quon_hw *hw = Ready(a);
    EXPECT_EQ(hw->mac.type, quon_felko_b);
    EXPECT_EQ(hw->phy.id, 0x01410C30u);
    a.f().StartRecording();
    uint16_t value = 0;
    ASSERT_EQ(quon_read_phy_reg(hw, 2, &value), QUON_SUCCESS);
    // Register 2 holds the high half of the identifier 0x01410C30.
    EXPECT_EQ(value, 0x0141);
    bool mdic = false;
    for (const auto &t : testbed::Writes(a.f().StopRecording())) mdic |= t.offset == gb::kMdic;
    EXPECT_TRUE(mdic);
    EXPECT_EQ(quon_reset_hw(hw), QUON_SUCCESS);
  }

  // Copper on this type: the LED pin is active low.
  struct Case {
    // Bit 22 is set in each expected value and bit 18 carries the level. On gives 0x400000 (bit 18
    // low) for 0x1008 and 0x440000 (bit 18 high) for kFelko; off is the reverse.
    uint16_t device;
    const char *ini;
    uint32_t on, off;
  } cases[] = {{0x1008, "gigabit.phy_id = 0x01410C30\n", 0x400000, 0x440000},
               {kFelko, kBoard, 0x440000, 0x400000}};
  for (const Case &c : cases) {
    Adapter b(c.ini, c.device);
    quon_hw *h = Ready(b);
    ASSERT_EQ(quon_led_on(h), QUON_SUCCESS);
    EXPECT_EQ(b.f().Peek(QUON_CTRL) & 0x440000u, c.on) << std::hex << c.device;
    ASSERT_EQ(quon_led_off(h), QUON_SUCCESS);
    EXPECT_EQ(b.f().Peek(QUON_CTRL) & 0x440000u, c.off) << std::hex << c.device;
  }
}

// The register writes a run of pin-driven management frames carried, as
// (register, data); read frames carry none.
std::vector<std::pair<uint32_t, uint32_t>> WrittenFrames(const std::vector<int> &bits) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  size_t i = 0;
  auto take = [&](int n) {
    uint32_t v = 0;
    for (int k = 0; k < n && i < bits.size(); ++k) v = v << 1 | (uint32_t)bits[i++];
    return v;
  };
  // Each frame has at least 46 driven bits: 32 of preamble and 14 of header. A write adds 18 more,
  // while a read ends there because DrivenBits leaves out what the PHY drives.
  while (i + 46 <= bits.size()) {
    i += 32;  // preamble
    uint32_t header = take(14);
    // Bits 11:10 of the header are the opcode, 01 for a write, and the low five bits are the
    // register. The 18 bits taken next are turnaround and data, and the mask drops the turnaround.
    // If they were not consumed, the next frame would start at the wrong place.
    if (((header >> 10) & 3) == 1) out.push_back({header & 0x1F, take(18) & 0xFFFF});
  }
  return out;
}

TEST(GigoldFelko, ForcedTenMegabitsRelearnsThePolarity) {
  struct Case {
    uint8_t forced;
    bool workaround;
  } cases[] = {{0x01, true}, {0x02, true}, {0x04, false}};
  // Modes 0x01 and 0x02 are the 10 Mb/s ones and must produce the sequence; 0x04 is 100 Mb/s and
  // must leave registers 29 and 30 alone.
  for (const Case &c : cases) {
    Adapter a(kBoard, kFelko);
    quon_hw *hw = Ready(a);
    hw->mac.autoneg = false;
    hw->mac.forced_link_mode = c.forced;
    a.f().StartRecording();
    ASSERT_EQ(hw->phy.ops.force_speed_duplex(hw), QUON_SUCCESS) << (int)c.forced;
    std::vector<std::pair<uint32_t, uint32_t>> extended;
    for (auto [reg, value] : WrittenFrames(DrivenBits(a.f().StopRecording())))
      if (reg == 29 || reg == 30) extended.push_back({reg, value});
    std::vector<std::pair<uint32_t, uint32_t>> want;
    // Register 29 selects what register 30 writes to. The sequence selects 0x19 and writes 0xFFFF,
    // goes back to 0, then selects 0x19 again, steps through 0xFFF0, 0xFF00 and 0x0000, and ends
    // with the selection at 0. Order is part of the check.
    if (c.workaround)
      want = {{29, 0x0019}, {30, 0xFFFF}, {29, 0x0000}, {29, 0x0019}, {30, 0xFFF0},
              {30, 0xFF00}, {30, 0x0000}, {29, 0x0000}};
    EXPECT_EQ(extended, want) << (int)c.forced;
  }
}

}  // namespace
