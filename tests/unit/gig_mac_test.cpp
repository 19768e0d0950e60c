// The generic MAC operations against the model: receive addresses, the
// VLAN filter table, the multicast table, the alternate station address,
// the bus description, LEDs, master disable and adaptive spacing.
#include "gig_fixture.h"

namespace {

using gigtest::Adapter;
using testbed::R;
using testbed::SameTrace;
using testbed::W;
using testbed::Writes;
namespace gb = sim::nic::gigabit;

// Drives the shared MAC functions on a simulated controller and checks what they leave in its
// registers and in quon_hw. Each test builds its own Adapter, but inside a test the steps build on
// one another, so their order matters. Peek and Poke inspect or preset a register, while
// StartRecording and StopRecording bracket a call to capture its accesses. Writes drops the reads
// from a trace; a bare trace compared with an empty list demands that no register was touched at
// all.
constexpr uint32_t kMta = 0x05200, kVfta = 0x05600, kLedctl = 0x00E00, kAit = 0x00458;

TEST(GigReceiveAddress, EntriesAndTheValidBit) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  // Address bytes are packed lowest first: 00 1b 21 aa gives low 0xaa211b00, and bb cc with the
  // valid bit 31 gives high 0x8000ccbb. An all-zero address leaves bit 31 clear. Entry 15 sits at
  // 0x05400 + 8 * 15 = 0x05478, but entry 16 starts a second bank at 0x054E0.
  struct Case {
    uint8_t address[6];
    uint32_t index, low, high, at;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0}, 0, 0x00000000, 0x00000000, 0x05400},
      {{2, 0, 0, 0, 0, 0}, 0, 0x00000002, 0x80000000, 0x05400},
      {{0x00, 0x1b, 0x21, 0xaa, 0xbb, 0xcc}, 15, 0xaa211b00, 0x8000ccbb, 0x05478},
      {{2, 0, 0, 0, 0, 1}, 16, 0x00000002, 0x80000100, 0x054E0},
  };
  for (Case &c : cases) {
    a.f().StartRecording();
    quon_rar_set(a.hw(), c.address, c.index);
    EXPECT_TRUE(SameTrace({W(c.at, c.low), W(c.at + 4, c.high)}, Writes(a.f().StopRecording()))) << c.index;
  }
  // The address read back from entry 0.
  uint8_t address[6];
  quon_get_mac_addr(a.hw(), address);
  const uint8_t expected[6] = {2, 0, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(address, expected, 6), 0);

  // Entry 0 gets the station address, the others are emptied.
  memcpy(a.hw()->mac.addr, cases[2].address, 6);
  a.f().StartRecording();
  quon_init_rx_addrs_generic(a.hw(), 1);
  EXPECT_TRUE(SameTrace({W(0x05400, 0xaa211b00), W(0x05404, 0x8000ccbb)}, Writes(a.f().StopRecording())));
  a.f().StartRecording();
  quon_init_rx_addrs_generic(a.hw(), 3);
  EXPECT_EQ(Writes(a.f().StopRecording()).size(), 6u);
  EXPECT_EQ(a.f().Peek(0x05414), 0u);
}

TEST(GigVlanFilter, WritesInsideTheTableOnly) {
  Adapter a;
  ASSERT_EQ(a.hw() != nullptr, true);
  a.hw()->mac.ops.write_vfta = quon_write_vfta_generic;
  a.hw()->mac.ops.clear_vfta = quon_clear_vfta_generic;
  a.f().StartRecording();
  quon_write_vfta(a.hw(), 127, 0x12345678);
  EXPECT_TRUE(SameTrace({W(kVfta + 4 * 127, 0x12345678)}, Writes(a.f().StopRecording())));
  // An offset past the table would land on the registers after it.
  uint32_t after = a.f().Peek(kVfta + 4 * 128);
  // 128 is the first index past the end. 0xFFFFFFFF covers wrap-around: times 4 in 32 bits it is
  // -4, so an unchecked write would hit the register just before the table.
  for (uint32_t offset : {128u, 0x1000u, 0xFFFFFFFFu}) {
    a.f().StartRecording();
    quon_write_vfta(a.hw(), offset, 0xFFFFFFFF);
    EXPECT_TRUE(SameTrace({}, a.f().StopRecording())) << offset;
  }
  EXPECT_EQ(a.f().Peek(kVfta + 4 * 128), after);
  a.f().StartRecording();
  quon_clear_vfta(a.hw());
  std::vector<sim::nic::Traced> writes = Writes(a.f().StopRecording());
  ASSERT_EQ(writes.size(), 128u);
  EXPECT_EQ(writes.front().offset, kVfta);
  EXPECT_EQ(writes.back().offset, kVfta + 4 * 127);
  EXPECT_EQ(a.f().Peek(kVfta + 4 * 127), 0u);
}

TEST(GigMulticast, HashAndTable) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  hw->mac.mc_table_size = 128;
  uint8_t group[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01};
  uint8_t other[6] = {0x01, 0x00, 0x5E, 0x7F, 0xA4, 0x3C};
  // The hash comes from address bytes 4 and 5, and the select decides which 12 bits are kept.
  // Select 0 turns byte 5 = 1 into 1 << 4 = 0x010. For 0xA4 and 0x3C, select 3 cuts 0x3CA4 to
  // 0xCA4, select 1 gives 0x794 and select 2 gives 0xF29.
  struct Case {
    uint32_t select;
    uint8_t *address;
    uint32_t hash;
  } cases[] = {
      {0, group, 0x010},
      {3, other, (0xA4u | 0x3Cu << 8) & 0xFFF},
      {1, other, (0xA4u >> 3 | 0x3Cu << 5) & 0xFFF},
      {2, other, (0xA4u >> 2 | 0x3Cu << 6) & 0xFFF},
  };
  for (const Case &c : cases) {
    hw->mac.mc_hash_select = c.select;
    EXPECT_EQ(quon_hash_mc_addr(hw, c.address), c.hash) << c.select;
  }
  // 32 registers hold 1024 filter bits, so the hash shrinks to 10 bits and select 0 shifts by 6
  // and 2: 0x02 | 0xF0 = 0xF2.
  hw->mac.mc_table_size = 32;
  hw->mac.mc_hash_select = 0;
  EXPECT_EQ(quon_hash_mc_addr(hw, other), (0xA4u >> 6 | 0x3Cu << 2) & 0x3FF) << "the chipset LANs' 10-bit hash";
  hw->mac.mc_table_size = 0;
  EXPECT_EQ(quon_hash_mc_addr(hw, other), 0u) << "no table, no hash";

  hw->mac.mc_table_size = 128;
  hw->mac.ops.update_mc_addr_list = quon_update_mc_addr_list_generic;
  // All ones beforehand prove that the update replaces the table instead of adding to it. Hash
  // 0x010 splits into register 0x010 >> 5 = 0 and bit 0x010 & 31 = 16, with the select still 0
  // from above.
  a.f().Poke(kMta, 0xFFFFFFFF);
  quon_update_mc_addr_list(hw, group, 1);
  EXPECT_EQ(a.f().Peek(kMta), 1u << 16) << "bit 16 of register 0";
  // Written from the last register down.
  a.f().StartRecording();
  quon_update_mc_addr_list(hw, group, 0);
  std::vector<sim::nic::Traced> writes = Writes(a.f().StopRecording());
  ASSERT_EQ(writes.size(), 128u);
  EXPECT_EQ(writes.front().offset, kMta + 4 * 127);
  EXPECT_EQ(writes.back().offset, kMta);
  EXPECT_EQ(a.f().Peek(kMta), 0u);
}

TEST(GigAlternateAddress, TakenFromTheNvmForThePort) {
  Adapter a("", 0x105E);  // MAC type 13 takes an alternate address
  ASSERT_EQ(a.status(), 0u);
  a.UseRegisterRead();
  gb::Eeprom &e = a.model().eeprom;
  quon_hw *hw = a.hw();
  uint32_t ral = a.f().Peek(0x05400);

  gb::SetEepromWord(e, 0x37, 0xFFFF);
  EXPECT_EQ(quon_check_alt_mac_addr_generic(hw), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(0x05400), ral);

  // Port 2 reads its three words at pointer + 6.
  gb::SetEepromWord(e, 0x37, 0x60);
  // Three words per port put function 2 at 0x60 + 3 * 2 = 0x66. The lower byte of a word comes
  // first, so these spell 00 1B 21 33 44 55.
  gb::SetEepromWord(e, 0x66, 0x1B00);
  gb::SetEepromWord(e, 0x67, 0x3321);
  gb::SetEepromWord(e, 0x68, 0x5544);
  hw->bus.func = 2;
  EXPECT_EQ(quon_check_alt_mac_addr_generic(hw), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(0x05400), 0x33211B00u);
  EXPECT_EQ(a.f().Peek(0x05404), 0x80005544u);

  // A multicast address is ignored.
  gb::SetEepromWord(e, 0x66, 0x1B01);
  // Entry 0 still holds the alternate address from the step above, so it is put back to make any
  // new write visible. The multicast bit is bit 0 of the first byte, set in 0x1B01.
  a.f().Poke(0x05400, ral);
  EXPECT_EQ(quon_check_alt_mac_addr_generic(hw), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(0x05400), ral);

  // Generations without the alternate address leave RAR[0] alone.
  hw->mac.type = quon_tobri_c;
  gb::SetEepromWord(e, 0x66, 0x1B00);
  EXPECT_EQ(quon_check_alt_mac_addr_generic(hw), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(0x05400), ral);
}

TEST(GigBus, DescriptionFromStatus) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  EXPECT_EQ(quon_get_bus_info_pci_generic(hw), QUON_SUCCESS);
  EXPECT_EQ(hw->bus.type, quon_bus_type_pci);
  EXPECT_EQ(hw->bus.speed, quon_bus_speed_33);
  EXPECT_EQ(hw->bus.width, (uint32_t)quon_bus_width_32);
  EXPECT_EQ(hw->bus.func, 0);
  EXPECT_EQ(quon_get_bus_info_pcie_generic(hw), QUON_SUCCESS);
  EXPECT_EQ(hw->bus.type, quon_bus_type_pci_express);
  EXPECT_EQ(hw->bus.speed, quon_bus_speed_unknown);
  EXPECT_EQ(hw->bus.width, (uint32_t)quon_bus_width_unknown);
  // PCI-X at 133 MHz on a 64-bit bus, LAN function 1.
  a.f().Poke(gb::kStatus, (1u << 13) | (2u << 14) | (1u << 12) | (1u << 2));
  EXPECT_EQ(quon_get_bus_info_pci_generic(hw), QUON_SUCCESS);
  EXPECT_EQ(hw->bus.type, quon_bus_type_pcix);
  EXPECT_EQ(hw->bus.speed, quon_bus_speed_133);
  EXPECT_EQ(hw->bus.width, (uint32_t)quon_bus_width_64);
  EXPECT_EQ(hw->bus.func, 1);
}

// The bus type gates the disable: on plain PCI it reports success without reading or writing a
// register. On PCI Express the bit it sets stays until the enable function clears it.
TEST(GigMaster, DisableWaitsForPendingRequestsOnExpressOnly) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  hw->bus.type = quon_bus_type_pci;
  a.f().StartRecording();
  EXPECT_EQ(quon_disable_pcie_master(hw), QUON_SUCCESS);
  EXPECT_TRUE(SameTrace({}, a.f().StopRecording()));
  hw->bus.type = quon_bus_type_pci_express;
  EXPECT_EQ(quon_disable_pcie_master(hw), QUON_SUCCESS);
  EXPECT_NE(a.f().Peek(gb::kCtrl) & gb::kCtrlMasterDisable, 0u);
  EXPECT_EQ(quon_enable_pcie_master_generic(hw), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(gb::kCtrl) & gb::kCtrlMasterDisable, 0u);
}

TEST(GigLeds, IdentificationWordAndBlink) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  a.UseRegisterRead();
  quon_hw *hw = a.hw();
  hw->nvm.ops.valid_led_default = quon_valid_led_default_generic;
  gb::Eeprom &e = a.model().eeprom;

  uint16_t word = 0;
  gb::SetEepromWord(e, 0x04, 0x0000);
  EXPECT_EQ(quon_valid_led_default_generic(hw, &word), QUON_SUCCESS);
  EXPECT_EQ(word, 0x8911);

  // Code 9 turns LED 0 off in both values, code 5 LED 1 on in both; LEDs 2 and 3 keep the register.
  gb::SetEepromWord(e, 0x04, 0x0059);
  // The word holds one code per nibble, LED 0 lowest: 9, 5, 0, 0. Mode 0xF is off and 0xE is on,
  // so register bytes 04 and 05 become 0F and 0E, while 06 and 07 stay.
  a.f().Poke(kLedctl, 0x07060504);
  EXPECT_EQ(quon_id_led_init_generic(hw), QUON_SUCCESS);
  EXPECT_EQ(hw->mac.led_ctl_saved, 0x07060504u);
  EXPECT_EQ(hw->mac.led_ctl_off, 0x07060E0Fu);
  EXPECT_EQ(hw->mac.led_ctl_on, 0x07060E0Fu);

  // Copper blink: LED 0 lit (not inverted), LED 1 lit (inverted).
  hw->phy.media_type = quon_media_type_copper;
  // An LED's byte has its mode in the low four bits, invert in bit 6 and blink in bit 7. The saved
  // 0x4000 inverts LED 1, so its off mode 0xF means lit. Both lit LEDs become 0x8E, on plus blink;
  // LEDs 2 and 3 are not lit and get no blink.
  hw->mac.led_ctl_on = 0x00000F0E;
  hw->mac.led_ctl_saved = 0x00004000;
  EXPECT_EQ(quon_blink_led_generic(hw), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(kLedctl), 0x00008E8Eu);
  hw->phy.media_type = quon_media_type_fiber;
  EXPECT_EQ(quon_blink_led_generic(hw), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(kLedctl), 0x0000008Eu);

  // Fibre drives software pin 0.
  EXPECT_EQ(quon_led_on_generic(hw), QUON_SUCCESS);
  // Bit 22 makes the pin an output and bit 18 is its level. The LED lights on a low level, so
  // switching it on clears bit 18 and switching it off sets it.
  EXPECT_EQ(a.f().Peek(gb::kCtrl) & ((1u << 18) | (1u << 22)), 1u << 22);
  EXPECT_EQ(quon_led_off_generic(hw), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(gb::kCtrl) & ((1u << 18) | (1u << 22)), (1u << 18) | (1u << 22));

  // The set-up runs only from its own slot.
  hw->mac.ops.setup_led = quon_null_ops_generic;
  EXPECT_EQ(quon_setup_led_generic(hw), QUON_ERR_CONFIG);
  hw->mac.ops.setup_led = quon_setup_led_generic;
  a.f().Poke(kLedctl, 0x123456F7);
  // The set-up saves the register before changing it, and the clean-up below writes that copy
  // back. In the low byte 0xF7, bits 6 and 7 are cleared and the mode becomes 0xF, which leaves
  // 0x3F.
  EXPECT_EQ(quon_setup_led(hw), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(kLedctl), 0x1234563Fu) << "fibre: LED 0 off, no invert, no blink";
  EXPECT_EQ(quon_cleanup_led_generic(hw), QUON_SUCCESS);
  EXPECT_EQ(a.f().Peek(kLedctl), 0x123456F7u);
}

TEST(GigAdaptiveSpacing, StepsOnlyAboveTheTrafficBound) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  quon_mac_info &mac = a.hw()->mac;
  a.f().StartRecording();
  quon_reset_adaptive(a.hw());
  EXPECT_TRUE(SameTrace({}, a.f().StopRecording())) << "not in adaptive mode";
  mac.ifs_adaptive = true;
  quon_reset_adaptive(a.hw());
  mac.collisions_since_update = 1000;
  mac.tx_packets_since_update = 1000;
  quon_update_adaptive(a.hw());
  EXPECT_FALSE(mac.ifs_active);
  mac.tx_packets_since_update = 1001;
  quon_update_adaptive(a.hw());
  EXPECT_TRUE(mac.ifs_active);
  EXPECT_EQ(a.f().Peek(kAit), 40u);
  // The counters are unchanged, so this update adds a step of 10 to the starting value of 40.
  // Quiet traffic later drops the spacing straight to 0.
  quon_update_adaptive(a.hw());
  EXPECT_EQ(a.f().Peek(kAit), 50u);
  mac.collisions_since_update = 0;
  mac.tx_packets_since_update = 10;
  quon_update_adaptive(a.hw());
  EXPECT_FALSE(mac.ifs_active);
  EXPECT_EQ(a.f().Peek(kAit), 0u);
}

TEST(GigMdi, ForcedSpeedNeedsAFixedSetting) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  hw->mac.autoneg = false;
  hw->phy.mdi_setting = 3;
  // The refused call also changes the setting from 3 to 1, which is why the same call then
  // succeeds.
  EXPECT_EQ(quon_validate_mdi_setting(hw), QUON_ERR_CONFIG);
  EXPECT_EQ(hw->phy.mdi_setting, 1);
  EXPECT_EQ(quon_validate_mdi_setting(hw), QUON_SUCCESS);
  hw->phy.mdi_setting = 0;
  hw->mac.autoneg = true;
  EXPECT_EQ(quon_validate_mdi_setting(hw), QUON_SUCCESS);
}

TEST(GigIndirectControl, ReadyBitOrTimeout) {
  Adapter a("", 0x100E);  // a controller with nothing behind the register
  ASSERT_EQ(a.status(), 0u);
  constexpr uint32_t kReg = 0x00024;
  uint64_t start = gigtest::NowUs();
  // The offset 0x12 goes above the data 0x34, giving 0x1234. The ready bit never comes, so the
  // call waits at least 3200 microseconds before failing, and the written value stays in the
  // register.
  EXPECT_EQ(quon_write_8bit_ctrl_reg(a.hw(), kReg, 0x12, 0x34), QUON_ERR_PHY);
  EXPECT_GE(gigtest::NowUs() - start, 3200u);
  EXPECT_EQ(a.f().Peek(kReg), 0x1234u);
}

TEST(GigBus, PciLanIdAndReadByteCount) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  quon_hw *hw = a.hw();
  // Status bit 2 is set from the start, but it counts only once bit 7 of the header type byte at
  // 0x0E marks a multi-function device.
  a.f().Poke(gb::kStatus, 1u << 2);
  quon_set_lan_id_multi_port_pci(hw);
  EXPECT_EQ(hw->bus.func, 0) << "function 0 of a single-function device";
  a.f().pci()->config[0x0E] |= 0x80;
  quon_set_lan_id_multi_port_pci(hw);
  EXPECT_EQ(hw->bus.func, 1);
  quon_set_lan_id_single_port(hw);
  EXPECT_EQ(hw->bus.func, 0);

  // The PCI-X command's read byte count is cut to what the device was designed for.
  uint8_t *config = a.f().pci()->config;
  // Both fields code the size as 512 << n, so 3 is 4096 bytes and 1 is 1024. The command keeps n
  // in bits 2 and 3, the designed maximum sits in bits 5 and 6.
  config[0xE6] = 3 << 2;         // 4 KiB asked
  config[0xEA] = 1 << 5;         // 1 KiB designed
  hw->bus.type = quon_bus_type_pci;
  quon_pcix_mmrbc_workaround_generic(hw);
  EXPECT_EQ(config[0xE6], 3 << 2) << "only on PCI-X";
  hw->bus.type = quon_bus_type_pcix;
  quon_pcix_mmrbc_workaround_generic(hw);
  EXPECT_EQ(config[0xE6], 1 << 2);
  // Code 3 is capped at 2, 512 << 2 = 2048, so the command is lowered even though it matches the
  // designed size.
  config[0xEA] = 3 << 5;  // designed 4 KiB counts as 2 KiB
  config[0xE6] = 3 << 2;
  quon_pcix_mmrbc_workaround_generic(hw);
  EXPECT_EQ(config[0xE6], 2 << 2);
}

TEST(GigBus, NoSnoopOnExpressOnly) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  constexpr uint32_t kGcr = 0x05B00;
  a.f().Poke(kGcr, 0xFFFFFF00);
  a.hw()->bus.type = quon_bus_type_pci;
  quon_set_pcie_no_snoop_generic(a.hw(), 0x15);
  EXPECT_EQ(a.f().Peek(kGcr), 0xFFFFFF00u);
  a.hw()->bus.type = quon_bus_type_pci_express;
  quon_set_pcie_no_snoop_generic(a.hw(), 0);
  EXPECT_EQ(a.f().Peek(kGcr), 0xFFFFFF00u);
  quon_set_pcie_no_snoop_generic(a.hw(), 0x15);
  EXPECT_EQ(a.f().Peek(kGcr), 0xFFFFFF15u);
}

// The reset slot is a plain function pointer without context, so the count lives at file scope and
// the test zeroes it before use.
int gResets = 0;
int32_t CountingReset(quon_hw *) {
  ++gResets;
  return QUON_SUCCESS;
}

TEST(GigStop, MasksInterruptsAndResetsOnce) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  a.hw()->mac.ops.reset_hw = CountingReset;
  gResets = 0;
  bool stopped = false;
  a.f().StartRecording();
  quon_stop_adapter(a.hw(), &stopped);
  EXPECT_TRUE(SameTrace({W(0x000D8, 0xFFFFFFFF)}, Writes(a.f().StopRecording())));
  EXPECT_TRUE(stopped);
  EXPECT_EQ(gResets, 1);
  // The caller's flag carries the state between calls: it is true by now, so this stop skips the
  // reset.
  quon_stop_adapter(a.hw(), &stopped);
  EXPECT_EQ(gResets, 1);
}

TEST(GigCounters, BaseSetIsReadOnce) {
  Adapter a;
  ASSERT_EQ(a.status(), 0u);
  a.f().StartRecording();
  quon_clear_hw_cntrs_base_generic(a.hw());
  std::vector<sim::nic::Traced> trace = a.f().StopRecording();
  EXPECT_EQ(trace.size(), 37u);
  EXPECT_TRUE(Writes(trace).empty());
}

}  // namespace
