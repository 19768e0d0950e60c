// The client PCI Express generations against the model: set-up, locks,
// NVM writes and the flash commit, reset and initialisation fix-ups, the
// VLAN table, the locally administered address and the SerDes link.
#include <deque>

#include "adapters/gigabit/shared/quon_old.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "gig_fixture.h"

namespace {

using gigtest::Adapter;
using testbed::R;
using testbed::W;
namespace gb = sim::nic::gigabit;

constexpr uint16_t kTobri = 0x105E;  // type 13, copper
constexpr uint16_t kVorda = 0x108C;  // type 15
constexpr uint16_t kWexlo = 0x10D3;  // type 16

// Runs the MAC set-up and then the NVM set-up, but leaves the PHY set-up to the tests that need
// it, since some of them expect it to fail. Checks don't stop the test, so the pointer is returned
// regardless.
quon_hw *Prepared(Adapter &a) {
  EXPECT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  EXPECT_EQ(quon_init_mac_params(hw), QUON_SUCCESS);
  EXPECT_EQ(quon_init_nvm_params(hw), QUON_SUCCESS);
  return hw;
}

// Counts how often the semaphore register is read before it is first written, skipping accesses to
// other registers. If it is never written, all of its reads are counted.
uint32_t SwsmReadsBeforeFirstWrite(const std::vector<sim::nic::Traced> &trace) {
  uint32_t n = 0;
  for (const auto &t : trace) {
    if (t.offset != QUON_SWSM) continue;
    if (t.write) break;
    ++n;
  }
  return n;
}

TEST(GigoldTobriLocks, AfterThreeStuckSmbiTakesTheNextPollsOnce) {
  Adapter a("fault.gigabit.smbi_held = true\n", kTobri);
  quon_hw *hw = Prepared(a);
  // The NVM size sets how long a take polls: 64 words allow 65 polls.
  hw->nvm.word_size = 64;
  for (int take = 1; take <= 4; ++take) {
    a.f().StartRecording();
    // Stuck SMBI is reported and the take goes on to claim SWESMBI.
    EXPECT_EQ(quon_get_hw_semaphore_tobri(hw), QUON_SUCCESS);
    uint32_t polls = SwsmReadsBeforeFirstWrite(a.f().StopRecording());
    // The first three takes poll to the limit, 65 reads, and the claim adds one more, making 66.
    // From the fourth on a single poll is made, so 2 reads come before the first write.
    EXPECT_EQ(polls, take <= 3 ? 65u + 1 : 1u + 1) << "take " << take << " (the claim reads once more)";
    quon_put_hw_semaphore_tobri(hw);
  }
  // The fourth, shortened take also finds SMBI stuck and is counted, which makes 4 rather than 3.
  EXPECT_EQ(quon_tobri_of(hw)->smbi_timeout_count, 4u);
}

TEST(GigoldTobriLocks, FirmwareRefusingTheClaimGivesAnNvmErrorAndClearsBoth) {
  Adapter a("gigabit.fw_sync = 1\n", kTobri);
  quon_hw *hw = Prepared(a);
  EXPECT_EQ(quon_get_hw_semaphore_tobri(hw), QUON_ERR_NVM);
  // Bits 0 and 1 are the two semaphore bits. A refused claim must give up both, or the next take
  // would find the lock still held by a caller that got an error.
  EXPECT_EQ(a.f().Peek(QUON_SWSM) & 3u, 0u);
}

TEST(GigoldTobriLocks, ExtendedConfigurationOwnership) {
  {
    Adapter a("", kWexlo);
    quon_hw *hw = Prepared(a);
    EXPECT_EQ(quon_get_hw_semaphore_wexlo(hw), QUON_SUCCESS);
    EXPECT_NE(a.f().Peek(QUON_EXTCNF_CTRL) & QUON_EXTCNF_CTRL_SWFLAG, 0u);
    quon_put_hw_semaphore_wexlo(hw);
    EXPECT_EQ(a.f().Peek(QUON_EXTCNF_CTRL) & QUON_EXTCNF_CTRL_SWFLAG, 0u);
  }
  Adapter a("fault.gigabit.swflag_held = true\n", kWexlo);
  quon_hw *hw = Prepared(a);
  a.f().ClearBits(QUON_EXTCNF_CTRL, QUON_EXTCNF_CTRL_SWFLAG);  // held elsewhere: our writes never stick
  uint64_t start = gigtest::NowUs();
  // The flag never reads back as set, so the take polls until it runs out of time, at least 20 ms,
  // and then reports a PHY error.
  EXPECT_EQ(quon_get_hw_semaphore_vorda(hw), QUON_ERR_PHY);
  EXPECT_GE(gigtest::NowUs() - start, 20'000u);
}

TEST(GigoldTobriPhy, IdentifiersByType) {
  // The status and the PHY type are separate answers: the type is filled in even when the
  // identifier is refused, as with 0x01410CB1 on type 15, which fails but still gives type 2.
  struct Case {
    uint16_t device;
    uint32_t boardId;
    int32_t status;
    uint32_t type;
  } cases[] = {
      {kTobri, 0x01410C20, QUON_SUCCESS, 4},  // never read: the integrated PHY's id is fixed
      {kVorda, 0x01410CC0, QUON_SUCCESS, 2},
      {kVorda, 0x01410CB1, QUON_ERR_PHY, 2},
      {kWexlo, 0x01410CB1, QUON_SUCCESS, 8},  // revision 1 stays in the id
      {kWexlo, 0x01410CB0, QUON_ERR_PHY, 8},
      {kWexlo, 0x01410CD0, QUON_SUCCESS, 8},
  };
  for (const Case &c : cases) {
    char ini[64];
    // The identifier goes in through the model's configuration, so the driver has to find it by
    // reading the PHY.
    snprintf(ini, sizeof(ini), "gigabit.phy_id = 0x%08X\n", c.boardId);
    Adapter a(ini, c.device);
    quon_hw *hw = Prepared(a);
    a.f().StartRecording();
    EXPECT_EQ(quon_init_phy_params(hw), c.status) << std::hex << c.device << " " << c.boardId;
    EXPECT_EQ(hw->phy.type, c.type);
    auto trace = a.f().StopRecording();
    // The board carries 0x01410C20, yet the driver must report its own fixed identifier. The trace
    // is searched for MDIC accesses because a read whose result was thrown away would not show in
    // the identifier.
    if (c.device == kTobri) {
      EXPECT_EQ(hw->phy.id, 0x02A80380u);
      for (const auto &t : trace) EXPECT_NE(t.offset, gb::kMdic) << "the PHY is not asked";
    }
  }
}

TEST(GigoldTobriPhy, ManageabilityModeHealthCheckAndConfigurationDone) {
  Adapter a("gigabit.phy_id = 0x01410CB1\n", kWexlo);
  quon_hw *hw = Prepared(a);
  ASSERT_EQ(quon_init_phy_params(hw), QUON_SUCCESS);
  hw->nvm.word_size = 64;
  // Bits 13 and 14 of word 0x0F decide, and either one is enough. 0x9FFF has every other bit set
  // and still counts as off.
  struct Mng {
    uint16_t word;
    bool on;
  } words[] = {{0x0000, false}, {0x2000, true}, {0x4000, true}, {0x9FFF, false}};
  for (const Mng &m : words) {
    gb::SetEepromWord(a.model().eeprom, 0x0F, m.word);
    EXPECT_EQ(quon_check_mng_mode_wexlo(hw), m.on) << std::hex << m.word;
  }
  // The word now has both bits set, so it would count as on if it could be read. Only the read
  // failing at word 15 of an 8-word NVM can give the false below.
  gb::SetEepromWord(a.model().eeprom, 0x0F, 0x6000);
  hw->nvm.word_size = 8;  // word 0x0F cannot be read: manageability counts as off
  EXPECT_FALSE(quon_check_mng_mode_wexlo(hw));

  // Register 21 must read 0xFFFF and the low byte of register 10 must read 0xFF. Each failing case
  // drops a single bit from one of them.
  struct Health {
    uint16_t reg21, reg10;
    bool healthy;
  } cases[] = {{0xFFFF, 0x00FF, true}, {0xFFFE, 0x00FF, false}, {0xFFFF, 0x00FE, false}};
  for (const Health &c : cases) {
    ASSERT_EQ(quon_write_phy_reg(hw, 21, c.reg21), QUON_SUCCESS);
    // Register 10 is set inside the model, while register 21 above goes through the driver's own
    // write.
    gb::PhyOf(a.f()).regs[10] = c.reg10;
    EXPECT_EQ(quon_check_phy_wexlo(hw), c.healthy) << std::hex << c.reg21 << " " << c.reg10;
  }

  // The first types wait for the configuration cycle, at most 100 ms.
  hw->mac.type = quon_tobri_a;
  // Bit 18 is the sign that the cycle is done. With it set the call succeeds; once it is cleared
  // it never comes, so the call has to run its full wait and fail.
  a.f().Poke(0x01010, 1u << 18);
  EXPECT_EQ(quon_get_cfg_done_tobri(hw), QUON_SUCCESS);
  a.f().Poke(0x01010, 0);
  uint64_t start = gigtest::NowUs();
  EXPECT_EQ(quon_get_cfg_done_tobri(hw), QUON_ERR_RESET);
  EXPECT_GE(gigtest::NowUs() - start, 100'000u);
  // The upper limit matters as much as the lower one: a wait that ran far past its 100 ms would
  // hold up every reset on a board without a configuration cycle.
  EXPECT_LT(gigtest::NowUs() - start, 150'000u);
}

TEST(GigoldTobriNvm, GeometryFromEecd) {
  {
    // EECD reports the part the board fits: 64 words, 8 address bits.
    Adapter a("gigabit.eeprom = spi8\ngigabit.eeprom_words = 64\n", kTobri);
    quon_hw *hw = Prepared(a);
    EXPECT_EQ(hw->nvm.type, quon_nvm_eeprom_spi);
    EXPECT_EQ(hw->nvm.word_size, 64);  // size field 0
    EXPECT_EQ(hw->nvm.address_bits, 8);
  }
  // The same set-up on a board with client flash must choose the flash type and its own size
  // instead of the SPI geometry above.
  Adapter a("gigabit.client_flash = 1\n", kVorda);
  quon_hw *hw = Prepared(a);
  EXPECT_EQ(hw->nvm.type, quon_nvm_flash_hw);
  EXPECT_EQ(hw->nvm.word_size, 2048);
}

TEST(GigoldTobriNvm, WritesAreBoundedAndCorrectedInPlace) {
  Adapter a("", kWexlo);
  quon_hw *hw = Prepared(a);
  hw->nvm.word_size = 1024;
  uint16_t two[2] = {1, 2};
  EXPECT_EQ(quon_write_nvm_eewr_tobri(hw, 1023, 1, two), QUON_SUCCESS);
  EXPECT_EQ(gb::EepromWord(a.model().eeprom, 1023), 1u);
  // The last word is 1023, so one word there fits while two would end at 1025 and are refused as a
  // whole. A start at 1024 and a count of zero are errors too.
  EXPECT_EQ(quon_write_nvm_eewr_tobri(hw, 1023, 2, two), QUON_ERR_NVM);
  EXPECT_EQ(quon_write_nvm_eewr_tobri(hw, 1024, 1, two), QUON_ERR_NVM);
  EXPECT_EQ(quon_write_nvm_eewr_tobri(hw, 0, 0, two), QUON_ERR_NVM);

  // 0xFC3F is 0xFFFF with bits 6 to 9 cleared, 0xFFBF has only bit 6 cleared, and 0x1000 is bit 12
  // set in an empty word. The last two rows must come through unchanged.
  struct Case {
    quon_mac_type type;
    uint16_t word, in, out;
  } cases[] = {
      {quon_tobri_b, 0x1B, 0xFFFF, 0xFC3F}, {quon_tobri_d, 0x1B, 0xFFFF, 0xFFBF}, {quon_tobri_e, 0x1B, 0xFFFF, 0xFC3F},
      {quon_tobri_a, 0x19, 0x0000, 0x1000}, {quon_tobri_d, 0x4A, 0xFFFF, 0xFFFF},  // 0x4A only on flash
      {quon_tobri_a, 0x30, 0xFFFF, 0xFFFF},
  };
  for (const Case &c : cases) {
    hw->mac.type = c.type;
    // The word under test sits in the middle of a three-word write starting one word earlier, so
    // the correction has to find it from the offset and not just take the first entry.
    uint16_t data[3] = {0xAAAA, c.in, 0xAAAA};
    quon_validate_nvm_bits_tobri(hw, (uint16_t)(c.word - 1), 3, data);
    EXPECT_EQ(data[1], c.out) << c.type << " word " << std::hex << c.word;
    EXPECT_EQ(data[0] | data[2], 0xAAAA) << "neighbours untouched";
  }
  // The type is switched to flash so that word 0x4A is now corrected: bit 5 is cleared and 0xFFFF
  // becomes 0xFFDF.
  hw->nvm.type = quon_nvm_flash_hw;
  hw->mac.type = quon_tobri_d;
  uint16_t word = 0xFFFF;
  quon_validate_nvm_bits_tobri(hw, 0x4A, 1, &word);
  EXPECT_EQ(word, 0xFFDF);
  // Through the write slot the corrected word reaches the NVM.
  hw->mac.type = quon_tobri_d;
  word = 0xFFFF;
  ASSERT_EQ(quon_write_nvm(hw, 0x1B, 1, &word), QUON_SUCCESS);
  EXPECT_EQ(gb::EepromWord(a.model().eeprom, 0x1B), 0xFFBF);
}

TEST(GigoldTobriNvm, FlashChecksumFixCommitsOnce) {
  Adapter a("gigabit.client_flash = 1\n", kVorda);
  quon_hw *hw = Prepared(a);
  a.f().Poke(0x0103C, 0xDB00);  // the flash information that asks for the host-interface handshake
  ASSERT_EQ(quon_validate_nvm_checksum(hw), QUON_SUCCESS);
  // Validation first repairs the image: bit 15 of word 0x23 is set and the change is committed to
  // flash once before the checksum is judged.
  EXPECT_NE(gb::EepromWord(a.model().eeprom, 0x23) & 0x8000, 0);
  EXPECT_EQ(a.model().flashUpdates, 1u);
  // Already fixed: no second commit.
  a.f().StartRecording();
  ASSERT_EQ(quon_validate_nvm_checksum(hw), QUON_SUCCESS);
  EXPECT_EQ(a.model().flashUpdates, 1u);
  // Reading an NVM word starts with a write to EERD, so EERD writes are the only ones a validation
  // that changes nothing may make.
  for (const auto &t : testbed::Writes(a.f().StopRecording())) EXPECT_EQ(t.offset, QUON_EERD) << "reads only";
  // The commit: checksum word, the handshake, then the update bit, waited out.
  a.f().StartRecording();
  uint64_t start = gigtest::NowUs();
  ASSERT_EQ(quon_update_nvm_checksum(hw), QUON_SUCCESS);
  EXPECT_GE(gigtest::NowUs() - start, 30'000u);
  auto writes = testbed::Writes(a.f().StopRecording());
  ASSERT_GE(writes.size(), 4u);
  // The last three writes are compared exactly and the one before them must go to EEWR, because
  // the checksum word has to be in place before the commit starts. The size check above keeps the
  // iterator arithmetic in range.
  std::vector<sim::nic::Traced> tail(writes.end() - 3, writes.end());
  EXPECT_EQ(writes[writes.size() - 4].offset, QUON_EEWR);
  // The control value is read back after the commit, when bit 19 may already have dropped, so the
  // bit is added again to rebuild what was written.
  EXPECT_TRUE(testbed::SameTrace({W(QUON_HICR, 0x40), W(QUON_HICR, 0x80), W(QUON_EECD, a.f().Peek(QUON_EECD) | 1u << 19)},
                                 tail));
}

TEST(GigoldTobriNvm, LedDefaults) {
  // Stored words that mean nothing on one type are kept on another: 0xF746 is replaced on type 15
  // but kept on type 13, and 0 is replaced on type 13 but kept on type 16.
  struct Case {
    uint16_t device;
    uint16_t stored, out;
  } cases[] = {
      {kVorda, 0xF746, 0x1811}, {kTobri, 0xF746, 0xF746}, {kTobri, 0xFFFF, 0x8911},
      {kTobri, 0x0000, 0x8911}, {kWexlo, 0x0000, 0x0000},
  };
  for (const Case &c : cases) {
    Adapter a("", c.device);
    quon_hw *hw = Prepared(a);
    hw->nvm.word_size = 1024;
    gb::SetEepromWord(a.model().eeprom, 0x04, c.stored);
    // The starting value is none of the expected results, so a call that never filled it in would
    // be noticed.
    uint16_t led = 0x5555;
    EXPECT_EQ(hw->nvm.ops.valid_led_default(hw, &led), QUON_SUCCESS);
    EXPECT_EQ(led, c.out) << std::hex << c.device << " " << c.stored;
  }
}

TEST(GigoldTobriMac, MediaByDeviceId) {
  struct Case {
    uint16_t device;
    quon_media_type media;
  } cases[] = {{0x105E, quon_media_type_copper}, {0x10D9, quon_media_type_internal_serdes},
               {0x107E, quon_media_type_fiber}, {0xF0F3, quon_media_type_copper}};
  // A single adapter is enough, because the media type is worked out again from the device id on
  // each set-up.
  Adapter a("", kTobri);
  ASSERT_EQ(a.status(), 0u);
  for (const Case &c : cases) {
    a.hw()->device_id = c.device;
    ASSERT_EQ(quon_init_mac_params_tobri(a.hw()), QUON_SUCCESS);
    EXPECT_EQ(a.hw()->phy.media_type, c.media) << std::hex << c.device;
  }
  // This looks at the state after the last row, 0xF0F3, which is given copper. Reordering the
  // table would change what is being checked.
  EXPECT_TRUE(a.hw()->mac.special_device_id);
  a.hw()->device_id = 0x10D9;
  quon_init_mac_params_tobri(a.hw());
  EXPECT_EQ(a.hw()->mac.ops.check_for_link, quon_check_for_serdes_link_tobri);
}

TEST(GigoldTobriMac, StaleSmbiIsClearedOnceOnTheEarlyTypes) {
  Adapter a("", kTobri);
  ASSERT_EQ(a.status(), 0u);
  // A set SMBI at the first set-up stands for one left behind earlier. It is cleared, and bit 1 of
  // 0x05B58 is set as the marker that this has been done.
  a.f().Poke(QUON_SWSM, QUON_SWSM_SMBI);
  ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(QUON_SWSM), 0u);
  EXPECT_NE(a.f().Peek(0x05B58) & 2u, 0u);
  a.f().Poke(QUON_SWSM, QUON_SWSM_SMBI);
  // With the marker present, the second set-up must leave SMBI alone, even though the register
  // looks just as it did the first time.
  ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(QUON_SWSM), QUON_SWSM_SMBI) << "the marker says it was done";
}

TEST(GigoldTobriMac, RegisterFixupsPerType) {
  // Each list holds every write the type makes, so an extra or missing one fails the test. A value
  // of 0, as in the write to 0x00000, comes from a step that had only bits to clear.
  struct Case {
    uint16_t device;
    quon_mac_type type;
    std::vector<sim::nic::Traced> writes;
  } cases[] = {
      {kTobri,
       quon_tobri_a,
       {W(0x03828, 0x00400000), W(0x03928, 0x00400000), W(0x03840, 0x07800000), W(0x03940, 0x17400000),
        W(0x01100, 1), W(0x00018, 0), W(0x05008, 0x00030000)}},
      {kVorda,
       quon_tobri_c,
       {W(0x03828, 0x00400000), W(0x03928, 0x00400000), W(0x03840, 0), W(0x00000, 0), W(0x00018, 0x00400000),
        W(0x05008, 0x00030000)}},
      {kWexlo,
       quon_tobri_d,
       {W(0x03828, 0x00400000), W(0x03928, 0x00400000), W(0x03840, 0x04000000), W(0x00000, 0),
        W(0x00018, 0x00400000), W(0x05B00, 0x00400000), W(0x05B64, 1)}},
  };
  for (const Case &c : cases) {
    Adapter a("", c.device);
    ASSERT_EQ(a.status(), 0u);
    ASSERT_EQ(a.hw()->mac.type, c.type);
    a.f().StartRecording();
    quon_initialize_hw_bits_tobri(a.hw());
    EXPECT_TRUE(testbed::SameTrace(c.writes, testbed::Writes(a.f().StopRecording()))) << c.type;
  }
  // Set bits are kept, bits to clear are cleared; transmit control bit 28 turns the last bit around.
  Adapter a("", kTobri);
  ASSERT_EQ(a.status(), 0u);
  // Starting from all ones shows the cleared bits, which the table above can't. Register 0x03840
  // loses bits 27 to 30 and reads 0x87FFFFFF.
  a.f().Poke(0x03840, 0xFFFFFFFF);
  a.f().Poke(0x03940, 0xFFFFFFFF);
  // With this bit clear, the table expects bit 28 set in 0x03940 (0x17400000). With it set, bit 28
  // is cleared along with 29 and 30, giving 0x8FFFFFFF.
  a.f().Poke(0x00400, 1u << 28);
  quon_initialize_hw_bits_tobri(a.hw());
  EXPECT_EQ(a.f().Peek(0x03840), 0x87FFFFFFu);
  EXPECT_EQ(a.f().Peek(0x03940), 0x8FFFFFFFu);
  a.hw()->mac.skip_family_fixups = true;
  a.f().StartRecording();
  quon_initialize_hw_bits_tobri(a.hw());
  // The whole trace is checked, not just the writes, so the skip flag must prevent even the reads.
  EXPECT_TRUE(a.f().StopRecording().empty());
}

TEST(GigoldTobriMac, ResetKeepsTheAddressCopyThatInitialisationSpares) {
  Adapter a("gigabit.mac = 02:aa:bb:cc:dd:ee\n", kTobri);
  quon_hw *hw = Prepared(a);
  // The address has to be read before the reset, since the reset puts a copy of it into entry 14
  // of the receive address table.
  ASSERT_EQ(quon_read_mac_addr(hw), QUON_SUCCESS);
  ASSERT_EQ(quon_reset_hw(hw), QUON_SUCCESS);
  EXPECT_TRUE(quon_get_laa_state_tobri(hw));
  // Entries are 8 bytes apart and hold the address low byte first: 02:aa:bb:cc becomes 0xCCBBAA02,
  // and dd:ee becomes 0xEEDD next to the valid bit.
  EXPECT_EQ(a.f().Peek(0x05400 + 8 * 14), 0xCCBBAA02u);
  EXPECT_EQ(a.f().Peek(0x05404 + 8 * 14), 0xEEDDu | QUON_RAH_AV);
  // Entries 1 to 13 are filled with junk so that the clearing during initialisation can be seen.
  // Entry 14 must come through it untouched.
  for (uint32_t i = 1; i < 14; ++i) a.f().Poke(0x05400 + 8 * i, 0x1234);
  hw->mng_info.vlan_id = 100;  // kept only by the later types
  a.f().Poke(0x05600 + 4 * 3, 0x10);
  (void)quon_init_hw(hw);
  for (uint32_t i = 1; i < 14; ++i) EXPECT_EQ(a.f().Peek(0x05400 + 8 * i), 0u) << i;
  EXPECT_EQ(a.f().Peek(0x05404 + 8 * 14), 0xEEDDu | QUON_RAH_AV);
  EXPECT_EQ(a.f().Peek(0x05600 + 4 * 3), 0u);
  // This is the 0x00400000 of the register fix-ups combined with 0x01010000, so initialisation
  // must add to the fix-up bit and not overwrite it.
  EXPECT_EQ(a.f().Peek(0x03828), 0x01410000u);
  EXPECT_EQ(a.f().Peek(0x03928), 0x01410000u);
}

TEST(GigoldTobriMac, LaterTypesKeepTheManageabilityVlan) {
  Adapter a("", kWexlo);
  quon_hw *hw = Prepared(a);
  for (uint32_t i = 0; i < 128; ++i) a.f().Poke(0x05600 + 4 * i, 0xFFFFFFFF);
  hw->mng_info.vlan_id = 100;
  quon_clear_vfta(hw);
  // VLAN 100 lives in word 100 / 32 = 3 at bit 100 % 32 = 4, which is 0x10. That single bit
  // survives from a table of all ones.
  for (uint32_t i = 0; i < 128; ++i) EXPECT_EQ(a.f().Peek(0x05600 + 4 * i), i == 3 ? 0x10u : 0u) << i;
}

TEST(GigoldTobriMac, LaterTypesAskForFullFlowControlByDefault) {
  struct Case {
    uint16_t device;
    const char *ini;
    quon_fc_mode mode;
  } cases[] = {{kTobri, "", quon_fc_none}, {kWexlo, "gigabit.phy_id = 0x01410CB1\n", quon_fc_full}};
  for (const Case &c : cases) {
    Adapter a(c.ini, c.device);
    quon_hw *hw = Prepared(a);
    ASSERT_EQ(quon_init_phy_params(hw), QUON_SUCCESS);
    hw->nvm.word_size = 64;
    gb::SetEepromWord(a.model().eeprom, 0x0F, 0x0000);  // the NVM asks for no pause frames
    // Asking for the default makes link set-up choose the mode and store its choice here. Type 13
    // follows the NVM and gets none, while type 16 asks for full whatever the word says.
    hw->fc.wanted_mode = quon_fc_default;
    (void)quon_setup_link(hw);
    EXPECT_EQ(hw->fc.wanted_mode, c.mode) << std::hex << c.device;
  }
}

TEST(GigoldTobriMac, CopperSetUpRefusesAPhyItDoesNotKnow) {
  Adapter a("gigabit.phy_id = 0x01410CC0\n", kVorda);
  quon_hw *hw = Prepared(a);
  ASSERT_EQ(quon_init_phy_params(hw), QUON_SUCCESS);
  // Bits 11 and 12 are the speed and duplex forcing. They must be cleared and bit 6 set before the
  // PHY type is looked at, so the change stays even though the call fails.
  a.f().Poke(QUON_CTRL, 0x1800);
  hw->phy.type = quon_phy_oxu;
  EXPECT_EQ(quon_setup_copper_link_tobri(hw), QUON_ERR_PHY);
  EXPECT_EQ(a.f().Peek(QUON_CTRL) & 0x1840u, 0x40u) << "link up set, forcing cleared first";
}

// The SerDes receive configuration word, scripted read by read.
struct RxcwScript {
  // Each read takes the next value until one is left, which then repeats for any further reads. An
  // empty script reads as 0.
  std::deque<uint32_t> reads;
  void Attach(sim::nic::Function &f) {
    // The callback holds a pointer to this object, so the script must not be moved or destroyed
    // while the register can still be read.
    f.Declare({{.offset = 0x00180, .name = "RXCW", .onRead = [this](sim::nic::Function &, const sim::nic::Access &) {
                  uint32_t v = reads.empty() ? 0 : reads.front();
                  if (reads.size() > 1) reads.pop_front();
                  return v;
                }}});
  }
};

TEST(GigoldTobriMac, SerdesLinkStates) {
  constexpr uint32_t kSync = 1u << 30, kC = 1u << 29, kInvalid = 1u << 27;
  // Each row gives the starting state, the link bit, the successive receive words, and the state
  // and link answer expected after one check. With "invalid then clean", two invalid reads are
  // followed by a good one, so negotiation starts again instead of the link going down.
  struct Case {
    const char *name;
    quon_serdes_state from;
    bool link;
    std::vector<uint32_t> rxcw;
    quon_serdes_state to;
    bool up;
  } cases[] = {
      {"an_up stays", quon_serdes_an_up, true, {kSync, kSync}, quon_serdes_an_up, true},
      {"an_up loses link", quon_serdes_an_up, false, {kSync, kSync}, quon_serdes_an_prog, false},
      {"forced stays", quon_serdes_forced_up, false, {kSync, kSync}, quon_serdes_forced_up, true},
      {"forced sees /C/", quon_serdes_forced_up, false, {kSync | kC, kSync | kC}, quon_serdes_an_prog, false},
      {"an_prog completes", quon_serdes_an_prog, true, {kSync | kC, kSync | kC}, quon_serdes_an_up, true},
      {"an_prog without link", quon_serdes_an_prog, false, {kSync | kC, kSync | kC}, quon_serdes_down, false},
      {"an_prog forces", quon_serdes_an_prog, false, {kSync, kSync}, quon_serdes_forced_up, true},
      {"down restarts", quon_serdes_down, true, {kSync, kSync}, quon_serdes_an_prog, false},
      {"no sync", quon_serdes_an_up, true, {0, 0}, quon_serdes_down, false},
      {"invalid then clean", quon_serdes_an_up, true, {kSync | kInvalid, kSync | kInvalid, kSync}, quon_serdes_an_prog,
       false},
      {"invalid without /C/", quon_serdes_an_up, true, {kSync | kInvalid, kSync | kInvalid, kSync | kInvalid},
       quon_serdes_down, false},
  };
  for (const Case &c : cases) {
    Adapter a("", kTobri);
    ASSERT_EQ(a.status(), 0u);
    quon_hw *hw = a.hw();
    // The device id must be changed before the MAC set-up, which uses it to choose the SerDes link
    // check.
    hw->device_id = 0x10D9;
    ASSERT_EQ(quon_init_mac_params(hw), QUON_SUCCESS);
    RxcwScript script{std::deque<uint32_t>(c.rxcw.begin(), c.rxcw.end())};
    script.Attach(a.f());
    a.f().Poke(QUON_STATUS, c.link ? 2u : 0u);
    a.f().Poke(QUON_CTRL, 0);
    hw->mac.serdes_state = c.from;
    // The flag starts as the opposite of the expected answer, so a check that forgot to set it
    // would fail.
    hw->mac.serdes_link_up = !c.up;
    hw->mac.tx_config_word = 0x800001A0;
    EXPECT_EQ(quon_check_for_link(hw), QUON_SUCCESS) << c.name;
    EXPECT_EQ(hw->mac.serdes_state, (uint32_t)c.to) << c.name;
    // Negotiation failing without link leaves the link answer as it was.
    bool keeps = std::string(c.name) == "an_prog without link";
    EXPECT_EQ(hw->mac.serdes_link_up, keeps ? !c.up : c.up) << c.name;
    // The extra checks are picked by the row's name, so renaming a row would silently skip them.
    // Forcing the link writes the transmit word without bit 31, 0x800001A0 becoming 0x000001A0,
    // and sets bits 0 and 6 of device control.
    if (std::string(c.name) == "an_prog forces") {
      EXPECT_EQ(a.f().Peek(0x00178), 0x000001A0u);
      EXPECT_EQ(a.f().Peek(QUON_CTRL) & 0x41u, 0x41u);
    }
    // Going back to negotiation must send the transmit word with bit 31 set again.
    if (std::string(c.name) == "invalid then clean") {
      EXPECT_NE(a.f().Peek(0x00178) & 0x80000000u, 0u);
    }
  }
}

TEST(GigoldTobriPhy, LowPowerLinkUp) {
  // Through the PHY on the earlier types, through the MAC's PHY power
  // management register on the later ones.
  {
    Adapter a("gigabit.phy_id = 0x01410CC0\n", kVorda);
    quon_hw *hw = Prepared(a);
    ASSERT_EQ(quon_init_phy_params(hw), QUON_SUCCESS);
    // Turning low power on sets bit 1 of register 25 and clears bit 7 of register 16. Turning it
    // off clears the first and lets the downshift setting decide the second: 1 sets bit 7, 2
    // clears it and 0 leaves it as found.
    struct Case {
      bool active;
      uint8_t downshift;
      uint16_t in16, reg25, reg16;
    } cases[] = {{true, 1, 0x00FF, 0x0002, 0x007F}, {false, 1, 0x007F, 0x0000, 0x00FF},
                 {false, 2, 0x00FF, 0x0000, 0x007F}, {false, 0, 0x00F7, 0x0000, 0x00F7}};
    for (const Case &c : cases) {
      // Register 25 starts in the opposite state, so the expected value can only come from the
      // call.
      ASSERT_EQ(quon_write_phy_reg(hw, 25, c.active ? 0x0000 : 0x0002), QUON_SUCCESS);
      ASSERT_EQ(quon_write_phy_reg(hw, 16, c.in16), QUON_SUCCESS);
      hw->phy.downshift_setting = c.downshift;
      ASSERT_EQ(quon_set_d0_lplu_state(hw, c.active), QUON_SUCCESS);
      uint16_t v25 = 0, v16 = 0;
      quon_read_phy_reg(hw, 25, &v25);
      quon_read_phy_reg(hw, 16, &v16);
      EXPECT_EQ(v25, c.reg25) << c.active << (int)c.downshift;
      EXPECT_EQ(v16, c.reg16) << c.active << (int)c.downshift;
    }
  }
  Adapter a("gigabit.phy_id = 0x01410CB1\n", kWexlo);
  quon_hw *hw = Prepared(a);
  ASSERT_EQ(quon_init_phy_params(hw), QUON_SUCCESS);
  // The high bits are seeded to show that they are kept. D0 uses bit 1 (0xF2) and D3 uses bit 2
  // (0xF6), and each is switched without disturbing the other.
  a.f().Poke(0x00F10, 0xF0);
  ASSERT_EQ(quon_set_d0_lplu_state(hw, true), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(0x00F10), 0xF2u);
  hw->phy.autoneg_advertised = 0x01;  // not a set that may link at low power
  // An unsuitable advertisement is not an error: the call succeeds and the register simply stays
  // at 0xF2.
  ASSERT_EQ(quon_set_d3_lplu_state(hw, true), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(0x00F10), 0xF2u);
  hw->phy.autoneg_advertised = 0x0F;
  ASSERT_EQ(quon_set_d3_lplu_state(hw, true), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(0x00F10), 0xF6u);
  ASSERT_EQ(quon_set_d0_lplu_state(hw, false), QUON_SUCCESS);
  ASSERT_EQ(quon_set_d3_lplu_state(hw, false), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(0x00F10), 0xF0u);
}

TEST(GigoldTobriMac, ResetHoldsTheOwnershipFlagAroundTheDeviceReset) {
  // Both types take the flag before the reset, but only type 16 is seen to release it afterwards.
  // The flash board instead reloads the NVM settings through extended device control.
  struct Case {
    uint16_t device;
    const char *ini;
    bool releases, reloads;
  } cases[] = {{kWexlo, "", true, false}, {kVorda, "gigabit.client_flash = 1\n", false, true}};
  for (const Case &c : cases) {
    Adapter a(c.ini, c.device);
    quon_hw *hw = Prepared(a);
    a.f().StartRecording();
    uint64_t start = gigtest::NowUs();
    ASSERT_EQ(quon_reset_hw(hw), QUON_SUCCESS) << c.device;
    EXPECT_GE(gigtest::NowUs() - start, 35'000u) << "10 ms before, 25 ms after";
    // These are positions in the list of writes, with -1 for not seen. The first take counts,
    // while releases and reloads count only after a reset, so an earlier release can't be mistaken
    // for the one expected.
    int reset = -1, taken = -1, released = -1, reload = -1, i = 0;
    for (const auto &t : testbed::Writes(a.f().StopRecording())) {
      if (t.offset == QUON_CTRL && (t.value & (1u << 26))) reset = i;
      if (t.offset == QUON_EXTCNF_CTRL && (t.value & QUON_EXTCNF_CTRL_SWFLAG) && taken < 0) taken = i;
      if (t.offset == QUON_EXTCNF_CTRL && !(t.value & QUON_EXTCNF_CTRL_SWFLAG) && reset >= 0) released = i;
      if (t.offset == QUON_CTRL_EXT && (t.value & QUON_CTRL_EXT_EE_RST) && reset >= 0) reload = i;
      ++i;
    }
    ASSERT_GE(reset, 0) << c.device;
    EXPECT_TRUE(taken >= 0 && taken < reset) << c.device;
    // The reset position is known to be at least 0 here, so an event that was never seen, at -1,
    // compares as not happening after it.
    EXPECT_EQ(released > reset, c.releases) << c.device;
    EXPECT_EQ(reload > reset, c.reloads) << c.device;
  }
}

TEST(GigoldTobriMac, LedOnInvertsSteadyLedsWithoutLink) {
  Adapter a("gigabit.partner = 0\n", kWexlo);
  quon_hw *hw = Prepared(a);
  // Each byte drives one LED. Without link the two 0x0E bytes gain the invert bit 0x40 and become
  // 0x4E, while 0x8E and 0x07 stay as they are.
  hw->mac.led_ctl_on = 0x070E0E8E;
  a.f().Poke(QUON_STATUS, 0);
  ASSERT_EQ(quon_led_on(hw), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(QUON_LEDCTL), 0x074E4E8Eu);
  // With link up the stored value is written unchanged, which also shows that the inversion never
  // altered the saved copy.
  a.f().Poke(QUON_STATUS, 2);
  ASSERT_EQ(quon_led_on(hw), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(QUON_LEDCTL), 0x070E0E8Eu);
}

}  // namespace
