// The server interconnect generation against the model: resource claims,
// the paged PHY, the interconnect registers, cable length, forced link
// mode and the page check that initialisation decides.
#include "adapters/gigabit/shared/quon_old.h"
#include "gig_fixture.h"
#include "gigold_trace.h"

namespace {

using gigtest::Adapter;
namespace gb = sim::nic::gigabit;

constexpr uint16_t kIvtor = 0x1096;
// The identifier matters: setup refuses a PHY that does not belong to this generation, so a test
// using Ready needs this one.
const char *const kBoard = "gigabit.phy_id = 0x01410CA0\n";

quon_hw *Ready(Adapter &a) {
  EXPECT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  EXPECT_EQ(quon_setup_init_funcs(hw, true), QUON_SUCCESS);
  return hw;
}

using gigold::MdicWrites;

TEST(GigoldIvtor, SetUpAcceptsOnlyItsPhy) {
  {
    Adapter a(kBoard, kIvtor);
    quon_hw *hw = Ready(a);
    EXPECT_EQ(hw->phy.type, 5u);
    EXPECT_EQ(hw->phy.media_type, quon_media_type_copper);
    EXPECT_EQ(hw->nvm.type, quon_nvm_eeprom_spi);
  }
  // Another generation's PHY is refused.
  Adapter a("gigabit.phy_id = 0x01410C20\n", kIvtor);
  ASSERT_EQ(a.status(), 0u);
  // Ready expects success, so the refusal is tested by calling the setup directly.
  EXPECT_EQ(quon_setup_init_funcs(a.hw(), true), QUON_ERR_PHY);
}

TEST(GigoldIvtor, ResourceClaimsFollowTheFunction) {
  Adapter a(kBoard, kIvtor);
  quon_hw *hw = Ready(a);
  for (uint16_t func : {0, 1}) {
    hw->bus.func = func;
    ASSERT_EQ(quon_acquire_phy_ivtor(hw), QUON_SUCCESS);
    // The low half of the register holds the software claims: bit 1 for function 0's PHY and bit 2
    // for function 1's. The semaphore in QUON_SWSM guards only the change of that register, not
    // the time the claim is held.
    EXPECT_EQ(a.f().Peek(QUON_SW_FW_SYNC) & 0xFFFF, func == 0 ? 0x2u : 0x4u);
    EXPECT_EQ(a.f().Peek(QUON_SWSM) & 3u, 0u) << "the semaphore is held only inside";
    quon_release_phy_ivtor(hw);
    EXPECT_EQ(a.f().Peek(QUON_SW_FW_SYNC) & 0xFFFF, 0u);
  }
  // The second function's configuration-done bit.
  hw->bus.func = 1;
  // Bit 18 is the other function's done bit. Function 1 must not accept it, so it waits out its
  // 100 ms and reports a failed reset; with bit 19 set it succeeds.
  a.f().Poke(0x01010, 1u << 18);
  uint64_t start = gigtest::NowUs();
  EXPECT_EQ(quon_get_cfg_done_ivtor(hw), QUON_ERR_RESET);
  EXPECT_GE(gigtest::NowUs() - start, 100'000u);
  a.f().Poke(0x01010, 1u << 19);
  EXPECT_EQ(quon_get_cfg_done_ivtor(hw), QUON_SUCCESS);
}

TEST(GigoldIvtor, BusyResourceTimesOutAndAStuckReleaseEnds) {
  Adapter a(kBoard, kIvtor);
  quon_hw *hw = Ready(a);
  // Another function holds the interconnect.
  a.f().Poke(QUON_SW_FW_SYNC, 0x8);
  uint64_t start = gigtest::NowUs();
  EXPECT_EQ(quon_acquire_mac_csr_ivtor(hw), QUON_ERR_SWFW_SYNC);
  uint64_t waited = gigtest::NowUs() - start;
  // Fifty tries that wait 5 ms each make 250 ms. The upper bound catches a loop that runs twice as
  // long.
  EXPECT_GE(waited, 250'000u);
  EXPECT_LT(waited, 500'000u) << "fifty tries, not more";
  // Our claim, and then the semaphore never comes back: the release gives up.
  a.f().Poke(QUON_SW_FW_SYNC, 0x1);
  // Clearing a claim also needs the semaphore, since the register is shared. With the semaphore
  // held elsewhere the release has to end within a bound and leave the bit set, because an
  // unguarded write could wipe out another function's claim.
  a.model().smbiHeld = true;
  start = gigtest::NowUs();
  quon_release_swfw_sync_ivtor(hw, 0x1);
  EXPECT_LT(gigtest::NowUs() - start, 10'000'000u);
  EXPECT_EQ(a.f().Peek(QUON_SW_FW_SYNC) & 0x1, 0x1u) << "kept, not torn away";
}

TEST(GigoldIvtor, PagedPhyRegisters) {
  Adapter a(kBoard, kIvtor);
  quon_hw *hw = Ready(a);
  for (bool check : {false, true}) {
    quon_ivtor_of(hw)->page_select_check = check;
    a.f().StartRecording();
    ASSERT_EQ(quon_write_phy_reg_pormel_ivtor(hw, 0x1834, 0x00AB), QUON_SUCCESS);
    // The register number carries the page above its low five bits: 0x1834 is page 193 (0x1834 >>
    // 5) and register 20. Register 22 selects the page, and it must be written before the data.
    // Turning the page check on must not add or change writes.
    EXPECT_EQ(MdicWrites(a.f().StopRecording()), (gigold::Frames{{22, 193}, {20, 0xAB}}));
    uint16_t value = 0;
    ASSERT_EQ(quon_read_phy_reg_pormel_ivtor(hw, 0x1834, &value), QUON_SUCCESS);
    EXPECT_EQ(value, 0xAB);
  }
  quon_ivtor_of(hw)->page_select_check = false;
  a.f().StartRecording();
  ASSERT_EQ(quon_write_phy_reg_pormel_ivtor(hw, 0x1E, 0x1234), QUON_SUCCESS);
  // The page goes through register 29 here instead of 22, because the low five bits are 30. 0x1E
  // is page 0, register 30.
  EXPECT_EQ(MdicWrites(a.f().StopRecording()), (gigold::Frames{{29, 0}, {30, 0x1234}}));
}

TEST(GigoldIvtor, InterconnectRegistersTakeTheLowFiveBits) {
  Adapter a(kBoard, kIvtor);
  quon_hw *hw = Ready(a);
  ASSERT_EQ(quon_write_ilvr_reg_ivtor(hw, 0x0684, 0xFFFF), QUON_SUCCESS);
  // 0x0684 & 0x1F is 4, and below 0x0689 & 0x1F is 9. The upper bits of the offset do not select a
  // register in the model.
  EXPECT_EQ(gb::InterconnectRegister(a.f(), 4), 0xFFFF);
  gb::InterconnectRegister(a.f(), 9) = 0x1234;
  uint16_t value = 0;
  ASSERT_EQ(quon_read_ilvr_reg_ivtor(hw, 0x0689, &value), QUON_SUCCESS);
  EXPECT_EQ(value, 0x1234);
  // Both accesses claim the interconnect, and a claim left behind would block the next caller
  // until its time ran out.
  EXPECT_EQ(a.f().Peek(QUON_SW_FW_SYNC) & 0xFFFF, 0u);
}

TEST(GigoldIvtor, CableLengthCodes) {
  struct Case {
    uint16_t code;
    int32_t status;
    // The length is the middle of the range, rounded down: (0 + 60) / 2 = 30 and (60 + 255) / 2 =
    // 157. Codes 6 and 7 have no range and must leave the earlier values 1, 2 and 3 as they were.
    uint16_t min, max, length;
  } cases[] = {{0, QUON_SUCCESS, 0, 60, 30}, {5, QUON_SUCCESS, 60, 255, 157}, {6, QUON_ERR_PHY, 1, 2, 3},
               {7, QUON_ERR_PHY, 1, 2, 3}};
  Adapter a(kBoard, kIvtor);
  quon_hw *hw = Ready(a);
  for (const Case &c : cases) {
    hw->phy.cable_length_min = 1, hw->phy.cable_length_max = 2, hw->phy.cable_length = 3;
    // The code sits in the low three bits. The rest are set to ones, so a read that forgets to
    // mask them finds no valid code.
    ASSERT_EQ(quon_write_phy_reg_pormel_ivtor(hw, 0xBA, (uint16_t)(0xFFF8 | c.code)), QUON_SUCCESS);
    EXPECT_EQ(quon_get_cable_length(hw), c.status) << c.code;
    EXPECT_EQ(hw->phy.cable_length_min, c.min) << c.code;
    EXPECT_EQ(hw->phy.cable_length_max, c.max) << c.code;
    EXPECT_EQ(hw->phy.cable_length, c.length) << c.code;
  }
}

TEST(GigoldIvtor, ForcedLinkModeSetsTheLinkModeRegister) {
  struct Case {
    uint8_t forced;
    uint16_t low;
  } cases[] = {{0x01, 0x4}, {0x02, 0x4}, {0x04, 0x5}, {0x08, 0x5}};
  Adapter a(kBoard, kIvtor);
  quon_hw *hw = Ready(a);
  for (const Case &c : cases) {
    // The start value has low bits 011, so they must be replaced and not just added to: 0xFFE3
    // becomes 0xFFF4 for the 10 Mb/s modes and 0xFFF5 for the 100 Mb/s ones. Bit 4 is set as well
    // and bit 3 stays clear.
    ASSERT_EQ(quon_write_phy_reg_pormel_ivtor(hw, 0x55, 0xFFE3), QUON_SUCCESS);
    hw->mac.forced_link_mode = c.forced;
    // Without this the call would go on to wait for a link.
    hw->phy.wait_for_autoneg = false;
    ASSERT_EQ(quon_phy_force_speed_duplex_ivtor(hw), QUON_SUCCESS);
    uint16_t value = 0;
    ASSERT_EQ(quon_read_phy_reg_pormel_ivtor(hw, 0x55, &value), QUON_SUCCESS);
    EXPECT_EQ(value, 0xFFF0 | c.low) << (int)c.forced;
  }
}

TEST(GigoldIvtor, InitialisationDecidesThePageCheck) {
  struct Case {
    // Bits 3:2 of interconnect register 0x1F decide: 1 (0x0004) turns the check off, 2 and 3 leave
    // it on.
    uint16_t status;
    bool check;
  } cases[] = {{0x0004, false}, {0x0008, true}, {0x000C, true}};
  for (const Case &c : cases) {
    Adapter a(kBoard, kIvtor);
    quon_hw *hw = Ready(a);
    gb::InterconnectRegister(a.f(), 0x1F) = c.status;
    hw->fc.wanted_mode = quon_fc_full;
    ASSERT_EQ(quon_init_hw(hw), QUON_SUCCESS) << c.status;
    EXPECT_EQ(quon_ivtor_of(hw)->page_select_check, c.check) << c.status;
    EXPECT_EQ(a.f().Peek(0x00410) & 0x3FF, 8u);
    EXPECT_NE(gb::InterconnectRegister(a.f(), 9) & 0x0200, 0);
    EXPECT_EQ(a.f().Peek(0x03828), 0x01410000u);
  }
}

TEST(GigoldIvtor, NvmWritesAreCorrected) {
  Adapter a(kBoard, kIvtor);
  quon_hw *hw = Ready(a);
  uint16_t words[3] = {0x0000, 0xFFFF, 0xFFFF};
  // The array stands for words 0x19 to 0x1B and is corrected in place. Word 0x19 gets bit 12 set,
  // 0x1A is left alone, and 0x1B loses bits 9:6, so 0xFFFF becomes 0xFC3F. The correction goes by
  // the word address, not by the position in the array.
  quon_validate_nvm_bits_ivtor(hw, 0x19, 3, words);
  EXPECT_EQ(words[0], 0x1000);
  EXPECT_EQ(words[1], 0xFFFF);
  EXPECT_EQ(words[2], 0xFC3F);
}

TEST(GigoldIvtor, LinkInformationSetsTheInterconnectForTheSpeed) {
  struct Case {
    uint16_t partner;  // what the far end offers
    // A 1000 Mb/s link takes 0x0000 and 8, a slower one 0x0004 and 9. Bit 11 of register 0x1830 is
    // set for 100 half (0x04) and clear for 100 full (0x08), so it depends on duplex too.
    uint16_t ilvrSpeed, macSpeed, reg1830Bit11;
  } cases[] = {{0x2F, 0x0000, 8, 0}, {0x04, 0x0004, 9, 0x0800}, {0x08, 0x0004, 9, 0}};
  for (const Case &c : cases) {
    Adapter a(std::string(kBoard) + "gigabit.partner = " + std::to_string(c.partner) + "\n", kIvtor);
    quon_hw *hw = Ready(a);
    ZylDelayMilliseconds(400);  // negotiated with the partner
    // Bit 11 starts as the opposite of what is expected, so that both setting and clearing it have
    // to happen.
    ASSERT_EQ(quon_write_phy_reg_pormel_ivtor(hw, 0x1830, c.reg1830Bit11 ? 0x0001 : 0x0801), QUON_SUCCESS);
    gb::InterconnectRegister(a.f(), 0x10) = 0x5555;
    a.f().Poke(0x00410, 0xFFFFFFFF);
    uint16_t speed = 0, duplex = 0;
    ASSERT_EQ(quon_get_speed_and_duplex(hw, &speed, &duplex), QUON_SUCCESS) << c.partner;
    EXPECT_EQ(gb::InterconnectRegister(a.f(), 0x10), c.ilvrSpeed) << c.partner;
    // Only the low ten bits may change; the ones poked above them must survive.
    EXPECT_EQ(a.f().Peek(0x00410), 0xFFFFFC00u | c.macSpeed) << c.partner;
    uint16_t value = 0;
    ASSERT_EQ(quon_read_phy_reg_pormel_ivtor(hw, 0x1830, &value), QUON_SUCCESS);
    EXPECT_EQ(value, 0x0001 | c.reg1830Bit11) << c.partner;
  }
}

TEST(GigoldIvtor, CopperSetUpOfThePhyAndTheInterconnect) {
  for (bool manageability : {false, true}) {
    Adapter a(kBoard, kIvtor);
    quon_hw *hw = Ready(a);
    auto phy = [&](uint32_t reg) {
      uint16_t value = 0;
      EXPECT_EQ(quon_read_phy_reg_pormel_ivtor(hw, reg, &value), QUON_SUCCESS);
      return value;
    };
    // The start values are the inverse of the bits the set-up is expected to change: zeros where
    // it sets bits, ones where it clears them.
    ASSERT_EQ(quon_write_phy_reg_pormel_ivtor(hw, 0x55, 0x0000), QUON_SUCCESS);
    ASSERT_EQ(quon_write_phy_reg_pormel_ivtor(hw, 26, 0xFFFF), QUON_SUCCESS);
    ASSERT_EQ(quon_write_phy_reg_pormel_ivtor(hw, 0x1830, 0xFFFF), QUON_SUCCESS);
    ASSERT_EQ(quon_write_phy_reg_pormel_ivtor(hw, 0x1834, 0x0000), QUON_SUCCESS);
    ASSERT_EQ(quon_write_phy_reg_pormel_ivtor(hw, 0x1852, 0x0000), QUON_SUCCESS);
    a.f().Poke(QUON_CTRL_EXT, 0x00C00000);
    hw->phy.reset_blocked = false;
    hw->phy.mdi_setting = 0;
    hw->phy.polarity_fix_off = true;
    // Replacing the operation makes the set-up believe that the manageability firmware is running,
    // without any such firmware in the model.
    if (manageability) hw->mac.ops.check_mng_mode = [](quon_hw *) { return true; };
    ASSERT_EQ(quon_copper_link_setup_pormel_ivtor(hw), QUON_SUCCESS) << manageability;
    EXPECT_EQ(phy(0x55), 0x0017);
    EXPECT_EQ(phy(16) & 0x0062, 0x0062) << "automatic crossover, polarity correction off";
    EXPECT_EQ(gb::InterconnectRegister(a.f(), 0), 0x0808);
    EXPECT_NE(gb::InterconnectRegister(a.f(), 0x1F) & 0x2000, 0);
    // Bit 13 alone is cleared: 0xFFFF becomes 0xDFFF.
    EXPECT_EQ(phy(26), 0xDFFF);
    EXPECT_EQ(a.f().Peek(QUON_CTRL_EXT) & 0x00C00000u, 0u);
    // Registers 0x1834 and 0x1830 are left to the manageability firmware when it runs.
    EXPECT_EQ(phy(0x1834), manageability ? 0x0000 : 0x0001) << manageability;
    EXPECT_EQ(phy(0x1830), manageability ? 0xFFFF : 0xF7FF) << manageability;
    EXPECT_EQ(phy(0x1852), 0x0010);
  }
}

TEST(GigoldIvtor, ResetHappensUnderThePhyClaim) {
  Adapter a(kBoard, kIvtor);
  quon_hw *hw = Ready(a);
  gb::InterconnectRegister(a.f(), 9) = 0x0001;
  a.f().StartRecording();
  ASSERT_EQ(quon_reset_hw(hw), QUON_SUCCESS);
  int claimed = -1, reset = -1, released = -1, i = 0;
  for (const auto &t : testbed::Writes(a.f().StopRecording())) {
    // The index kept is that of the last claiming write before the reset, and the release is the
    // first write after it that drops bit 1. Together they prove that the claim covers the reset.
    if (t.offset == QUON_SW_FW_SYNC && (t.value & 0x2) && reset < 0) claimed = i;
    if (t.offset == QUON_CTRL && (t.value & (1u << 26))) reset = i;
    if (t.offset == QUON_SW_FW_SYNC && !(t.value & 0x2) && reset >= 0 && released < 0) released = i;
    ++i;
  }
  ASSERT_GE(reset, 0);
  EXPECT_TRUE(claimed >= 0 && claimed < reset);
  EXPECT_GT(released, reset);
  EXPECT_EQ(gb::InterconnectRegister(a.f(), 9), 0x0201) << "bit 9 set, the rest kept";
  // Another agent holding the PHY stops the reset before the device is touched.
  a.f().Poke(QUON_SW_FW_SYNC, 0x2u << 16);
  a.f().StartRecording();
  EXPECT_EQ(quon_reset_hw(hw), QUON_ERR_SWFW_SYNC);
  for (const auto &t : testbed::Writes(a.f().StopRecording()))
    EXPECT_FALSE(t.offset == QUON_CTRL && (t.value & (1u << 26)));
}

}  // namespace
