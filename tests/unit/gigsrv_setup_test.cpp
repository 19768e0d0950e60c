// The server controllers against the gigabit model: media detection from
// the strapped link mode and the pluggable module, the NVM geometry, and
// the software/firmware semaphore with the locks built on it.
#include "adapters/gigabit/shared/quon_yamsi.h"
#include "gig_fixture.h"

namespace {

using gigtest::Adapter;
namespace gb = sim::nic::gigabit;

// Moves the field down to bit 0, so the result compares directly with the 0 to 3 given as
// gigabit.link_mode.
uint32_t LinkMode(Adapter &a) { return (a.f().Peek(gb::kCtrlExt) & gb::kCtrlExtLinkModeMask) >> 22; }

TEST(GigsrvMedia, FromTheLinkModeAndThePluggableModule) {
  struct Case {
    int mode;
    const char *sfp;
    quon_media_type media;
    bool sgmii, sfpPresent;
    uint32_t modeAfter;
    int32_t status;
  };
  // The strap decides only until a module is read: mode 3 with a copper module ends as mode 2 with
  // SGMII, and mode 2 with an optical one ends as mode 3. With no module the strap's own answer
  // stays, SerDes for 3 and copper for 2, but the call returns QUON_ERR_PHY. Modes 0 and 1 never
  // report a module.
  const Case kCases[] = {
      {0, "1000base-t", quon_media_type_copper, false, false, 0, QUON_SUCCESS},  // the internal PHY: no module read
      {1, "none", quon_media_type_internal_serdes, false, false, 1, QUON_SUCCESS},
      {3, "1000base-t", quon_media_type_copper, true, true, 2, QUON_SUCCESS},
      {2, "1000base-t", quon_media_type_copper, true, true, 2, QUON_SUCCESS},
      {3, "soldered-t", quon_media_type_copper, true, true, 2, QUON_SUCCESS},
      {2, "1000base-sx", quon_media_type_internal_serdes, false, true, 3, QUON_SUCCESS},
      {3, "1000base-lx", quon_media_type_internal_serdes, false, true, 3, QUON_SUCCESS},
      {3, "100base-fx", quon_media_type_internal_serdes, true, true, 3, QUON_SUCCESS},  // link mode left alone
      {3, "unknown", quon_media_type_internal_serdes, false, true, 3, QUON_SUCCESS},
      {3, "none", quon_media_type_internal_serdes, false, false, 3, QUON_ERR_PHY},
      {2, "none", quon_media_type_copper, true, false, 2, QUON_ERR_PHY},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + " module " + c.sfp);
    Adapter a("gigabit.link_mode = " + std::to_string(c.mode) + "\ngigabit.sfp = " + c.sfp + "\n");
    ASSERT_EQ(a.status(), 0u);
    EXPECT_EQ(quon_get_media_type_yamsi(a.hw()), c.status);
    EXPECT_EQ(a.hw()->phy.media_type, c.media);
    EXPECT_EQ(quon_yamsi_of(a.hw())->sgmii_in_use, c.sgmii);
    EXPECT_EQ(quon_yamsi_of(a.hw())->sfp_present, c.sfpPresent);
    EXPECT_EQ(LinkMode(a), c.modeAfter);
    // Checked for the failing rows too: giving up on a missing module must not leave bit 7 set.
    EXPECT_EQ(a.f().Peek(gb::kCtrlExt) & (1u << 7), 0u) << "the module side stays powered";
  }
}

TEST(GigsrvMedia, ModuleBytesNeedTheI2cInterfaceAndAnOffsetInRange) {
  Adapter a("gigabit.sfp = 1000base-t\n");
  ASSERT_EQ(a.status(), 0u);
  uint8_t byte = 0xAA;
  uint64_t start = gigtest::NowUs();
  EXPECT_EQ(quon_read_sfp_data_byte(a.hw(), 0, &byte), QUON_ERR_PHY) << "the interface is off";
  // The failure comes only after the full wait for the interface, at least 200 polls of 50 us, or
  // 10 ms.
  EXPECT_GE(gigtest::NowUs() - start, 200u * 50);
  a.f().SetBits(gb::kCtrlExt, gb::kCtrlExtI2cEnable);
  // The same call succeeds once the enable bit is set, so the failure above came from the
  // interface and not from the module.
  EXPECT_EQ(quon_read_sfp_data_byte(a.hw(), 6, &byte), QUON_SUCCESS);
  EXPECT_EQ(byte, 0x08);
  a.f().StartRecording();
  // Still enabled here, so the offset alone causes the error. The empty trace shows it is rejected
  // before any register access, without the 10 ms wait.
  EXPECT_EQ(quon_read_sfp_data_byte(a.hw(), 0x200, &byte), QUON_ERR_PHY);
  EXPECT_TRUE(a.f().StopRecording().empty()) << "nothing is sent for an offset past the module";
}

TEST(GigsrvSetup, MacParametersAndTheLinkModeFoundByTheModule) {
  {
  // Strapped for SerDes with a copper module plugged in, so the link mode must have changed from 3
  // to 2 by the end of the MAC set-up.
  Adapter a("gigabit.link_mode = 3\ngigabit.sfp = 1000base-t\ngigabit.fw_mode = 2\ngigabit.phy_id = 0x01410CC0\n",
            0x1521);
  ASSERT_EQ(a.status(), 0u);
  ASSERT_EQ(a.hw()->mac.type, quon_yamsi_d);
  ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
  EXPECT_EQ(a.hw()->phy.media_type, quon_media_type_copper);
  EXPECT_EQ(LinkMode(a), 2u);
  EXPECT_EQ(a.hw()->mac.rx_addr_count, 32);
  EXPECT_EQ(a.hw()->mac.uc_table_size, 128);
  EXPECT_TRUE(a.hw()->mac.mng_subsystem_present);
  EXPECT_EQ(a.hw()->mac.ops.acquire_swfw_sync, quon_acquire_swfw_sync_yamsi);
  // Has to follow the MAC set-up, which finds the media type; the PHY path depends on it, as the
  // SerDes adapter below shows.
  ASSERT_EQ(quon_init_phy_params(a.hw()), QUON_SUCCESS);
  EXPECT_NE(a.f().Peek(gb::kCtrlExt) & gb::kCtrlExtI2cEnable, 0u) << "SGMII PHY reached over I2C";
  EXPECT_EQ(a.hw()->phy.ops.acquire, quon_acquire_phy_yamsi);
  }
  Adapter b("gigabit.link_mode = 1\n", 0x10A7);
  ASSERT_EQ(b.status(), 0u);
  ASSERT_EQ(quon_init_mac_params(b.hw()), QUON_SUCCESS);
  // The other side of the per-generation limits: 16 receive addresses and no unicast table,
  // against 32 and 128 entries on 0x1521.
  EXPECT_EQ(b.hw()->mac.rx_addr_count, 16);
  EXPECT_EQ(b.hw()->mac.uc_table_size, 0);
  EXPECT_FALSE(b.hw()->mac.mng_subsystem_present);
  ASSERT_EQ(quon_init_phy_params(b.hw()), QUON_SUCCESS);
  EXPECT_EQ(b.hw()->phy.type, 1u) << "no PHY behind a SerDes link";
}

TEST(GigsrvSetup, NvmGeometryFromEecdAndTheOverride) {
  struct Case {
    uint32_t sizeField;
    bool wideAddress;
    quon_nvm_override override_;
    uint16_t words, page, addressBits;
    bool registerRead;
  };
  // The word count is 64 << field: 0 gives 64, 4 gives 1024 and 9 gives 0x8000. Field 15 would
  // give far more and is held at 0x8000. An override beats the wide-address bit in both
  // directions: small forces 8-byte pages and 8 address bits, large forces 32 and 16. At 0x8000
  // words the page is 128 and reads go over SPI instead of through the read register.
  const Case kCases[] = {
      {0, false, quon_nvm_override_none, 64, 8, 8, true},
      {4, true, quon_nvm_override_none, 1024, 32, 16, true},
      {4, true, quon_nvm_override_spi_small, 1024, 8, 8, true},
      {4, false, quon_nvm_override_spi_large, 1024, 32, 16, true},
      {9, true, quon_nvm_override_none, 0x8000, 128, 16, false},
      {15, false, quon_nvm_override_none, 0x8000, 128, 8, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE("size field " + std::to_string(c.sizeField));
    Adapter a;
    ASSERT_EQ(a.status(), 0u);
    // Clears the four size bits from bit 11 and the address bit 10 before setting the case's
    // values, and keeps the model's other bits as they are.
    a.f().Poke(gb::kEecd, (a.f().Peek(gb::kEecd) & ~(0xFu << 11 | 1u << 10)) | c.sizeField << 11 |
                              (c.wideAddress ? 1u << 10 : 0));
    // Must be set before quon_init_nvm_params, which reads it while it works out the page size and
    // address width.
    a.hw()->nvm.size_override = c.override_;
    ASSERT_EQ(quon_init_nvm_params(a.hw()), QUON_SUCCESS);
    EXPECT_EQ(a.hw()->nvm.type, quon_nvm_eeprom_spi);
    EXPECT_EQ(a.hw()->nvm.word_size, c.words);
    EXPECT_EQ(a.hw()->nvm.page_size, c.page);
    EXPECT_EQ(a.hw()->nvm.address_bits, c.addressBits);
    EXPECT_EQ(a.hw()->nvm.ops.read, c.registerRead ? quon_read_nvm_eerd : quon_read_nvm_spi);
  }
}

TEST(GigsrvSync, TakenAndGivenBackUnderTheHardwareSemaphore) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  // Filled in by hand because the NVM set-up, which normally derives it, is not run in this test.
  a.hw()->nvm.word_size = 64;
  a.f().Poke(gb::kSwFwSync, 0x0040);  // another port's PHY
  EXPECT_EQ(quon_acquire_swfw_sync_yamsi(a.hw(), QUON_SWFW_PHY0_SM), QUON_SUCCESS);
  // 0x0040 | 0x0002: the port's own bit is added and the other port's is kept.
  EXPECT_EQ(a.f().Peek(gb::kSwFwSync), 0x0042u);
  // The hardware semaphore guards only the change to the register. Both of its bits must be free
  // again while the software bit stays held.
  EXPECT_EQ(a.f().Peek(gb::kSwsm) & (gb::kSwsmSmbi | gb::kSwsmSwesmbi), 0u);
  quon_release_swfw_sync_yamsi(a.hw(), QUON_SWFW_PHY0_SM);
  EXPECT_EQ(a.f().Peek(gb::kSwFwSync), 0x0040u);
  // A second release without an acquire. Clearing the bit does no harm, whereas toggling it would
  // set it again.
  quon_release_swfw_sync_yamsi(a.hw(), QUON_SWFW_PHY0_SM);
  EXPECT_EQ(a.f().Peek(gb::kSwFwSync), 0x0040u) << "a bit not held leaves the register as it was";
  EXPECT_EQ(a.f().Peek(gb::kSwsm) & (gb::kSwsmSmbi | gb::kSwsmSwesmbi), 0u);
}

TEST(GigsrvSync, HeldByFirmwareOrAnotherPortGivesTheSyncError) {
  {
    Adapter a("gigabit.fw_sync = 1\n");
    ASSERT_EQ(a.status(), 0u);
    a.hw()->nvm.word_size = 64;
    EXPECT_EQ(quon_acquire_swfw_sync_yamsi(a.hw(), QUON_SWFW_EEP_SM), QUON_ERR_SWFW_SYNC);
    // Firmware's claims sit 16 bits above the software ones, so fw_sync 1 shows as 0x10000. The
    // low half stays 0: the failed acquire left no bit behind.
    EXPECT_EQ(a.f().Peek(gb::kSwFwSync), 0x10000u);
  }
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  a.hw()->nvm.word_size = 64;
  a.f().Poke(gb::kSwFwSync, QUON_SWFW_EEP_SM);  // held by software of another port
  uint64_t start = gigtest::NowUs();
  EXPECT_EQ(quon_acquire_swfw_sync_yamsi(a.hw(), QUON_SWFW_EEP_SM), QUON_ERR_SWFW_SYNC);
  uint64_t waited = gigtest::NowUs() - start;
  // 200 tries of 5 ms each make one second. The lower bound shows that the lock was really
  // retried, the upper one that it gives up.
  EXPECT_GE(waited, 200u * 5000);
  EXPECT_LT(waited, 2'000'000u);
  EXPECT_EQ(a.f().Peek(gb::kSwsm) & (gb::kSwsmSmbi | gb::kSwsmSwesmbi), 0u) << "the semaphore is not kept";
}

TEST(GigsrvSync, ReleaseGivesUpWhenTheHardwareSemaphoreNeverComes) {
  Adapter a("fault.gigabit.smbi_held = true\n");
  ASSERT_EQ(a.status(), 0u);
  a.hw()->nvm.word_size = 64;
  a.f().Poke(gb::kSwFwSync, QUON_SWFW_EEP_SM);
  uint64_t start = gigtest::NowUs();
  quon_release_swfw_sync_yamsi(a.hw(), QUON_SWFW_EEP_SM);
  EXPECT_LT(gigtest::NowUs() - start, 5'000'000u) << "bounded";
  // Without the semaphore a read-modify-write could wipe out a bit another owner sets at the same
  // moment, so release leaves the lock held rather than change the register.
  EXPECT_EQ(a.f().Peek(gb::kSwFwSync), QUON_SWFW_EEP_SM) << "changed only under the semaphore";
}

TEST(GigsrvLocks, PhyBitOfThePortAndTheNvmGrant) {
  // The bits do not follow from one shift of the port number: ports 0 and 1 use 0x02 and 0x04, but
  // 2 and 3 jump to 0x20 and 0x40.
  const std::pair<uint16_t, uint32_t> kPorts[] = {{0, 0x0002}, {1, 0x0004}, {2, 0x0020}, {3, 0x0040}};
  for (auto [func, bit] : kPorts) {
    Adapter a;
    ASSERT_EQ(a.status(), 0u);
    ASSERT_EQ(quon_init_mac_params(a.hw()), QUON_SUCCESS);
    a.hw()->nvm.word_size = 64;
    // Set after the MAC set-up and before the lock is taken, since the lock picks its bit from
    // this number.
    a.hw()->bus.func = func;
    EXPECT_EQ(quon_acquire_phy_yamsi(a.hw()), QUON_SUCCESS);
    EXPECT_EQ(a.f().Peek(gb::kSwFwSync), bit) << "port " << func;
    quon_release_phy_yamsi(a.hw());
    EXPECT_EQ(a.f().Peek(gb::kSwFwSync), 0u);
  }
  {
    Adapter a;
    ASSERT_EQ(a.status(), 0u);
    a.hw()->nvm.word_size = 64;
    // Takes two locks, the shared software bit and the grant in EECD; release has to give back
    // both.
    EXPECT_EQ(quon_acquire_nvm_yamsi(a.hw()), QUON_SUCCESS);
    EXPECT_EQ(a.f().Peek(gb::kSwFwSync), QUON_SWFW_EEP_SM);
    EXPECT_NE(a.f().Peek(gb::kEecd) & gb::kEecdGrant, 0u);
    quon_release_nvm_yamsi(a.hw());
    EXPECT_EQ(a.f().Peek(gb::kSwFwSync), 0u);
    EXPECT_EQ(a.f().Peek(gb::kEecd) & gb::kEecdGrant, 0u);
  }
  Adapter a("fault.gigabit.no_grant = true\n");
  ASSERT_EQ(a.status(), 0u);
  a.hw()->nvm.word_size = 64;
  // The failure comes at the second lock, when the software bit is already held. Keeping it would
  // block every later user of the NVM.
  EXPECT_EQ(quon_acquire_nvm_yamsi(a.hw()), QUON_ERR_NVM);
  EXPECT_EQ(a.f().Peek(gb::kSwFwSync), 0u) << "the NVM bit is given back when the grant is refused";
}

TEST(GigsrvSetup, ConfigurationDoneIsWaitedForButNeverFails) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  uint64_t start = gigtest::NowUs();
  EXPECT_EQ(quon_get_cfg_done_yamsi(a.hw()), QUON_SUCCESS);
  // The done bits are set from the start in the model, so the call returns almost at once; the 1
  // ms limit would catch a fixed delay.
  EXPECT_LT(gigtest::NowUs() - start, 1000u);
  a.f().ClearBits(gb::kEemngctl, gb::kCfgDoneAllPorts);
  start = gigtest::NowUs();
  EXPECT_EQ(quon_get_cfg_done_yamsi(a.hw()), QUON_SUCCESS);
  // With the done bits cleared the call waits at least 100 ms and still reports success, so a
  // caller cannot tell a timeout from a normal finish.
  EXPECT_GE(gigtest::NowUs() - start, 100'000u);
}

// Counts the PHY writes the configuration-done step makes.
int gScriptWrites = 0;
// A plain function, because write_reg is a bare function pointer and a capturing lambda would not
// fit; the count therefore has to live in a global.
int32_t CountWrite(quon_hw *, uint32_t, uint16_t) {
  ++gScriptWrites;
  return QUON_SUCCESS;
}

TEST(GigsrvSetup, ConfigurationDoneLoadsThePhyScriptOnlyWithoutAnNvmOnTheVrekPhy) {
  // Both conditions are needed: each of the last two rows breaks just one of them and expects no
  // writes at all.
  const std::tuple<bool, quon_phy_type, int> kCases[] = {
      {false, quon_phy_vrek_3, 32},
      {true, quon_phy_vrek_3, 0},
      {false, quon_phy_m88, 0},
  };
  for (auto [present, type, writes] : kCases) {
    Adapter a;
    ASSERT_EQ(a.status(), 0u);
    if (present)
      a.f().SetBits(gb::kEecd, gb::kEecdPresent);
    else
      a.f().ClearBits(gb::kEecd, gb::kEecdPresent);
    a.hw()->phy.type = type;
    a.hw()->phy.ops.write_reg = CountWrite;
    // The counter outlives each round, so without this reset the 32 writes of the first case would
    // carry into the next.
    gScriptWrites = 0;
    EXPECT_EQ(quon_get_cfg_done_yamsi(a.hw()), QUON_SUCCESS);
    EXPECT_EQ(gScriptWrites, writes) << "present " << present << " type " << type;
  }
}

TEST(GigsrvSetup, LedDefaultReplacesAnErasedWord) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  a.UseRegisterRead();
  // Both 0x0000 and 0xFFFF count as erased, and the media type then picks the default: 0x8911 for
  // copper, 0x1118 for SerDes. Any real value such as 0x1234 is passed through.
  const std::tuple<uint16_t, quon_media_type, uint16_t> kCases[] = {
      {0x0000, quon_media_type_copper, 0x8911},
      {0xFFFF, quon_media_type_internal_serdes, 0x1118},
      {0x1234, quon_media_type_copper, 0x1234},
  };
  for (auto [stored, media, expected] : kCases) {
    gb::SetEepromWord(a.model().eeprom, 4, stored);
    a.hw()->phy.media_type = media;
    uint16_t word = 0;
    EXPECT_EQ(quon_valid_led_default_yamsi(a.hw(), &word), QUON_SUCCESS);
    EXPECT_EQ(word, expected);
  }
}

}  // namespace
