// The oldest generation: a fibre-only MAC with a Microwire EEPROM and its
// own register map (the shared code's offsets are translated on access).
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_old.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"
#include "src/zyl.h"
#include "src/zylpci.h"

namespace {

// Matches the table size given in mc_table_size, and bounds the clearing loop in
// quon_init_hw_dunsa.
constexpr uint32_t kMcTableWords = 128;
constexpr uint8_t kMwiRevision = 2;

bool MwiAtRevision(const quon_hw *hw) { return hw->revision_id == kMwiRevision; }
// MWI is the PCI memory write and invalidate command. It is turned back on only if the saved
// command word had it, so a system that left it off keeps it off.
bool MwiWanted(const quon_hw *hw) { return MwiAtRevision(hw) && (hw->bus.pci_command_copy & kZylPciCommandMwi); }

}  // namespace

// Gives the low word's offset in the oldest register map; the high word follows 4 bytes later.
uint32_t quon_dunsa_rar_offset(uint32_t index) { return QUON_RAL_OLDEST + QUON_RA_STRIDE * index; }

int32_t quon_init_phy_params_dunsa(quon_hw *hw) {
  QUON_TRACE();
  // A fibre-only adapter has no PHY to drive, so no PHY operations are installed here.
  hw->phy.type = kQuonPhyNone;
  return QUON_SUCCESS;
}

// Describes a 64-word Microwire part, whose 6 address bits reach exactly 64 words. The release
// operation is left for the caller to set.
void quon_microwire64_nvm_params(quon_hw *hw) {
  quon_nvm_info &nvm = hw->nvm;
  nvm.type = quon_nvm_eeprom_microwire;
  nvm.word_size = 64;
  nvm.bit_delay_us = 50;
  nvm.address_bits = 6;
  nvm.opcode_bits = 3;
  nvm.ops.read = quon_read_nvm_microwire;
  nvm.ops.write = quon_write_nvm_microwire;
  nvm.ops.update = quon_update_nvm_checksum_generic;
  nvm.ops.validate = quon_validate_nvm_checksum_generic;
}

int32_t quon_init_nvm_params_dunsa(quon_hw *hw) {
  QUON_TRACE();
  quon_microwire64_nvm_params(hw);
  // Set after the shared parameters, as they do not provide a release operation.
  hw->nvm.ops.release = quon_stop_nvm;
  return QUON_SUCCESS;
}

int32_t quon_init_mac_params_dunsa(quon_hw *hw) {
  QUON_TRACE();
  hw->phy.media_type = quon_media_type_fiber;
  hw->mac.mc_table_size = kMcTableWords;
  hw->mac.rx_addr_count = 15;
  quon_mac_ops &ops = hw->mac.ops;
  ops.check_for_link = quon_check_for_fiber_link_generic;
  ops.clear_hw_cntrs = quon_clear_hw_cntrs_dunsa;
  ops.clear_vfta = quon_clear_vfta_generic;
  ops.get_bus_info = quon_get_bus_info_dunsa;
  ops.set_lan_id = quon_set_lan_id_multi_port_pci;
  ops.get_link_up_info = quon_get_speed_and_duplex_fiber_serdes_generic;
  ops.led_on = quon_led_on_dunsa;
  ops.led_off = quon_led_off_dunsa;
  ops.update_mc_addr_list = quon_update_mc_addr_list_generic;
  ops.reset_hw = quon_reset_hw_dunsa;
  ops.init_hw = quon_init_hw_dunsa;
  ops.setup_link = quon_setup_link_dunsa;
  ops.setup_media_link = quon_setup_fiber_serdes_link_generic;
  ops.write_vfta = quon_write_vfta_generic;
  // Address slots are written by this generation's own method, because the register offsets differ
  // from the shared map.
  ops.rar_set = quon_rar_set_dunsa_slot;
  ops.read_mac_addr = quon_read_mac_addr_dunsa;
  return QUON_SUCCESS;
}

void quon_init_function_pointers_dunsa(quon_hw *hw) {
  QUON_TRACE();
  hw->mac.ops.init_mac_params = quon_init_mac_params_dunsa;
  hw->nvm.ops.init_nvm_params = quon_init_nvm_params_dunsa;
  hw->phy.ops.init_phy_params = quon_init_phy_params_dunsa;
}

int32_t quon_get_bus_info_dunsa(quon_hw *hw) {
  QUON_TRACE();
  // No register is read for this: speed and width are reported as unknown.
  hw->bus.type = quon_bus_type_pci;
  hw->bus.speed = quon_bus_speed_unknown;
  hw->bus.width = quon_bus_width_unknown;
  return QUON_SUCCESS;
}

int32_t quon_reset_hw_dunsa(quon_hw *hw) {
  QUON_TRACE();
  if (MwiAtRevision(hw)) {
    QUON_DEBUG("Disabling MWI on dunsa rev 2\n");
    // On revision 2, MWI has to be off across the reset; it is restored at the end.
    quon_pci_clear_mwi(hw);
  }
  QUON_DEBUG("Masking off all interrupts\n");
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  quon_write_reg(hw, QUON_RCTL, 0);
  quon_write_reg(hw, QUON_TCTL, QUON_TCTL_PSP);
  quon_write_flush(hw);
  ZylDelayMilliseconds(10);
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  QUON_DEBUG("Issuing a global reset to dunsa/felko MAC\n");
  quon_write_reg(hw, QUON_CTRL, ctrl | QUON_CTRL_RST);
  // The EEPROM contents are loaded again after the reset, and the wait gives that time to finish
  // before registers are used.
  quon_reload_nvm(hw);
  ZylDelayMilliseconds(2);
  // The reset came after the first mask, so the interrupts are masked again and the pending causes
  // are read away.
  quon_write_reg(hw, QUON_IMC, QUON_IMC_ALL);
  (void)quon_read_reg(hw, QUON_ICR);
  if (MwiWanted(hw)) quon_pci_set_mwi(hw);
  return QUON_SUCCESS;
}

int32_t quon_init_hw_dunsa(quon_hw *hw) {
  QUON_TRACE();
  quon_write_reg(hw, QUON_VET, 0);
  hw->mac.ops.clear_vfta(hw);
  if (MwiAtRevision(hw)) {
    QUON_DEBUG("Disabling MWI on dunsa rev 2.0\n");
    quon_pci_clear_mwi(hw);
    // On revision 2 the receiver is held in reset while the address registers are written, and
    // released by the zero below.
    quon_write_reg(hw, QUON_RCTL, QUON_RCTL_RST);
    quon_write_flush(hw);
    ZylDelayMilliseconds(5);
  }
  quon_init_rx_addrs_generic(hw, hw->mac.rx_addr_count);
  if (MwiAtRevision(hw)) {
    quon_write_reg(hw, QUON_RCTL, 0);
    quon_write_flush(hw);
    ZylDelayMilliseconds(1);
    // MWI comes back only once the receiver is out of reset and has had its 1 ms.
    if (MwiWanted(hw)) quon_pci_set_mwi(hw);
  }
  QUON_DEBUG("Zeroing the MTA\n");
  for (uint32_t i = 0; i < kMcTableWords; ++i) quon_write_reg_array(hw, QUON_MTA, i, 0);
  if (hw->family.dunsa_flags != 0)
    quon_write_reg(hw, QUON_CTRL, quon_read_reg(hw, QUON_CTRL) | QUON_CTRL_DMA_PRIORITY_OLD);
  // The status is kept until the counters are cleared, so that step also runs after a failed link
  // set-up.
  int32_t status = quon_setup_link_dunsa(hw);
  quon_clear_hw_cntrs_dunsa(hw);
  return status;
}

int32_t quon_setup_link_dunsa(quon_hw *hw) {
  QUON_TRACE();
  int32_t status = quon_set_default_fc_generic(hw);
  if (status != QUON_SUCCESS) return status;
  // The oldest MAC cannot send pause frames.
  uint32_t mode = hw->fc.wanted_mode & ~(uint32_t)quon_fc_tx_pause;
  // Clears the receive pause bit as well, leaving flow control off.
  if (hw->mac.fc_forced_off) mode &= ~(uint32_t)quon_fc_full;
  // The reduced mode is stored as wanted too, so later link handling does not ask for something
  // this MAC cannot do.
  hw->fc.wanted_mode = hw->fc.current_mode = (quon_fc_mode)mode;
  QUON_DEBUG("After fix-ups FlowControl is now = %x\n", hw->fc.current_mode);
  status = hw->mac.ops.setup_media_link(hw);
  if (status != QUON_SUCCESS) return status;
  QUON_DEBUG("Initializing Flow Control address, type and timer regs\n");
  quon_write_reg(hw, QUON_FCAL, QUON_FLOW_CONTROL_ADDRESS_LOW);
  quon_write_reg(hw, QUON_FCAH, QUON_FLOW_CONTROL_ADDRESS_HIGH);
  quon_write_reg(hw, QUON_FCT, QUON_FLOW_CONTROL_TYPE);
  // These registers are written whatever mode was chosen, but not if the media set-up failed.
  quon_write_reg(hw, QUON_FCTTV, hw->fc.pause_quanta);
  return quon_set_fc_watermarks_generic(hw);
}

int32_t quon_led_on_dunsa(quon_hw *hw) {
  QUON_TRACE();
  // The LED hangs on software pin 0: one bit makes the pin an output, the other drives it high.
  quon_write_reg(hw, QUON_CTRL, quon_read_reg(hw, QUON_CTRL) | QUON_CTRL_SWDPIN0 | QUON_CTRL_SWDPIO0);
  return QUON_SUCCESS;
}

int32_t quon_led_off_dunsa(quon_hw *hw) {
  QUON_TRACE();
  uint32_t ctrl = quon_read_reg(hw, QUON_CTRL);
  // The pin stays an output and is driven low, rather than being left to float.
  quon_write_reg(hw, QUON_CTRL, (ctrl & ~QUON_CTRL_SWDPIN0) | QUON_CTRL_SWDPIO0);
  return QUON_SUCCESS;
}

uint32_t quon_rar_set_dunsa(quon_hw *hw, uint8_t *address, uint32_t index) {
  QUON_TRACE();
  // The bytes go in lowest first: 00:11:22:33:44:55 gives low = 0x33221100 and high = 0x5544.
  uint32_t low = (uint32_t)address[0] | (uint32_t)address[1] << 8 | (uint32_t)address[2] << 16 |
                 (uint32_t)address[3] << 24;
  uint32_t high = (uint32_t)address[4] | (uint32_t)address[5] << 8;
  // An all-zero address leaves the valid bit clear, so writing zeros empties the slot.
  if (low != 0 || high != 0) high |= QUON_RAH_AV;
  // Already in the oldest map: written without a second translation.
  ZylWriteMacRegister32(hw->adapter, quon_dunsa_rar_offset(index), low);
  return ZylWriteMacRegister32(hw->adapter, quon_dunsa_rar_offset(index) + 4, high);
}

void quon_rar_set_dunsa_slot(quon_hw *hw, uint8_t *address, uint32_t index) {
  (void)quon_rar_set_dunsa(hw, address, index);
}

void quon_clear_older_counters(quon_hw *hw, uint32_t count) {
  // The counters are cleared by being read, so the values are dropped on purpose.
  for (uint32_t i = 0; i < count; ++i) (void)quon_read_reg(hw, kQuonOlderCounters[i]);
}

void quon_clear_hw_cntrs_dunsa(quon_hw *hw) {
  QUON_TRACE();
  quon_clear_hw_cntrs_base_generic(hw);
  // The shorter count keeps to the leading entries of the shared list, which are the ones this
  // generation uses.
  quon_clear_older_counters(hw, kQuonOlderCountersDunsa);
}

// Reads words 0 to 2 and splits each with the low byte first, so 0x1100 in word 0 gives 00 and 11.
// A failure part-way leaves the bytes already read in place.
int32_t quon_read_permanent_addr_words(quon_hw *hw, const char *caller) {
  for (uint16_t k = 0; k < 3; ++k) {
    uint16_t word = 0;
    int32_t status = hw->nvm.ops.read(hw, k, 1, &word);
    if (status != QUON_SUCCESS) {
      ZylMaskedDebugPrint(kQuonDebugError, "%s: NVM Read Error\n", caller);
      return status;
    }
    hw->mac.permanent_addr[2 * k] = (uint8_t)word;
    hw->mac.permanent_addr[2 * k + 1] = (uint8_t)(word >> 8);
  }
  return QUON_SUCCESS;
}

int32_t quon_read_mac_addr_dunsa(quon_hw *hw) {
  QUON_TRACE();
  int32_t status = quon_read_permanent_addr_words(hw, __func__);
  if (status != QUON_SUCCESS) return status;
  // The working address is replaced only after the three words were read, so a failed read leaves
  // it unchanged.
  for (int i = 0; i < 6; ++i) hw->mac.addr[i] = hw->mac.permanent_addr[i];
  return QUON_SUCCESS;
}
