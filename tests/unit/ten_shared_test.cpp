// The 10-gigabit shared code on a record of its own, without an adapter:
// the MAC type table, what each generation's filler installs, the call
// layer's answers for empty slots, and the arithmetic that needs no
// registers.
#include <gtest/gtest.h>
#include <string.h>

#include "adapters/tengig/shared/zorb_api.h"
#include "adapters/tengig/shared/zorb_bolsk.h"
#include "adapters/tengig/shared/zorb_hamli.h"
#include "adapters/tengig/zorb_i.h"

namespace {

// A zeroed record with the ids the module would copy in.
struct Record {
  zorb_hw hw;
  explicit Record(uint16_t device, uint16_t vendor = 0x8086, uint8_t revision = 1) {
    // Zeroing comes before the ids are set, so an operation slot no filler has written reads as
    // null. The tests below rely on that when they compare slots with nullptr or compare two
    // records byte by byte.
    memset(&hw, 0, sizeof(hw));
    hw.device_id = device;
    hw.vendor_id = vendor;
    hw.revision_id = revision;
  }
};

// The lookup has to match vendor and device together: 0x10FB is hamli under 0x8086 but gives -11
// under 0x1234. 0xF0C5, one above the supported 0xF0C4, shows that ids are matched singly and not
// as a range. A refused id must also leave the type at zorb_mac_unknown.
TEST(TenSharedCode, MacTypeComesFromTheDeviceIdOfTheOneVendor) {
  struct Case {
    uint16_t vendor, device;
    int32_t status;
    uint32_t type;
  } cases[] = {
      {0x8086, 0x10B6, 0, zorb_mac_gorsi},     {0x8086, 0x150B, 0, zorb_mac_gorsi},
      {0x8086, 0x10FB, 0, zorb_mac_hamli},     {0x8086, 0xF0C4, 0, zorb_mac_hamli},
      {0x8086, 0x10ED, 0, zorb_mac_hamli_vf},  {0x8086, 0x1528, 0, zorb_mac_bolsk},
      {0x8086, 0x1530, 0, zorb_mac_bolsk_vf},  {0x8086, 0x1563, 0, zorb_mac_cundo},
      {0x8086, 0x1565, 0, zorb_mac_cundo_vf},  {0x8086, 0xF0C5, -11, zorb_mac_unknown},
      {0x1234, 0x10FB, -11, zorb_mac_unknown},
  };
  for (const Case &c : cases) {
    // A new record per row keeps a type set by an earlier row from satisfying the next one.
    Record r(c.device, c.vendor);
    EXPECT_EQ(zorb_set_mac_type(&r.hw), c.status) << std::hex << c.device;
    EXPECT_EQ(r.hw.mac.type, c.type) << std::hex << c.device;
  }
}

TEST(TenSharedCode, TheModuleSupportsWhatHasALayerMacType) {
  struct Case {
    uint16_t vendor, device;
    bool supported;
  } cases[] = {{0x8086, 0x10FB, true}, {0x8086, 0x1563, true}, {0x8086, 0x10ED, true},
               {0x8086, 0x1564, false}, {0x8086, 0xF0C5, false}, {0x10EC, 0x10FB, false}};
  for (const Case &c : cases) {
    uint8_t header[64] = {};
    // PCI configuration space starts with the vendor id at byte 0 and the device id at byte 2,
    // both little-endian. Copying the host's own bytes gives that layout on a little-endian
    // machine.
    memcpy(header, &c.vendor, 2);
    memcpy(header + 2, &c.device, 2);
    EXPECT_EQ(_ZylZorbIsDeviceSupported(header), c.supported) << std::hex << c.device;
  }
}

TEST(TenSharedCode, AnUnsupportedDeviceGetsNoOperations) {
  Record r(0xF0C5);
  EXPECT_EQ(zorb_init_shared_code(&r.hw), ZORB_ERR_DEVICE_NOT_SUPPORTED);
  Record blank(0xF0C5);
  // Comparing the whole table with that of an untouched record catches any slot filled before the
  // refusal, without naming the slots. The EEPROM operations lie outside this table, so one of
  // them is checked separately.
  EXPECT_EQ(memcmp(&r.hw.mac.ops, &blank.hw.mac.ops, sizeof(r.hw.mac.ops)), 0);
  EXPECT_EQ(r.hw.eeprom.ops.read, nullptr);
}

TEST(TenSharedCode, EachGenerationGetsItsSizesAndOperations) {
  struct Case {
    uint16_t device;
    uint32_t rars, highwater, rx_pb, txq, rxq;
    bool pools, mailbox, no_phy;
    uint16_t (*checksum)(zorb_hw *);
  } cases[] = {
      {0x10C6, 16, 0, 512, 32, 64, false, false, false, zorb_calc_eeprom_checksum_generic},
      {0x10FB, 128, 1, 512, 128, 128, true, true, false, zorb_calc_eeprom_checksum_generic},
      {0xF0C4, 128, 1, 512, 128, 128, true, true, true, zorb_calc_eeprom_checksum_generic},
      {0x1528, 128, 1, 384, 128, 128, true, true, false, zorb_calc_eeprom_checksum_Bolsk},
      {0x1563, 128, 1, 384, 128, 128, true, true, false, zorb_calc_eeprom_checksum_Bolsk},
      {0xF0C7, 128, 1, 384, 128, 128, true, true, true, zorb_calc_eeprom_checksum_Bolsk},
  };
  for (const Case &c : cases) {
    Record r(c.device);
    ASSERT_EQ(zorb_init_shared_code(&r.hw), 0) << std::hex << c.device;
    EXPECT_EQ(r.hw.mac.num_rar_entries, c.rars);
    // Inserted addresses start above the permanent one in entry 0.
    EXPECT_EQ(r.hw.mac.rar_highwater, c.highwater) << std::hex << c.device;
    // In units of 1024 bytes: bolsk's 384 is 384 * 1024 = 0x60000, the receive FIFO size the
    // opening tests expect for that generation.
    EXPECT_EQ(r.hw.mac.rx_pb_size, c.rx_pb);
    EXPECT_EQ(zorb_get_num_of_tx_queues(&r.hw), c.txq);
    EXPECT_EQ(zorb_get_num_of_rx_queues(&r.hw), c.rxq);
    // The comparison itself is checked against the flag, so a false row also fails if the generic
    // pool function turns up where it does not belong. The mailbox check below works the same way.
    EXPECT_EQ(r.hw.mac.ops.set_tresk == zorb_set_tresk_generic, c.pools) << std::hex << c.device;
    EXPECT_EQ(r.hw.mbx.ops.init_params == zorb_init_mbx_params_pf, c.mailbox);
    EXPECT_EQ(r.hw.mac.no_phy, c.no_phy);
    EXPECT_EQ(r.hw.phy.sfp_type, ZORB_SFP_TYPE_NOT_IDENTIFIED);
    EXPECT_EQ(r.hw.mac.ops.init_hw, zorb_init_hw_generic);
    EXPECT_EQ(r.hw.eeprom.ops.calc_checksum, c.checksum) << std::hex << c.device;
  }
  // Without a register-read EEPROM the generic table reads bit by bit;
  // hamli's own read replaces it and decides per request.
  Record bitbang(0x10C6);
  (void)zorb_init_shared_code(&bitbang.hw);
  EXPECT_EQ(bitbang.hw.eeprom.ops.read, zorb_read_eeprom_bit_bang_generic);
  EXPECT_EQ(bitbang.hw.eeprom.ops.write, zorb_write_eeprom_generic);
  Record hamli(0x10FB);
  (void)zorb_init_shared_code(&hamli.hw);
  EXPECT_EQ(hamli.hw.eeprom.ops.read, zorb_read_eeprom_hamli);
}

TEST(TenSharedCode, HamliLinkSlotsFollowTheMediumRightAfterTheFiller) {
  // Fiber without manageability firmware gets the laser controls at once.
  Record fiber(0x10FB);
  // Only the filler runs here, with no reset or hardware start after it, so the slots checked must
  // already be chosen when this call returns.
  ASSERT_EQ(zorb_init_shared_code(&fiber.hw), 0);
  EXPECT_EQ(fiber.hw.mac.ops.disable_tx_laser, zorb_laser_off_hamli);
  EXPECT_EQ(fiber.hw.mac.ops.enable_tx_laser, zorb_laser_on_hamli);
  EXPECT_EQ(fiber.hw.mac.ops.flap_tx_laser, zorb_flap_tx_laser_multispeed_fiber);
  EXPECT_EQ(fiber.hw.mac.ops.setup_link, zorb_setup_mac_link_hamli);
  // The fixed-speed fiber port runs both speeds.
  Record fixed(0x155D);
  ASSERT_EQ(zorb_init_shared_code(&fixed.hw), 0);
  EXPECT_EQ(fixed.hw.mac.ops.setup_link, zorb_setup_mac_link_multispeed_fiber);
  // This port is fiber too, yet its laser slot stays empty at this point. Code that calls the slot
  // directly has to test it for null and cannot go by the medium alone.
  EXPECT_EQ(fixed.hw.mac.ops.disable_tx_laser, nullptr);
  // Backplane with Kelbrin off: the plain link set-up, no lasers.
  Record backplane(0x10F8);
  // The mode has to be in the record before the filler runs, because the link slots are picked
  // during that call.
  backplane.hw.phy.kelbrin_mode = ZORB_KELBRIN_OFF;
  ASSERT_EQ(zorb_init_shared_code(&backplane.hw), 0);
  EXPECT_EQ(backplane.hw.mac.ops.setup_link, zorb_setup_mac_link_hamli);
  EXPECT_EQ(backplane.hw.mac.ops.disable_tx_laser, nullptr);
}

TEST(TenSharedCode, AVirtualFunctionGetsOnlyItsOwnColumn) {
  Record r(0x10ED);
  ASSERT_EQ(zorb_init_shared_code(&r.hw), 0);
  EXPECT_EQ(r.hw.mac.type, zorb_mac_hamli_vf);
  EXPECT_EQ(zorb_get_num_of_tx_queues(&r.hw), 1u);
  EXPECT_EQ(zorb_get_num_of_rx_queues(&r.hw), 1u);
  EXPECT_EQ(r.hw.mbx.ops.init_params, zorb_init_mbx_params_vf);
  // Empty slots: the fixed answers of the call layer.
  uint16_t word = 0;
  EXPECT_EQ(zorb_read_eeprom(&r.hw, 0, &word), ZORB_NOT_IMPLEMENTED);
  EXPECT_EQ(zorb_get_media_type(&r.hw), 0u);
  // There is no result to check: the test passes if the call returns instead of jumping through
  // the null slot.
  zorb_enable_relaxed_ordering(&r.hw);
  EXPECT_EQ(zorb_bypass_valid_rd(&r.hw, 1, 2), 0xFF);
  // No PHY type and nothing to identify it with: the reset is refused.
  EXPECT_EQ(zorb_reset_phy(&r.hw), ZORB_ERR_PHY);
}

TEST(TenSharedCode, PhyReadsIdentifyOnlyAnUntypedPhy) {
  Record r(0x10FB);
  // A lambda converts to a plain function pointer only if it captures nothing, so the counter is
  // static. It is set to zero separately because a static initializer would not run again if the
  // test were repeated in one process.
  static int identified;
  identified = 0;
  r.hw.phy.ops.identify = [](zorb_hw *) {
    ++identified;
    return 0;
  };
  r.hw.phy.ops.read_reg = [](zorb_hw *, uint32_t, uint32_t, uint16_t *value) {
    *value = 0x1234;
    return 0;
  };
  uint16_t value = 0;
  r.hw.phy.type = 4;  // known type, unknown id: no identification
  EXPECT_EQ(zorb_read_phy_reg(&r.hw, 1, 1, &value), 0);
  EXPECT_EQ(identified, 0);
  EXPECT_EQ(value, 0x1234);
  // Type 0 marks the PHY as not yet identified. The stub reports success without setting a type,
  // and the read still goes through. The count of 1 comes from this read alone, since the typed
  // read above added nothing.
  r.hw.phy.type = 0;
  EXPECT_EQ(zorb_read_phy_reg(&r.hw, 1, 1, &value), 0);
  EXPECT_EQ(identified, 1);
}

TEST(TenSharedCode, HostInterfaceChecksumMakesTheBytesSumToZero) {
  const uint8_t message[] = {0xDD, 0x05, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02};
  // The non-zero bytes add up to 0xDD + 0x05 + 0x01 + 0x02 = 0xE5, and 0x100 - 0xE5 = 0x1B. Adding
  // the checksum byte therefore brings the 8-bit sum to zero.
  EXPECT_EQ(zorb_calculate_checksum(message, sizeof(message)), 0x1B);
  // A null buffer gives 0 whatever the length, and is not read.
  EXPECT_EQ(zorb_calculate_checksum(nullptr, 4), 0);
}

// Bit 0x80 advertises symmetric pause and 0x100 asymmetric. Both sides symmetric gives full pause,
// or receive only if that was all that was requested. Asymmetric on both sides agrees on a
// direction only when one side also has the symmetric bit: local 0x180 with partner 0x100 receives
// pause, and the reverse sends it. Asymmetric alone on both sides gives none.
TEST(TenSharedCode, PauseResolutionFollowsBothAdvertisements) {
  constexpr uint32_t kSym = 0x80, kAsm = 0x100;
  struct Case {
    uint32_t local, partner, requested;
    int32_t status;
    uint32_t mode;
  } cases[] = {
      {0x180, 0x100, zorb_fc_full, 0, zorb_fc_rx_pause},
      {0x100, 0x180, zorb_fc_full, 0, zorb_fc_tx_pause},
      {0x080, 0x080, zorb_fc_rx_pause, 0, zorb_fc_rx_pause},
      {0x080, 0x080, zorb_fc_full, 0, zorb_fc_full},
      {0x100, 0x100, zorb_fc_full, 0, zorb_fc_none},
      {0, 0x180, zorb_fc_full, ZORB_ERR_FC_NOT_NEGOTIATED, 99},
  };
  for (const Case &c : cases) {
    Record r(0x10FB);
    r.hw.fc.requested_mode = c.requested;
    // 99 is no real mode. The last row expects it back, which shows that a failed negotiation
    // leaves the current mode unwritten.
    r.hw.fc.current_mode = 99;
    EXPECT_EQ(zorb_negotiate_fc(&r.hw, c.local, c.partner, kSym, kAsm, kSym, kAsm), c.status);
    EXPECT_EQ(r.hw.fc.current_mode, c.mode) << std::hex << c.local << " " << c.partner;
  }
}

TEST(TenSharedCode, MulticastHashTakesTwelveBitsByFilterType) {
  Record r(0x10FB);
  const uint8_t addr[6] = {0x01, 0x00, 0x5E, 0x00, 0x12, 0x34};
  // The last two address bytes, taken low byte first, form 0x3412. Filter types 0 to 3 shift it
  // right by 4, 3, 2 and 0 and keep twelve bits: 0x3412 >> 4 = 0x341, >> 3 = 0x682, >> 2 = 0xD04,
  // and unshifted 0x3412 & 0xFFF = 0x412.
  const uint32_t expected[4] = {0x341, 0x682, 0xD04, 0x412};
  for (int32_t type = 0; type < 4; ++type) {
    r.hw.mac.mc_filter_type = type;
    EXPECT_EQ(zorb_mta_vector(&r.hw, addr), expected[type]) << type;
  }
  // The loop left the type at 3, so it is set back before the table is filled.
  r.hw.mac.mc_filter_type = 0;
  zorb_set_mta(&r.hw, addr);
  // The hash 0x341 splits into a word index and a bit number: 0x341 >> 5 = 0x1A picks the 32-bit
  // word and 0x341 & 0x1F = 1 the bit.
  EXPECT_EQ(r.hw.mac.mta_shadow[0x1A], 1u << 1);
}

// The lowest bit of the first byte marks a group address, and it is set in both 0x01 and 0xFF. The
// accepted address starts with 0x02, which has only the locally administered bit, so such
// addresses must pass.
TEST(TenSharedCode, AddressCheckRefusesGroupAndZeroAddresses) {
  const uint8_t multicast[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
  const uint8_t broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t zeros[6] = {};
  const uint8_t good[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(zorb_validate_mac_addr(multicast), ZORB_ERR_INVALID_MAC_ADDR);
  EXPECT_EQ(zorb_validate_mac_addr(broadcast), ZORB_ERR_INVALID_MAC_ADDR);
  EXPECT_EQ(zorb_validate_mac_addr(zeros), ZORB_ERR_INVALID_MAC_ADDR);
  EXPECT_EQ(zorb_validate_mac_addr(good), 0);
}

TEST(TenSharedCode, PostedOperationsStayOffWithoutATimeout) {
  for (uint16_t device : {uint16_t(0x10FB), uint16_t(0x10ED)}) {
    Record r(device);
    ASSERT_EQ(zorb_init_shared_code(&r.hw), 0);
    // Called through the slot, so the physical function and the virtual function each run their
    // own initializer. Nothing here gives the mailbox a timeout afterwards, and both posted calls
    // must then return the error.
    ASSERT_EQ(r.hw.mbx.ops.init_params(&r.hw), 0);
    uint32_t msg[16] = {};
    EXPECT_EQ(zorb_read_posted_mbx(&r.hw, msg, 16, 0), ZORB_ERR_MBX);
    EXPECT_EQ(zorb_write_posted_mbx(&r.hw, msg, 16, 0), ZORB_ERR_MBX);
  }
  // Gorsi has no mailbox: the record is left as it was.
  Record gorsi(0x10C6);
  ASSERT_EQ(zorb_init_shared_code(&gorsi.hw), 0);
  // A non-zero count planted beforehand shows whether the initializer clears the statistics. It is
  // called by name because gorsi's own slot does not hold it, and it reports success while
  // changing nothing.
  gorsi.hw.mbx.stats.msgs_tx = 7;
  EXPECT_EQ(zorb_init_mbx_params_pf(&gorsi.hw), 0);
  EXPECT_EQ(gorsi.hw.mbx.ops.read, nullptr);
  EXPECT_EQ(gorsi.hw.mbx.stats.msgs_tx, 7u);
}

}  // namespace
