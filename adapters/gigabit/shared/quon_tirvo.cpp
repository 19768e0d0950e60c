// The first PCI generations (MAC types 4-8): a Microwire NVM, media from
// the device id, an external PHY, a reset through the I/O window on most
// types and three PHY adjustments on types 6 and 8.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_nvm.h"
#include "adapters/gigabit/shared/quon_old.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"

namespace {


// Fills the MAC, NVM and PHY operation tables for these parts and supplies their own reset,
// initialization and link steps. The MAC set-up derives the media type from the device id, and
// that choice selects the link functions and later the adjustments. quon_init_hw_tirvo starts the
// link through the table, which leads to the copper or the fibre/SerDes routine here and from
// there to the generic code. Some adjustments depend on NVM words, so the NVM operations must be
// in place before the link is set up.
constexpr uint16_t kFibreIds[] = {0x1011, 0x1012, 0x1027, 0x107A, 0x109B};
constexpr uint16_t kSerdesIds[] = {0x1028, 0x107B};
constexpr uint16_t kCtrlExtIds[] = {0x1099, 0x10B5};

// The array length is deduced from the argument, so an id table can grow without a count to keep
// in step.
template <size_t N>
bool Listed(const uint16_t (&ids)[N], uint16_t id) {
  for (uint16_t i : ids)
    if (i == id) return true;
  return false;
}

// Types 6 and 8 take the PHY adjustments and the memory-mapped reset.
bool Adjusted(const quon_hw *hw) { return hw->mac.type == quon_tirvo_c || hw->mac.type == quon_tirvo_e; }
bool Early(const quon_hw *hw) { return hw->mac.type == quon_tirvo_a || hw->mac.type == quon_tirvo_b; }

// An NVM word that could not be read counts as absent.
int32_t ReadWord(quon_hw *hw, uint16_t offset, uint16_t *word) {
  // The status is passed on next to the blank word, so a caller that stops on blank can return it:
  // an error after a failed read, success for a word that really is blank.
  int32_t status = hw->nvm.ops.read(hw, offset, 1, word);
  if (status != QUON_SUCCESS) *word = QUON_NVM_BLANK_WORD;
  return status;
}

}  // namespace

// Only the three set-up hooks are assigned here; each of them fills its own table when it is
// called.
void quon_init_function_pointers_tirvo(quon_hw *hw) {
  QUON_TRACE();
  hw->mac.ops.init_mac_params = quon_init_mac_params_tirvo;
  hw->nvm.ops.init_nvm_params = quon_init_nvm_params_tirvo;
  hw->phy.ops.init_phy_params = quon_init_phy_params_tirvo;
}

int32_t quon_init_mac_params_tirvo(quon_hw *hw) {
  QUON_TRACE();
  // The media type has to be settled first, because the link operations below are chosen by it. An
  // id in neither table counts as copper.
  if (Listed(kFibreIds, hw->device_id))
    hw->phy.media_type = quon_media_type_fiber;
  else if (Listed(kSerdesIds, hw->device_id))
    hw->phy.media_type = quon_media_type_internal_serdes;
  else
    hw->phy.media_type = quon_media_type_copper;
  // quon_init_hw_tirvo clears this many multicast table entries and hands rx_addr_count to the
  // receive address set-up.
  hw->mac.mc_table_size = 128;
  hw->mac.rx_addr_count = 15;
  quon_mac_ops &ops = hw->mac.ops;
  bool copper = hw->phy.media_type == quon_media_type_copper;
  ops.get_bus_info = quon_get_bus_info_pci_generic;
  ops.set_lan_id = quon_set_lan_id_multi_port_pci;
  ops.reset_hw = quon_reset_hw_tirvo;
  ops.init_hw = quon_init_hw_tirvo;
  ops.setup_link = quon_setup_link_generic;
  ops.setup_media_link = copper ? quon_setup_copper_link_tirvo : quon_setup_fiber_serdes_link_tirvo;
  if (copper)
    ops.check_for_link = quon_check_for_copper_link_generic;
  else if (hw->phy.media_type == quon_media_type_fiber)
    ops.check_for_link = quon_check_for_fiber_link_generic;
  else
    ops.check_for_link = quon_check_for_serdes_link_generic;
  ops.get_link_up_info =
      copper ? quon_get_speed_and_duplex_copper_generic : quon_get_speed_and_duplex_fiber_serdes_generic;
  ops.update_mc_addr_list = quon_update_mc_addr_list_generic;
  ops.write_vfta = quon_write_vfta_generic;
  ops.clear_vfta = quon_clear_vfta_generic;
  ops.read_mac_addr = quon_read_mac_addr_tirvo;
  ops.id_led_init = quon_id_led_init_generic;
  ops.setup_led = quon_setup_led_generic;
  ops.cleanup_led = quon_cleanup_led_generic;
  ops.led_on = quon_led_on_generic;
  ops.led_off = quon_led_off_generic;
  ops.clear_hw_cntrs = quon_clear_hw_cntrs_tirvo;
  return QUON_SUCCESS;
}

int32_t quon_init_nvm_params_tirvo(quon_hw *hw) {
  QUON_TRACE();
  quon_nvm_info &nvm = hw->nvm;
  uint32_t eecd = quon_read_reg(hw, QUON_EECD);
  nvm.type = quon_nvm_eeprom_microwire;
  nvm.bit_delay_us = 50;
  nvm.opcode_bits = 3;
  // An override in either direction beats the hardware; the EECD size bit decides only when
  // neither is set.
  bool large = nvm.size_override == quon_nvm_override_microwire_large ||
               (nvm.size_override != quon_nvm_override_microwire_small && (eecd & QUON_EECD_MICROWIRE_SIZE));
  // The two sizes must agree: 8 address bits reach 256 words and 6 reach 64.
  nvm.address_bits = large ? 8 : 6;
  nvm.word_size = large ? 256 : 64;
  nvm.ops.acquire = quon_acquire_nvm_generic;
  nvm.ops.release = quon_release_nvm_generic;
  nvm.ops.read = quon_read_nvm_microwire;
  nvm.ops.write = quon_write_nvm_microwire;
  nvm.ops.validate = quon_validate_nvm_checksum_generic;
  nvm.ops.update = quon_update_nvm_checksum_generic;
  nvm.ops.valid_led_default = quon_valid_led_default_generic;
  return QUON_SUCCESS;
}

int32_t quon_init_phy_params_tirvo(quon_hw *hw) {
  quon_phy_info &phy = hw->phy;
  phy.addr = 1;
  phy.advertise_allowed = QUON_ALL_SPEED_DUPLEX;
  phy.reset_hold_us = 10000;
  phy.type = quon_phy_m88;
  quon_phy_ops &ops = phy.ops;
  ops.check_polarity = quon_check_polarity_m88;
  ops.force_speed_duplex = quon_phy_force_speed_duplex_m88;
  ops.get_cable_length = quon_get_cable_length_m88;
  ops.get_phy_info = quon_get_phy_info_m88;
  ops.phy_sw_reset = quon_phy_sw_reset_generic;
  ops.phy_hw_reset = quon_phy_hw_reset_generic;
  ops.get_cfg_done = quon_get_cfg_done_generic;
  ops.read_reg = quon_read_phy_reg_m88;
  ops.write_reg = quon_write_phy_reg_m88;
  ops.power_up = quon_power_up_phy_copper;
  ops.power_down = quon_power_down_phy_copper_tirvo;
  // The id is read last, with the PHY address and register operations already in place.
  int32_t status = quon_get_phy_id(hw);
  if (status != QUON_SUCCESS) return status;
  // The range test relies on the MAC types from quon_tirvo_a to quon_tirvo_e being consecutive in
  // the enum. Any other PHY id is refused, whatever the media type.
  if (hw->mac.type < quon_tirvo_a || hw->mac.type > quon_tirvo_e || phy.id != QUON_M88_PHY_ID) return QUON_ERR_PHY;
  return QUON_SUCCESS;
}

int32_t quon_reset_hw_tirvo(quon_hw *hw) {
  QUON_TRACE();
  QUON_DEBUG("Masking off all interrupts\n");
  // Interrupts, receive and transmit are shut down before the reset, and the flush pushes those
  // writes out so that the 10 ms pause starts after they have reached the device.
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  quon_write_reg(hw, QUON_RCTL, 0);
  quon_write_reg(hw, QUON_TCTL, QUON_TCTL_PSP);
  quon_write_flush(hw);
  ZylDelayMilliseconds(10);
  // CTRL is read so that the reset bit is added to its current contents, whichever path then
  // carries the write.
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  QUON_DEBUG("Issuing a global reset to tirvo/hilne/jorva MAC\n");
  if (Adjusted(hw))
    quon_write_reg(hw, QUON_CTRL_DUP, ctrl | QUON_CTRL_RST);
  else
    (void)quon_write_reg_io(hw->adapter, QUON_CTRL, ctrl | QUON_CTRL_RST);
  ZylDelayMilliseconds(5);
  quon_write_reg(hw, QUON_MANC, quon_read_reg(hw, QUON_MANC) & ~QUON_MANC_ARP_EN);
  // The mask set before the reset cannot be relied on after it, so interrupts are masked again.
  // The ICR value is dropped; the read is made for its effect on pending causes.
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  (void)quon_read_reg(hw, QUON_ICR);
  return QUON_SUCCESS;
}

int32_t quon_init_hw_tirvo(quon_hw *hw) {
  QUON_TRACE();
  quon_mac_info &mac = hw->mac;
  // A failure here is only logged, since the port can work without its identification LED.
  if (mac.ops.id_led_init(hw) != QUON_SUCCESS) QUON_DEBUG("Error initializing identification LED\n");
  QUON_DEBUG("Initializing the IEEE VLAN\n");
  if (Early(hw)) quon_write_reg(hw, QUON_VET, 0);
  mac.ops.clear_vfta(hw);
  quon_init_rx_addrs_generic(hw, mac.rx_addr_count);
  QUON_DEBUG("Zeroing the MTA\n");
  // Each entry is flushed before the next is written.
  for (uint32_t i = 0; i < mac.mc_table_size; ++i) {
    quon_write_reg_array(hw, QUON_MTA, i, 0);
    quon_write_flush(hw);
  }
  if (Early(hw)) quon_pcix_mmrbc_workaround_generic(hw);
  // The status is kept and returned at the end, so the remaining register set-up is done even when
  // the link fails.
  int32_t status = mac.ops.setup_link(hw);
  // Only the write-back threshold field is replaced; the rest of TXDCTL0 is kept.
  quon_write_reg(hw, QUON_TXDCTL0,
                 (quon_read_reg(hw, QUON_TXDCTL0) & ~QUON_TXDCTL_WTHRESH_MASK) | QUON_TXDCTL_WTHRESH_GRAN);
  // Clearing after the link set-up also discards whatever was counted while the link was being
  // started.
  quon_clear_hw_cntrs_tirvo(hw);
  if (Listed(kCtrlExtIds, hw->device_id))
    quon_write_reg(hw, QUON_CTRL_EXT, quon_read_reg(hw, QUON_CTRL_EXT) | QUON_CTRL_EXT_RO_DIS);
  return status;
}

int32_t quon_setup_copper_link_tirvo(quon_hw *hw) {
  QUON_TRACE();
  // Forced speed and duplex are switched off in the MAC while the link is set up.
  quon_write_reg(hw, QUON_CTRL,
                 (quon_read_reg(hw, QUON_CTRL) & ~(QUON_CTRL_FRCSPD | QUON_CTRL_FRCDPX)) | QUON_CTRL_SLU);
  int32_t status = quon_set_phy_mode_tirvo(hw);
  if (status != QUON_SUCCESS) return status;
  // The port adjustment is a read-modify-write that keeps the other PHY control bits. Like the
  // mode change before it, it comes ahead of the M88 and generic set-up, and a failure ends the
  // link set-up.
  if (Adjusted(hw)) {
    uint16_t port = 0;
    status = hw->phy.ops.read_reg(hw, QUON_PHY_SPEC_CTRL, &port);
    if (status == QUON_SUCCESS)
      status = hw->phy.ops.write_reg(hw, QUON_PHY_SPEC_CTRL, (uint16_t)(port | QUON_M88_PSCR_TIRVO_PORT_ADJUST));
    if (status != QUON_SUCCESS) return status;
  }
  status = quon_copper_link_setup_m88(hw);
  if (status != QUON_SUCCESS) return status;
  return quon_setup_copper_link_generic(hw);
}

int32_t quon_setup_fiber_serdes_link_tirvo(quon_hw *hw) {
  QUON_TRACE();
  if (Adjusted(hw)) {
    int32_t status = QUON_SUCCESS;
    // The amplitude applies to internal SerDes only, while the VCO change applies to fibre as
    // well. A failed amplitude step skips the VCO change and the link.
    if (hw->phy.media_type == quon_media_type_internal_serdes) status = quon_adjust_serdes_amplitude_tirvo(hw);
    if (status == QUON_SUCCESS) status = quon_set_vco_speed_tirvo(hw);
    if (status != QUON_SUCCESS) return status;
  }
  return quon_setup_fiber_serdes_link_generic(hw);
}

int32_t quon_adjust_serdes_amplitude_tirvo(quon_hw *hw) {
  QUON_TRACE();
  uint16_t word = 0;
  int32_t status = ReadWord(hw, QUON_NVM_SERDES_AMPLITUDE, &word);
  // Blank means there is no amplitude to apply. The PHY is left alone, and only a failed read
  // gives the caller an error.
  if (word == QUON_NVM_BLANK_WORD) return status;
  // The mask keeps NVM bits outside the amplitude field from reaching the PHY register.
  return hw->phy.ops.write_reg(hw, QUON_M88_SERDES_AMPLITUDE, (uint16_t)(word & QUON_M88_SERDES_AMPLITUDE_MASK));
}

// The page register selects what the data register refers to, so each page write must precede its
// read-modify-write. One bit is cleared on the low page and one set on the high page, and the last
// step puts back the page found at the start.
int32_t quon_set_vco_speed_tirvo(quon_hw *hw) {
  QUON_TRACE();
  uint16_t page = 0, data = 0;
  int32_t status = hw->phy.ops.read_reg(hw, QUON_M88_EXT_PAGE, &page);
  if (status != QUON_SUCCESS) return status;
  if ((status = hw->phy.ops.write_reg(hw, QUON_M88_EXT_PAGE, QUON_M88_EXT_PAGE_VCO_LOW)) != QUON_SUCCESS) return status;
  if ((status = hw->phy.ops.read_reg(hw, QUON_M88_EXT_DATA, &data)) != QUON_SUCCESS) return status;
  if ((status = hw->phy.ops.write_reg(hw, QUON_M88_EXT_DATA, (uint16_t)(data & ~QUON_M88_EXT_VCO_LOW))) != QUON_SUCCESS)
    return status;
  if ((status = hw->phy.ops.write_reg(hw, QUON_M88_EXT_PAGE, QUON_M88_EXT_PAGE_VCO_HIGH)) != QUON_SUCCESS)
    return status;
  if ((status = hw->phy.ops.read_reg(hw, QUON_M88_EXT_DATA, &data)) != QUON_SUCCESS) return status;
  if ((status = hw->phy.ops.write_reg(hw, QUON_M88_EXT_DATA, (uint16_t)(data | QUON_M88_EXT_VCO_HIGH))) != QUON_SUCCESS)
    return status;
  return hw->phy.ops.write_reg(hw, QUON_M88_EXT_PAGE, page);
}

int32_t quon_set_phy_mode_tirvo(quon_hw *hw) {
  QUON_TRACE();
  // Type 8, which shares the other adjustments, is left out of this one.
  if (hw->mac.type != quon_tirvo_c) return QUON_SUCCESS;
  uint16_t word = 0;
  int32_t status = ReadWord(hw, QUON_NVM_PHY_MODE, &word);
  // The PHY is touched only when the word was read and carries the change bit. A word that is
  // blank or lacks the bit returns the read status, which is success unless the read failed.
  if (word == QUON_NVM_BLANK_WORD || (word & QUON_NVM_PHY_MODE_CHANGE) == 0) return status;
  // The page must be selected first; if that fails, the || skips the data write, which would
  // otherwise land on another page.
  if (hw->phy.ops.write_reg(hw, QUON_M88_EXT_PAGE, QUON_M88_EXT_PAGE_PHY_MODE) != QUON_SUCCESS ||
      hw->phy.ops.write_reg(hw, QUON_M88_EXT_DATA, QUON_M88_EXT_PHY_MODE_VALUE) != QUON_SUCCESS)
    return QUON_ERR_PHY;
  hw->phy.reset_blocked = false;
  return status;
}

// On function 1 the lowest bit of the last byte is flipped, not incremented: 0x10 becomes 0x11 and
// 0x11 becomes 0x10, so no carry reaches the other bytes. bus.func must therefore be known before
// this call.
int32_t quon_read_mac_addr_tirvo(quon_hw *hw) {
  QUON_TRACE();
  int32_t status = quon_read_permanent_addr_words(hw, __func__);
  if (status != QUON_SUCCESS) return status;
  // The second port of a dual-port part answers to the next address.
  if (hw->bus.func == 1) hw->mac.permanent_addr[5] ^= 1;
  // Copied after the flip, so the active and the permanent address are the same for either port.
  for (int i = 0; i < 6; ++i) hw->mac.addr[i] = hw->mac.permanent_addr[i];
  return QUON_SUCCESS;
}

void quon_power_down_phy_copper_tirvo(quon_hw *hw) {
  // While ASF is enabled in MANC the PHY stays powered, and the request is dropped without an
  // error.
  if (quon_read_reg(hw, QUON_MANC) & QUON_MANC_ASF_EN) return;
  quon_power_down_phy_copper(hw);
}

void quon_clear_hw_cntrs_tirvo(quon_hw *hw) {
  QUON_TRACE();
  // The same counters as the second PCI generation.
  quon_clear_hw_cntrs_base_generic(hw);
  // The count is taken from the table itself, so it covers every entry and follows any change to
  // the table.
  quon_clear_older_counters(hw, sizeof(kQuonOlderCounters) / sizeof(kQuonOlderCounters[0]));
}
