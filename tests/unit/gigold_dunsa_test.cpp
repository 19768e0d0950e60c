// The oldest generation against the model: its register map, its station
// address from the Microwire EEPROM, reset and initialisation.
#include "adapters/gigabit/shared/quon_old.h"
#include "gig_fixture.h"

namespace {

using gigtest::Adapter;
using testbed::R;
using testbed::W;
namespace gb = sim::nic::gigabit;

constexpr uint16_t kOldest = 0x1000;
// The station address is given here once and is expected later both in the EEPROM and in the
// receive address registers.
const char *const kOldestBoard = "gigabit.eeprom = microwire6\ngigabit.mac = 02:11:22:33:44:55\n";

TEST(GigoldDunsa, TranslatesArrayBasesAndLeavesTheRest) {
  // Only the exact base of a register array is translated: 0x05400 becomes 0x0040, but 0x05404
  // passes unchanged, so callers must translate the base before adding an index. The pair 0x2160
  // and 0x2168 also swaps its order, to 0x0168 and 0x0160.
  struct Case {
    uint32_t later, dunsa;
  } cases[] = {
      {0x05400, 0x0040}, {0x05404, 0x05404}, {0x05200, 0x0200}, {0x05600, 0x0600}, {0x2160, 0x0168},
      {0x2168, 0x0160},  {0x3820, 0x0440},   {0x0000, 0x0000},  {0x0008, 0x0008},  {0x0100, 0x0100},
      {0x0400, 0x0400},
  };
  for (const Case &c : cases) EXPECT_EQ(quon_translate_register_dunsa(c.later), c.dunsa) << std::hex << c.later;
}

TEST(GigoldDunsa, OnlyTheOldestMacIsTranslated) {
  {
    Adapter a(kOldestBoard, kOldest);
    ASSERT_EQ(a.status(), 0u);
    // Index 3 is 12 bytes past the base, so the write lands at 0x0200 + 0x0C here and at 0x5200 +
    // 0x0C on the newer MAC below. Checking the other address each time shows that it is not
    // written twice.
    quon_write_reg_array(a.hw(), QUON_MTA, 3, 0xA5A5);
    EXPECT_EQ(a.f().Peek(0x020C), 0xA5A5u);
    EXPECT_EQ(a.f().Peek(0x0520C), 0u);
  }
  Adapter a("", 0x1004);
  ASSERT_EQ(a.status(), 0u);
  quon_write_reg_array(a.hw(), QUON_MTA, 3, 0xA5A5);
  EXPECT_EQ(a.f().Peek(0x0520C), 0xA5A5u);
  EXPECT_EQ(a.f().Peek(0x020C), 0u);
}

TEST(GigoldDunsa, SetUpReadsTheStationAddressOverMicrowire) {
  Adapter a(kOldestBoard, kOldest);
  ASSERT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  ASSERT_EQ(quon_setup_init_funcs(hw, true), QUON_SUCCESS);
  EXPECT_EQ(hw->phy.type, kQuonPhyNone);
  EXPECT_EQ(hw->phy.media_type, quon_media_type_fiber);
  EXPECT_EQ(hw->nvm.type, quon_nvm_eeprom_microwire);
  EXPECT_EQ(hw->nvm.word_size, 64);
  EXPECT_EQ(hw->mac.rx_addr_count, 15);
  EXPECT_EQ(quon_validate_nvm_checksum(hw), QUON_SUCCESS);
  ASSERT_EQ(quon_read_mac_addr(hw), QUON_SUCCESS);
  const uint8_t want[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(memcmp(hw->mac.addr, want, 6), 0);
  EXPECT_EQ(memcmp(hw->mac.permanent_addr, want, 6), 0);
  // The controller loaded the same address into its own map at power-up.
  EXPECT_EQ(a.f().Peek(0x0040), 0x33221102u);
  EXPECT_EQ(a.f().Peek(0x0044), 0x5544u | QUON_RAH_AV);
  EXPECT_EQ(quon_get_bus_info(hw), QUON_SUCCESS);
  EXPECT_EQ(hw->bus.type, quon_bus_type_pci);
}

TEST(GigoldDunsa, ReceiveAddressPairsSitLowAndAZeroAddressIsNotValid) {
  Adapter a(kOldestBoard, kOldest);
  ASSERT_EQ(a.status(), 0u);
  ASSERT_EQ(quon_setup_init_funcs(a.hw(), true), QUON_SUCCESS);
  uint8_t address[6] = {1, 2, 3, 4, 5, 6}, zero[6] = {};
  a.f().StartRecording();
  quon_rar_set(a.hw(), address, 3);
  quon_rar_set(a.hw(), zero, 4);
  // Entry n starts at 0x0040 + 8 * n, so entry 3 is 0x0058 and entry 4 is 0x0060. The recording is
  // compared unfiltered, so the two calls may not read registers either. The zero address is
  // stored without the valid bit 31, which keeps the entry from matching.
  EXPECT_TRUE(testbed::SameTrace({W(0x0058, 0x04030201), W(0x005C, 0x80000605), W(0x0060, 0), W(0x0064, 0)},
                                 a.f().StopRecording()));
  // Called directly, the write answers with the status of its second register write.
  EXPECT_EQ(quon_rar_set_dunsa(a.hw(), address, 5), 0u);
  EXPECT_EQ(a.f().Peek(0x006C), 0x80000605u);
}

TEST(GigoldDunsa, ResetMasksResetsAndReloadsWithoutMwiStepsOnRevisionOne) {
  Adapter a(kOldestBoard, kOldest);
  ASSERT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  ASSERT_EQ(quon_setup_init_funcs(hw, true), QUON_SUCCESS);
  // Revision 1 takes the path without the write-and-invalidate steps, which have their own test
  // below.
  hw->revision_id = 1;
  a.f().Poke(QUON_CTRL, 0x40);
  a.f().StartRecording();
  uint64_t start = gigtest::NowUs();
  EXPECT_EQ(quon_reset_hw(hw), QUON_SUCCESS);
  // The reset has to wait at least 12 ms of the model's time in total; a shorter wait would not
  // change the write trace, so it is checked apart.
  EXPECT_GE(gigtest::NowUs() - start, 12'000u);
  EXPECT_TRUE(testbed::SameTrace({W(0x00D8, 0xFFFFFFFF), W(0x0100, 0), W(0x0400, 8), W(0x0000, 0x04000040),
                                  W(0x0018, QUON_CTRL_EXT_EE_RST), W(0x00D8, 0xFFFFFFFF)},
                                 testbed::Writes(a.f().StopRecording())));
}

TEST(GigoldDunsa, InitialisationProgramsAddressTablesAndPauseFramesOnly) {
  Adapter a(kOldestBoard, kOldest);
  ASSERT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  ASSERT_EQ(quon_setup_init_funcs(hw, true), QUON_SUCCESS);
  ASSERT_EQ(quon_read_mac_addr(hw), QUON_SUCCESS);
  // The table is filled with ones first, because zeros afterwards would prove nothing if it had
  // started empty.
  for (uint32_t i = 0; i < 128; ++i) a.f().Poke(0x0200 + 4 * i, 0xFFFFFFFF);
  a.f().Poke(0x0048, 0x11);  // a stale second address
  hw->family.dunsa_flags = 1;
  gb::SetEepromWord(a.model().eeprom, 0x0F, 0x3000);  // both pause directions
  // The default mode makes the driver take the pause directions from the EEPROM word set above.
  hw->fc.wanted_mode = quon_fc_default;
  hw->fc.pause_quanta = 0x680;
  quon_init_hw(hw);
  for (uint32_t i = 0; i < 128; ++i) ASSERT_EQ(a.f().Peek(0x0200 + 4 * i), 0u) << i;
  EXPECT_EQ(a.f().Peek(0x0048), 0u);
  EXPECT_EQ(a.f().Peek(0x0040), 0x33221102u);
  EXPECT_NE(a.f().Peek(QUON_CTRL) & (1u << 2), 0u);
  // These two registers hold the multicast address of pause frames, 01:80:C2:00:00:01, lowest byte
  // first, and 0x8808 is the EtherType of MAC control frames.
  EXPECT_EQ(a.f().Peek(0x0028), 0x00C28001u);
  EXPECT_EQ(a.f().Peek(0x002C), 0x0100u);
  EXPECT_EQ(a.f().Peek(0x0030), 0x8808u);
  EXPECT_EQ(a.f().Peek(0x0170), 0x680u);
  // The oldest MAC only receives pause frames.
  EXPECT_EQ(hw->fc.current_mode, quon_fc_rx_pause);
  hw->mac.fc_forced_off = true;
  // The mode is set to default again so that the EEPROM would still ask for pause frames; the
  // result none then comes from fc_forced_off.
  hw->fc.wanted_mode = quon_fc_default;
  quon_setup_link(hw);
  EXPECT_EQ(hw->fc.current_mode, quon_fc_none);
}

TEST(GigoldDunsa, LedsDriveTheFirstSoftwarePin) {
  Adapter a(kOldestBoard, kOldest);
  ASSERT_EQ(a.status(), 0u);
  ASSERT_EQ(quon_setup_init_funcs(a.hw(), true), QUON_SUCCESS);
  EXPECT_EQ(quon_led_on(a.hw()), QUON_SUCCESS);
  // Bit 22 makes the pin an output and bit 18 is its level. Switching off clears only the level,
  // so the pin stays driven.
  EXPECT_EQ(a.f().Peek(QUON_CTRL) & 0x440000u, 0x440000u);
  EXPECT_EQ(quon_led_off(a.hw()), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(QUON_CTRL) & 0x440000u, 0x400000u);
}

TEST(GigoldDunsa, RevisionTwoTurnsWriteAndInvalidateOffAroundResetAndInitialisation) {
  // Bit 4 of the command register is write-and-invalidate. Each run starts from 0x0017. Revision 2
  // ends with the saved copy, so bit 4 returns only if the copy had it, and the missing bit 0
  // shows that the copy was really written. Revision 1 ignores the copy and keeps 0x0017.
  struct Case {
    uint8_t revision;
    uint16_t copy;     // the command register as the driver found it
    uint16_t command;  // what the command register holds afterwards
  } cases[] = {{2, 0x0016, 0x0016}, {2, 0x0006, 0x0006}, {1, 0x0006, 0x0017}};
  for (const Case &c : cases) {
    Adapter a(kOldestBoard, kOldest);
    ASSERT_EQ(a.status(), 0u);
    quon_hw *hw = a.hw();
    ASSERT_EQ(quon_setup_init_funcs(hw, true), QUON_SUCCESS);
    hw->adapter->InitFlags |= 0x08000000;  // the caller lets the driver manage write-and-invalidate
    hw->revision_id = c.revision;
    hw->bus.pci_command_copy = c.copy;
    auto command = [&] {
      uint32_t dword = 0;
      // The 32-bit read takes a dword index, so 1 is byte offset 4, the same place the 16-bit
      // writes name directly. The cast keeps the command half and drops the status half.
      EXPECT_EQ(ZylReadPciConfig32(&hw->adapter->Location, 1, &dword), 0u);
      return (uint16_t)dword;
    };
    ASSERT_EQ(ZylWritePciConfig16(&hw->adapter->Location, 4, 0x0017), 0u);
    ASSERT_EQ(quon_reset_hw(hw), QUON_SUCCESS);
    EXPECT_EQ(command(), c.command) << (int)c.revision << " " << c.copy;
    // The reset has rewritten the register, so the starting value is restored to test
    // initialisation by itself.
    ASSERT_EQ(ZylWritePciConfig16(&hw->adapter->Location, 4, 0x0017), 0u);
    a.f().StartRecording();
    (void)quon_init_hw(hw);
    EXPECT_EQ(command(), c.command) << (int)c.revision << " " << c.copy;
    // The receiver is held in reset while the addresses are written.
    std::vector<uint32_t> rctl;
    for (const auto &t : testbed::Writes(a.f().StopRecording()))
      if (t.offset == QUON_RCTL) rctl.push_back((uint32_t)t.value);
    // Revision 2 sets the reset bit and clears it again, with no other write to the register;
    // revision 1 does not touch it.
    const std::vector<uint32_t> held = {1, 0};
    EXPECT_EQ(rctl, c.revision == 2 ? held : std::vector<uint32_t>());
  }
}

}  // namespace
