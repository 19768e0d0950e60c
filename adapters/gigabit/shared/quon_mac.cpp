// The generic MAC layer: the default operation tables (and the defaults of
// the PHY and mailbox tables), the bus description, the LAN function
// number, the VLAN filter table, the receive-address registers, the
// multicast table and the statistics counters.
#include <string.h>

#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "src/zyl.h"
#include "src/zylpci.h"

namespace {

// 128 words of 32 bits hold one bit for each of the 4096 VLAN IDs.
constexpr uint32_t kVftaWords = 128;
// Largest mc_table_size that the hash and the list update accept.
constexpr uint32_t kMcTableMax = 128;
// Fields of the PCI Express link status word. A value of 0x1041 gives speed code 1 and, from
// 0x0040 shifted right by 4, a width of 4 lanes.
constexpr uint16_t kLinkSpeedMask = 0x000F, kLinkWidthMask = 0x03F0, kLinkWidthShift = 4;
// Extra shift for each mc_hash_select; the last step goes from 2 to 4. For a 128-register table,
// whose base shift is 4, the totals are 4, 5, 6 and 8.
constexpr uint32_t kHashSelectShift[4] = {0, 1, 2, 4};

// Base statistics, cleared by reading them.
constexpr uint32_t kBaseCounters[] = {
    0x04000, 0x04008, 0x04010, 0x04014, 0x04018, 0x0401C, 0x04020, 0x04028, 0x04030, 0x04038,
    0x04040, 0x04048, 0x0404C, 0x04050, 0x04054, 0x04058, 0x04074, 0x04078, 0x0407C, 0x04080,
    0x04088, 0x0408C, 0x04090, 0x04094, 0x040A0, 0x040A4, 0x040A8, 0x040AC, 0x040B0, 0x040C0,
    0x040C4, 0x040C8, 0x040CC, 0x040D0, 0x040D4, 0x040F0, 0x040F4,
};
static_assert(sizeof(kBaseCounters) / sizeof(kBaseCounters[0]) == 37, "37 base counters");

}  // namespace

// ------------------------------------------------------------ null operations
int32_t quon_null_ops_generic(quon_hw *) {
  QUON_TRACE();
  return QUON_SUCCESS;
}
void quon_null_mac_generic(quon_hw *) { QUON_TRACE(); }
// Reports success without writing speed or duplex, so callers should initialise both.
int32_t quon_null_link_info(quon_hw *, uint16_t *, uint16_t *) {
  QUON_TRACE();
  return QUON_SUCCESS;
}
// Answers that management mode is off, so code guarded by that test takes its unmanaged path.
bool quon_null_mng_mode(quon_hw *) {
  QUON_TRACE();
  return false;
}
void quon_null_update_mc(quon_hw *, uint8_t *, uint32_t) { QUON_TRACE(); }
void quon_null_write_vfta(quon_hw *, uint32_t, uint32_t) { QUON_TRACE(); }
void quon_null_rar_set(quon_hw *, uint8_t *, uint32_t) { QUON_TRACE(); }
int32_t quon_null_set_obff_timer(quon_hw *, uint32_t) {
  QUON_TRACE();
  return QUON_SUCCESS;
}
void quon_null_mac_addr(quon_hw *, uint8_t *) { QUON_TRACE(); }
int32_t quon_null_set_page(quon_hw *, uint16_t) {
  QUON_TRACE();
  return QUON_SUCCESS;
}
// Leaves the output word untouched while reporting success, which is one reason callers start it
// at a known value.
int32_t quon_null_read_reg(quon_hw *, uint32_t, uint16_t *) {
  QUON_TRACE();
  return QUON_SUCCESS;
}
int32_t quon_null_write_reg(quon_hw *, uint32_t, uint16_t) {
  QUON_TRACE();
  return QUON_SUCCESS;
}
void quon_null_phy_generic(quon_hw *) { QUON_TRACE(); }
int32_t quon_null_lplu_state(quon_hw *, bool) {
  QUON_TRACE();
  return QUON_SUCCESS;
}
int32_t quon_read_i2c_byte_null(quon_hw *, uint8_t, uint8_t, uint8_t *) {
  QUON_TRACE();
  return QUON_SUCCESS;
}
int32_t quon_write_i2c_byte_null(quon_hw *, uint8_t, uint8_t, uint8_t) {
  QUON_TRACE();
  return QUON_SUCCESS;
}
// The buffer is neither read nor filled, although success is returned.
int32_t quon_null_mbx_transact(quon_hw *, uint32_t *, uint16_t, uint16_t) {
  QUON_TRACE();
  return QUON_SUCCESS;
}
int32_t quon_null_mbx_check_for_flag(quon_hw *, uint16_t) {
  QUON_TRACE();
  return QUON_SUCCESS;
}

// ------------------------------------------------------------ default tables
void quon_init_mac_ops_generic(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_ops &ops = hw->mac.ops;
  ops.init_mac_params = quon_null_ops_generic;
  ops.blink_led = quon_null_ops_generic;
  ops.check_mng_mode = quon_null_mng_mode;
  ops.check_for_link = quon_null_ops_generic;
  ops.cleanup_led = quon_null_ops_generic;
  ops.clear_hw_cntrs = quon_null_mac_generic;
  ops.clear_vfta = quon_null_mac_generic;
  ops.get_bus_info = quon_null_ops_generic;
  // A working default, not a stub: quon_init_mac_params_ivtor and the bus-information routines
  // call it without testing it.
  ops.set_lan_id = quon_set_lan_id_multi_port_pcie;
  ops.get_link_up_info = quon_null_link_info;
  ops.led_on = quon_null_ops_generic;
  ops.led_off = quon_null_ops_generic;
  ops.update_mc_addr_list = quon_null_update_mc;
  ops.reset_hw = quon_null_ops_generic;
  ops.init_hw = quon_null_ops_generic;
  ops.setup_link = quon_null_ops_generic;
  ops.setup_media_link = quon_null_ops_generic;
  ops.setup_led = quon_null_ops_generic;
  ops.write_vfta = quon_null_write_vfta;
  ops.config_collision_dist = quon_config_collision_dist_generic;
  ops.rar_set = quon_rar_set_generic;
  ops.read_mac_addr = quon_read_mac_addr_generic;
  ops.validate_mdi_setting = quon_validate_mdi_setting_generic;
  ops.get_mac_addr = quon_get_mac_addr_generic;
  ops.set_obff_timer = quon_null_set_obff_timer;
}

// Gives each listed PHY operation a harmless target. Families without a PHY on the port, such as
// the serdes case of quon_init_phy_params_ivtor, go on using these entries.
void quon_init_phy_ops_generic(quon_hw *hw) {
  QUON_TRACE();
  quon_phy_ops &ops = hw->phy.ops;
  ops.init_phy_params = quon_null_ops_generic;
  ops.acquire = quon_null_ops_generic;
  ops.cfg_on_link_up = quon_null_ops_generic;
  ops.check_polarity = quon_null_ops_generic;
  ops.check_reset_block = quon_null_ops_generic;
  ops.phy_sw_reset = quon_null_ops_generic;
  ops.force_speed_duplex = quon_null_ops_generic;
  ops.get_cfg_done = quon_null_ops_generic;
  ops.get_cable_length = quon_null_ops_generic;
  ops.get_phy_info = quon_null_ops_generic;
  ops.phy_hw_reset = quon_null_ops_generic;
  ops.set_page = quon_null_set_page;
  ops.read_reg = quon_null_read_reg;
  ops.read_reg_locked = quon_null_read_reg;
  ops.read_reg_page = quon_null_read_reg;
  ops.release = quon_null_phy_generic;
  ops.power_up = quon_null_phy_generic;
  ops.power_down = quon_null_phy_generic;
  ops.set_d0_lplu_state = quon_null_lplu_state;
  ops.set_d3_lplu_state = quon_null_lplu_state;
  ops.write_reg = quon_null_write_reg;
  ops.write_reg_locked = quon_null_write_reg;
  ops.write_reg_page = quon_null_write_reg;
  ops.read_i2c_byte = quon_read_i2c_byte_null;
  ops.write_i2c_byte = quon_write_i2c_byte_null;
}

// The posted read and write are real routines even here, while the plain transfers and flag checks
// are stubs until a family replaces them.
void quon_init_mbx_ops_generic(quon_hw *hw) {
  QUON_TRACE();
  quon_mbx_ops &ops = hw->mbx.ops;
  ops.init_mbx_params = quon_null_ops_generic;
  ops.read = quon_null_mbx_transact;
  ops.write = quon_null_mbx_transact;
  ops.read_posted = quon_read_posted_mbx;
  ops.write_posted = quon_write_posted_mbx;
  ops.check_for_msg = quon_null_mbx_check_for_flag;
  ops.check_for_ack = quon_null_mbx_check_for_flag;
  ops.check_for_rst = quon_null_mbx_check_for_flag;
}

// ------------------------------------------------------------ working operations
void quon_stop_adapter(quon_hw *hw, bool *stopped) {
  QUON_TRACE();
  if (*stopped) {
    QUON_DEBUG("Exiting because the adapter is already stopped!!!\n");
    return;
  }
  QUON_DEBUG("Masking off all interrupts\n");
  // Interrupts are masked before the reset, so none is raised while the device is being taken
  // down.
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  *stopped = true;
  if (hw->mac.ops.reset_hw != nullptr) hw->mac.ops.reset_hw(hw);
}

// Reads mode, speed and width from the device's own status register. The speed bits mean different
// things in the two modes, so the mode has to be settled first.
int32_t quon_get_bus_info_pci_generic(quon_hw *hw) {
  QUON_TRACE();
  uint32_t status = quon_read_reg(hw, QUON_STATUS);
  bool pcix = (status & QUON_STATUS_PCIX_MODE) != 0;
  hw->bus.type = pcix ? quon_bus_type_pcix : quon_bus_type_pci;
  if (!pcix) {
    hw->bus.speed = (status & QUON_STATUS_PCI66) ? quon_bus_speed_66 : quon_bus_speed_33;
  } else {
    static constexpr quon_bus_speed kPcixSpeeds[4] = {quon_bus_speed_66, quon_bus_speed_100, quon_bus_speed_133,
                                                      quon_bus_speed_reserved};
    hw->bus.speed = kPcixSpeeds[(status & QUON_STATUS_PCIX_SPEED_MASK) >> QUON_STATUS_PCIX_SPEED_SHIFT];
  }
  hw->bus.width = (status & QUON_STATUS_BUS64) ? quon_bus_width_64 : quon_bus_width_32;
  // Goes through the table because the way to find the function number differs between families.
  hw->mac.ops.set_lan_id(hw);
  return QUON_SUCCESS;
}

int32_t quon_get_bus_info_pcie_generic(quon_hw *hw) {
  QUON_TRACE();
  hw->bus.type = quon_bus_type_pci_express;
  uint16_t link = 0;
  // If the capability cannot be read, speed and width are marked unknown, yet the function still
  // succeeds and still sets the LAN number.
  if (quon_read_pcie_cap_reg(hw, kZylPciExpLinkStatus, &link) != 0) {
    hw->bus.speed = quon_bus_speed_unknown;
    hw->bus.width = quon_bus_width_unknown;
  } else {
    uint16_t speed = link & kLinkSpeedMask;
    // Codes 1 and 2 are known here; any other code, faster links included, is reported as unknown
    // while the width is still recorded.
    hw->bus.speed = speed == 1 ? quon_bus_speed_2500 : speed == 2 ? quon_bus_speed_5000 : quon_bus_speed_unknown;
    hw->bus.width = (link & kLinkWidthMask) >> kLinkWidthShift;
  }
  hw->mac.ops.set_lan_id(hw);
  return QUON_SUCCESS;
}

// The function number comes from the device's status register, not from the host's numbering.
// Claims and NVM offsets elsewhere are derived from it.
void quon_set_lan_id_multi_port_pcie(quon_hw *hw) {
  QUON_TRACE();
  hw->bus.func = (uint16_t)((quon_read_reg(hw, QUON_STATUS) & QUON_STATUS_FUNC_MASK) >> QUON_STATUS_FUNC_SHIFT);
}

void quon_set_lan_id_multi_port_pci(quon_hw *hw) {
  QUON_TRACE();
  uint16_t header = 0;
  // header starts at 0, so if the read leaves it alone the device counts as single-function and
  // gets number 0.
  quon_read_pci_cfg(hw, kZylPciHeaderType, &header);
  if (header & kZylPciHeaderMultiFunction)
    quon_set_lan_id_multi_port_pcie(hw);
  else
    hw->bus.func = 0;
}

void quon_set_lan_id_single_port(quon_hw *hw) {
  QUON_TRACE();
  hw->bus.func = 0;
}

void quon_clear_vfta_generic(quon_hw *hw) {
  QUON_TRACE();
  for (uint32_t i = 0; i < kVftaWords; ++i) {
    quon_write_reg_array(hw, QUON_VFTA, i, 0);
    // Flushes after each word, so the writes reach the device one by one rather than as one long
    // posted burst.
    quon_write_flush(hw);
  }
}

// The table has 128 words: an offset past it would land in the registers
// that follow, so it is refused.
void quon_write_vfta_generic(quon_hw *hw, uint32_t offset, uint32_t value) {
  QUON_TRACE();
  if (offset >= kVftaWords) {
    QUON_DEBUG("VLAN filter table offset %u is out of range\n", offset);
    return;
  }
  quon_write_reg_array(hw, QUON_VFTA, offset, value);
  quon_write_flush(hw);
}

// Packs the six bytes with the first in the lowest position. Address 02:00:00:00:00:01 gives a low
// word of 0x00000002 and a high word of 0x00000100 plus the valid bit.
void quon_rar_set_generic(quon_hw *hw, uint8_t *address, uint32_t index) {
  QUON_TRACE();
  uint32_t low = (uint32_t)address[0] | (uint32_t)address[1] << 8 | (uint32_t)address[2] << 16 |
                 (uint32_t)address[3] << 24;
  uint32_t high = (uint32_t)address[4] | (uint32_t)address[5] << 8;
  // An all-zero address leaves the valid bit off, so writing zeros is how an entry is switched
  // off.
  if (low != 0 || high != 0) high |= QUON_RAH_AV;
  // Older MAC types keep these registers elsewhere, so the base is translated before the stride is
  // added. The writes below go straight to the register routine, since the offset is already
  // final.
  uint32_t base = hw->mac.type < quon_felko_a ? quon_translate_register_dunsa(QUON_RAL_LOW) + QUON_RA_STRIDE * index
                                              : QUON_RAL(index);
  // The low half is written and flushed before the high half, which carries the valid bit, so a
  // new entry is not enabled with an old low half.
  ZylWriteMacRegister32(hw->adapter, base, low);
  quon_write_flush(hw);
  ZylWriteMacRegister32(hw->adapter, base + 4, high);
  quon_write_flush(hw);
}

// Entry 0 gets the address in hw->mac.addr, which must be filled in by then; entries 1 up to
// rar_count - 1 are disabled with zeros. A count of 1 clears nothing.
void quon_init_rx_addrs_generic(quon_hw *hw, uint16_t rar_count) {
  QUON_TRACE();
  QUON_DEBUG("Programming MAC Address into RAR[0]\n");
  hw->mac.ops.rar_set(hw, hw->mac.addr, 0);
  QUON_DEBUG("Clearing RAR[1-%u]\n", (unsigned)(rar_count - 1));
  uint8_t zero[6] = {};
  for (uint32_t i = 1; i < rar_count; ++i) hw->mac.ops.rar_set(hw, zero, i);
}

// Reverses the packing of quon_rar_set_generic, taking the address from register pair 0. The casts
// to a byte drop the valid bit and the rest of the high word.
void quon_get_mac_addr_generic(quon_hw *hw, uint8_t *address) {
  QUON_TRACE();
  uint32_t low = quon_read_reg(hw, QUON_RAL_LOW);
  uint32_t high = quon_read_reg_array(hw, QUON_RAL_LOW, 1);
  for (int i = 0; i < 4; ++i) address[i] = (uint8_t)(low >> (8 * i));
  address[4] = (uint8_t)high;
  address[5] = (uint8_t)(high >> 8);
}

// Looks in the NVM for a replacement address and, if there is a usable one, programs it into entry
// 0. Having none is normal and returns success; only a failed NVM read is an error.
int32_t quon_check_alt_mac_addr_generic(quon_hw *hw) {
  QUON_TRACE();
  uint16_t word = 0;
  int32_t status = quon_read_nvm(hw, QUON_NVM_COMPAT, 1, &word);
  if (status != QUON_SUCCESS) return status;
  quon_mac_type type = hw->mac.type;
  // The family test comes after the first read, so an NVM failure is reported even for types that
  // have no alternate address.
  if (type < quon_tobri_a || type == quon_tobri_c || type >= quon_yamsi_c) return QUON_SUCCESS;
  uint16_t pointer = 0;
  status = quon_read_nvm(hw, QUON_NVM_ALT_MAC_ADDR_PTR, 1, &pointer);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("NVM Read Error\n");
    return status;
  }
  if (pointer == 0 || pointer == QUON_NVM_BLANK_WORD) return QUON_SUCCESS;
  // Each function has three words, stored one function after another. With a pointer of 0x0040,
  // function 1 starts at 0x0043 and uses words 0x0043 to 0x0045.
  pointer = (uint16_t)(pointer + 3 * hw->bus.func);
  uint8_t address[6];
  for (uint16_t k = 0; k < 3; ++k) {
    status = quon_read_nvm(hw, (uint16_t)(pointer + k), 1, &word);
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("NVM Read Error\n");
      return status;
    }
    // The low byte of each word comes first: a word of 0x1B02 yields the bytes 02 and 1B.
    address[2 * k] = (uint8_t)word;
    address[2 * k + 1] = (uint8_t)(word >> 8);
  }
  // A set low bit in the first byte marks a group address, which cannot serve as a station
  // address.
  if (address[0] & 1) {
    QUON_DEBUG("Ignoring Alternate Mac Address with MC bit set\n");
    return QUON_SUCCESS;
  }
  // Programmed only after all three words were read, so a failed read cannot leave a partly
  // replaced address.
  hw->mac.ops.rar_set(hw, address, 0);
  return QUON_SUCCESS;
}

uint32_t quon_hash_mc_addr_generic(quon_hw *hw, uint8_t *address) {
  QUON_TRACE();
  // Only a power-of-two table of 8 to 128 registers has a hash.
  uint32_t size = hw->mac.mc_table_size;
  // The search loop below depends on this check: for a smaller table the mask is under 0xFF and
  // the loop would not find its end.
  if (size < 8 || size > kMcTableMax || (size & (size - 1)) != 0) return 0;
  // One bit per address: 128 registers of 32 bits give a mask of 0xFFF, and the loop then stops at
  // a shift of 4.
  uint32_t mask = size * 32 - 1;
  uint32_t shift = 0;
  while ((mask >> shift) != 0xFF) ++shift;
  if (hw->mac.mc_hash_select < 4) shift += kHashSelectShift[hw->mac.mc_hash_select];
  // Joins the top of byte 4 to byte 5. For 01:AA:00:12:34:56 with 128 registers and select 0, 0x34
  // >> 4 is 3 and 0x56 << 4 is 0x560, so the hash is 0x563.
  return mask & (((uint32_t)address[4] >> (8 - shift)) | ((uint32_t)address[5] << shift));
}

// Rebuilds the whole table from the list, six bytes per address, so the list must hold every
// address still wanted. A count of 0 clears the table.
void quon_update_mc_addr_list_generic(quon_hw *hw, uint8_t *list, uint32_t count) {
  QUON_TRACE();
  memset(hw->mac.mc_table_copy, 0, sizeof(hw->mac.mc_table_copy));
  uint32_t size = hw->mac.mc_table_size;
  // An unusable size returns with the copy already cleared but the hardware table unchanged.
  if (size == 0 || size > kMcTableMax) return;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t hash = quon_hash_mc_addr_generic(hw, list + 6 * i);
    // The upper bits pick the register and the low five the bit: 0x563 sets bit 3 of register 43.
    // Duplicates or colliding addresses simply set the same bit again.
    hw->mac.mc_table_copy[(hash >> 5) & (size - 1)] |= 1u << (hash & 31);
  }
  for (uint32_t i = size; i-- > 0;) quon_write_reg_array(hw, QUON_MTA, i, hw->mac.mc_table_copy[i]);
  quon_write_flush(hw);
}

// Lowers the configured maximum read size when it exceeds what the device reports as its design
// limit; it does not raise a smaller setting. Other bus types are left alone.
void quon_pcix_mmrbc_workaround_generic(quon_hw *hw) {
  QUON_TRACE();
  if (hw->bus.type != quon_bus_type_pcix) return;
  uint16_t command = 0, status = 0;
  quon_read_pci_cfg(hw, QUON_PCI_PCIX_COMMAND, &command);
  quon_read_pci_cfg(hw, QUON_PCI_PCIX_STATUS_HIGH, &status);
  uint16_t current = (command & QUON_PCIX_COMMAND_MMRBC_MASK) >> QUON_PCIX_COMMAND_MMRBC_SHIFT;
  uint16_t designed = (status & QUON_PCIX_STATUS_MMRBC_MASK) >> QUON_PCIX_STATUS_MMRBC_SHIFT;
  // A reported 4K limit is treated as 2K, so a command register set to 4K is reduced even on such
  // a device.
  if (designed == QUON_PCIX_MMRBC_4K) designed = QUON_PCIX_MMRBC_2K;
  if (current > designed) {
    command = (uint16_t)((command & ~QUON_PCIX_COMMAND_MMRBC_MASK) | (designed << QUON_PCIX_COMMAND_MMRBC_SHIFT));
    quon_write_pci_cfg(hw, QUON_PCI_PCIX_COMMAND, &command);
  }
}

// The values read are thrown away because the read itself clears a counter. Anyone who needs the
// old totals must collect them first.
void quon_clear_hw_cntrs_base_generic(quon_hw *hw) {
  QUON_TRACE();
  for (uint32_t offset : kBaseCounters) (void)quon_read_reg(hw, offset);
}

// Replaces only the collision-distance field of TCTL and keeps the remaining bits, so transmit
// settings made earlier survive.
void quon_config_collision_dist_generic(quon_hw *hw) {
  QUON_TRACE();
  uint32_t tctl = quon_read_reg(hw, QUON_TCTL);
  quon_write_reg(hw, QUON_TCTL, (tctl & ~QUON_TCTL_COLD_MASK) | QUON_TCTL_COLD_DEFAULT);
  quon_write_flush(hw);
}
