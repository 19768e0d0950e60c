// Shared-code initialisation: the MAC type from the PCI ids, and the
// fillers that install each generation's operations into the record (the
// generic operations first, then the generation's own).
#include "adapters/tengig/shared/zorb_api.h"
#include "adapters/tengig/shared/zorb_board.h"
#include "adapters/tengig/shared/zorb_bolsk.h"
#include "adapters/tengig/shared/zorb_bypass.h"
#include "adapters/tengig/shared/zorb_gorsi.h"
#include "adapters/tengig/shared/zorb_hamli.h"
#include "adapters/tengig/shared/zorb_phy.h"

namespace {

// Turns a PCI device id into a MAC type and fills the hardware record's operation tables and size
// limits to match. zorb_init_shared_code drives it: it has zorb_set_mac_type store the type in
// hw->mac.type, then switches on that type to one filler and returns its status. The
// physical-function fillers here install the generic PHY, MAC and EEPROM operations before the
// generation's own, so a later assignment to the same slot wins and the order of calls decides the
// result. Cundo is built on bolsk's filler, and the virtual-function types go to zorb_init_ops_vf.
struct DeviceRow {
  uint16_t device_id;
  zorb_mac_type type;
};

// Searched from the top, and the first matching row wins; the ids are distinct, so the order of
// rows does not matter. A row with a new MAC type also needs a case in zorb_init_shared_code, or
// its devices end in the default branch.
constexpr DeviceRow kDevices[] = {
    {.device_id = 0x10B6, .type = zorb_mac_gorsi},     {.device_id = 0x10C6, .type = zorb_mac_gorsi},
    {.device_id = 0x10C7, .type = zorb_mac_gorsi},     {.device_id = 0x10C8, .type = zorb_mac_gorsi},
    {.device_id = 0x10DB, .type = zorb_mac_gorsi},     {.device_id = 0x10DD, .type = zorb_mac_gorsi},
    {.device_id = 0x10E1, .type = zorb_mac_gorsi},     {.device_id = 0x10EC, .type = zorb_mac_gorsi},
    {.device_id = 0x10F1, .type = zorb_mac_gorsi},     {.device_id = 0x10F4, .type = zorb_mac_gorsi},
    {.device_id = 0x1508, .type = zorb_mac_gorsi},     {.device_id = 0x150B, .type = zorb_mac_gorsi},
    {.device_id = 0x10D8, .type = zorb_mac_hamli},     {.device_id = 0x10F7, .type = zorb_mac_hamli},
    {.device_id = 0x10F8, .type = zorb_mac_hamli},     {.device_id = 0x10F9, .type = zorb_mac_hamli},
    {.device_id = 0x10FA, .type = zorb_mac_hamli},     {.device_id = 0x10FB, .type = zorb_mac_hamli},
    {.device_id = 0x10FC, .type = zorb_mac_hamli},     {.device_id = 0x1507, .type = zorb_mac_hamli},
    {.device_id = 0x1514, .type = zorb_mac_hamli},     {.device_id = 0x1517, .type = zorb_mac_hamli},
    {.device_id = 0x151C, .type = zorb_mac_hamli},     {.device_id = 0x1529, .type = zorb_mac_hamli},
    {.device_id = 0x152A, .type = zorb_mac_hamli},     {.device_id = 0x154A, .type = zorb_mac_hamli},
    {.device_id = 0x154D, .type = zorb_mac_hamli},     {.device_id = 0x154F, .type = zorb_mac_hamli},
    {.device_id = 0x1557, .type = zorb_mac_hamli},     {.device_id = 0x1558, .type = zorb_mac_hamli},
    {.device_id = 0x155D, .type = zorb_mac_hamli},     {.device_id = 0xF0C4, .type = zorb_mac_hamli},
    {.device_id = 0x10ED, .type = zorb_mac_hamli_vf},  {.device_id = 0x152E, .type = zorb_mac_hamli_vf},
    {.device_id = 0x1512, .type = zorb_mac_bolsk},     {.device_id = 0x1528, .type = zorb_mac_bolsk},
    {.device_id = 0x155C, .type = zorb_mac_bolsk},     {.device_id = 0x1560, .type = zorb_mac_bolsk},
    {.device_id = 0xF0C2, .type = zorb_mac_bolsk},     {.device_id = 0x1515, .type = zorb_mac_bolsk_vf},
    {.device_id = 0x1530, .type = zorb_mac_bolsk_vf},  {.device_id = 0x1562, .type = zorb_mac_cundo},
    {.device_id = 0x1563, .type = zorb_mac_cundo},     {.device_id = 0xF0C6, .type = zorb_mac_cundo},
    {.device_id = 0xF0C7, .type = zorb_mac_cundo},     {.device_id = 0x1564, .type = zorb_mac_cundo_vf},
    {.device_id = 0x1565, .type = zorb_mac_cundo_vf},
};

// Devices without a PHY on the MDIO bus.
constexpr uint16_t kNoPhyHamli = 0xF0C4;
// Each of these ids also needs its row in kDevices, because no_phy is set inside a filler and
// zorb_init_shared_code picks the filler by the row's type.
constexpr uint16_t kNoPhyBolsk = 0xF0C2;
constexpr uint16_t kNoPhyCundoA = 0xF0C6;
constexpr uint16_t kNoPhyCundoB = 0xF0C7;

// Both counts are used by the gorsi filler as well as by SetGen2Sizes, so a change here reaches
// all the physical-function generations.
constexpr uint32_t kMacTableRegisters = 128;
constexpr uint32_t kVlanTableRegisters = 128;

// Any nonzero mode in the masked field counts as valid. This reads the device, so register access
// must already work when a filler runs.
bool ManageabilitySubsystemValid(zorb_hw *hw) { return (ZORB_READ_REG(hw, ZORB_FWSM) & ZORB_FWSM_MODE_MASK) != 0; }

// What the hamli and bolsk generations share beyond the generic column.
void InstallGen2Common(zorb_hw *hw) {
  // Runs after zorb_init_ops_generic and before the generation's installer, which can therefore
  // still replace any slot set here.
  zorb_mac_ops *mac = &hw->mac.ops;
  mac->enable_relaxed_ordering = zorb_enable_relaxed_ordering_gen2;
  mac->get_san_mac_addr = zorb_get_san_mac_addr_generic;
  mac->set_san_mac_addr = zorb_set_san_mac_addr_generic;
  mac->get_device_caps = zorb_get_device_caps_generic;
  mac->get_wwn_prefix = zorb_get_wwn_prefix_generic;
  mac->get_fcoe_boot_status = zorb_get_fcoe_boot_status_generic;
  mac->disable_sec_rx_path = zorb_disable_sec_rx_path_generic;
  mac->enable_sec_rx_path = zorb_enable_sec_rx_path_generic;
  mac->check_link = zorb_check_mac_link_generic;
  mac->setup_pba = zorb_size_packet_buffers;
  mac->insert_mac_addr = zorb_insert_mac_addr_generic;
  mac->set_tresk = zorb_set_tresk_generic;
  mac->set_tresk_san_mac = zorb_set_tresk_san_mac_generic;
  mac->clear_tresk = zorb_clear_tresk_generic;
  mac->clear_vfta = zorb_clear_vfta_generic;
  mac->set_vfta = zorb_set_vfta_generic;
  mac->set_vlvf = zorb_set_vlvf_generic;
  mac->init_uta_tables = zorb_init_uta_tables_generic;
  mac->set_mac_anti_spoofing = zorb_set_pool_mac_anti_spoofing;
  mac->set_vlan_anti_spoofing = zorb_set_pool_vlan_anti_spoofing;
  mac->set_fw_drv_ver = zorb_set_fw_drv_ver_generic;
  mac->get_rx_up_to_tc_map = zorb_get_rx_up_to_tc_map_generic;
  // Only the initialiser is installed. The other mailbox slots are filled when
  // zorb_init_mbx_params_pf is called, and it tests mac.type, so the type has to be set by then.
  hw->mbx.ops.init_params = zorb_init_mbx_params_pf;
}

// The receive packet buffer size is the one value that differs between the callers: 512 for hamli,
// 384 for bolsk and so for cundo. Both call this after their installer, so these values replace
// any the installer stored in the same fields.
void SetGen2Sizes(zorb_hw *hw, uint32_t rx_pb_size) {
  hw->mac.mcft_size = kMacTableRegisters;
  hw->mac.vft_size = kVlanTableRegisters;
  hw->mac.num_rar_entries = 128;
  hw->mac.rx_pb_size = rx_pb_size;
  hw->mac.max_tx_queues = 128;
  hw->mac.max_rx_queues = 128;
  hw->mac.max_msix_vectors = zorb_get_pcie_msix_count_generic(hw);
  // A snapshot taken at initialisation; the field does not follow later changes of the firmware
  // mode by itself.
  hw->mac.arc_subsystem_valid = ManageabilitySubsystemValid(hw);
}

// Hamli and bolsk (and cundo through bolsk's filler) reach a bypass
// controller over their pins.
void InstallBypass(zorb_hw *hw) {
  // Called after the generation's installer, so these four pointers win over anything it put in
  // the same slots.
  hw->mac.ops.bypass_rw = zorb_bypass_rw_generic;
  hw->mac.ops.bypass_valid_rd = zorb_bypass_valid_rd_generic;
  hw->mac.ops.bypass_set = zorb_bypass_set_generic;
  hw->mac.ops.bypass_rd_eep = zorb_bypass_rd_eep_generic;
}

}  // namespace

// Needs vendor_id and device_id filled in beforehand. For example, device id 0x1563 matches its
// row and stores zorb_mac_cundo. When the vendor or device is not supported, mac.type keeps the
// value it had before the call.
int32_t zorb_set_mac_type(zorb_hw *hw) {
  ZORB_ENTER("zorb_set_mac_type");
  // PCI device ids are assigned by each vendor, so the table means nothing until the vendor
  // matches.
  if (hw->vendor_id != ZORB_VENDOR_ID) {
    ZORB_NOTE("Unsupported vendor id: %x", hw->vendor_id);
    return ZORB_ERR_DEVICE_NOT_SUPPORTED;
  }
  // Starts as a failure, and only a matching row turns it into success.
  int32_t status = ZORB_ERR_DEVICE_NOT_SUPPORTED;
  for (const DeviceRow &row : kDevices) {
    if (row.device_id != hw->device_id) continue;
    hw->mac.type = row.type;
    status = ZORB_SUCCESS;
    break;
  }
  if (status != ZORB_SUCCESS) ZORB_NOTE("Unsupported device id: %x", hw->device_id);
  ZORB_NOTE("zorb_set_mac_type found mac: %d, returns: %d\n", (int)hw->mac.type, (int)status);
  return status;
}

// The type has to be stored first because the switch reads nothing else. Each case returns
// straight from its filler, so exactly one of them runs.
int32_t zorb_init_shared_code(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_shared_code");
  (void)zorb_set_mac_type(hw);
  switch (hw->mac.type) {
    case zorb_mac_gorsi:
      return zorb_init_ops_gorsi(hw);
    case zorb_mac_hamli:
      return zorb_init_ops_hamli(hw);
    // One filler serves the virtual functions of all three generations. Device id 0x10ED, for
    // instance, becomes zorb_mac_hamli_vf and ends here.
    case zorb_mac_hamli_vf:
    case zorb_mac_bolsk_vf:
    case zorb_mac_cundo_vf:
      return zorb_init_ops_vf(hw);
    case zorb_mac_bolsk:
      return zorb_init_ops_Bolsk(hw);
    case zorb_mac_cundo:
      return zorb_init_ops_Cundo(hw);
    // No operation slot has been touched when this is returned.
    default:
      return ZORB_ERR_DEVICE_NOT_SUPPORTED;
  }
}

// The generic column of the MAC and EEPROM tables; the EEPROM is read
// through the read register when the controller has one (the pins for the
// words its address field cannot reach), else bit by bit.
int32_t zorb_init_ops_generic(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_ops_generic");
  zorb_mac_ops *mac = &hw->mac.ops;
  zorb_eeprom_ops *eeprom = &hw->eeprom.ops;
  uint32_t eec = ZORB_READ_REG(hw, ZORB_EEC);

  eeprom->init_params = zorb_init_eeprom_params_generic;
  // The presence bit, read once above, selects the single-word and the buffer read together, so
  // both use the same access method.
  if ((eec & ZORB_EEC_PRES) != 0) {
    eeprom->read = zorb_read_eeprom_registers_or_pins;
    eeprom->read_buffer = zorb_read_eeprom_buffer_registers_or_pins;
  } else {
    eeprom->read = zorb_read_eeprom_bit_bang_generic;
    eeprom->read_buffer = zorb_read_eeprom_buffer_bit_bang_generic;
  }
  eeprom->write = zorb_write_eeprom_generic;
  // Buffer writes go bit by bit whichever way the reads were chosen.
  eeprom->write_buffer = zorb_write_eeprom_buffer_bit_bang_generic;
  eeprom->validate_checksum = zorb_validate_eeprom_checksum_generic;
  eeprom->update_checksum = zorb_update_eeprom_checksum_generic;
  eeprom->calc_checksum = zorb_calc_eeprom_checksum_generic;
  eeprom->get_protected_block_size = zorb_get_protected_block_size_generic;
  eeprom->read_protected_blocks = zorb_read_protected_blocks_generic;
  eeprom->write_protected_blocks = zorb_write_protected_blocks_generic;

  // Slots such as check_link and get_san_mac_addr are not assigned here; they are left to the
  // steps that follow in each filler.
  mac->init_hw = zorb_init_hw_generic;
  mac->start_hw = zorb_start_hw_generic;
  mac->clear_hw_cntrs = zorb_clear_hw_cntrs_generic;
  mac->get_mac_addr = zorb_get_mac_addr_generic;
  mac->stop_adapter = zorb_stop_adapter_generic;
  mac->get_bus_info = zorb_get_bus_info_generic;
  mac->set_lan_id = zorb_set_lan_id_multi_port_pcie;
  mac->enable_rx_dma = zorb_enable_rx_dma_generic;
  mac->acquire_swfw_sync = zorb_acquire_swfw_sync;
  mac->release_swfw_sync = zorb_release_swfw_sync;
  mac->set_rar = zorb_set_rar_generic;
  mac->clear_rar = zorb_clear_rar_generic;
  mac->init_rx_addrs = zorb_init_rx_addrs_generic;
  mac->update_uc_addr_list = zorb_update_uc_addr_list_generic;
  mac->update_mc_addr_list = zorb_update_mc_addr_list_generic;
  mac->enable_mc = zorb_enable_mc_generic;
  mac->disable_mc = zorb_disable_mc_generic;
  mac->fc_enable = zorb_fc_enable_generic;
  mac->led_on = zorb_led_on_generic;
  mac->led_off = zorb_led_off_generic;
  mac->blink_led_start = zorb_blink_led_start_generic;
  mac->blink_led_stop = zorb_blink_led_stop_generic;
  return ZORB_SUCCESS;
}

// Unlike the later generations, gorsi gets its sizes before its installer runs, so the installer
// sees them and has the last word. This filler itself sets no bypass operations and no mailbox
// initialiser.
int32_t zorb_init_ops_gorsi(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_ops_gorsi");
  (void)zorb_init_phy_ops_generic(hw);
  (void)zorb_init_ops_generic(hw);
  hw->mac.mcft_size = kMacTableRegisters;
  hw->mac.vft_size = kVlanTableRegisters;
  // The limits are lower than in SetGen2Sizes: 16 address entries against 128, and 32 transmit and
  // 64 receive queues against 128 of each.
  hw->mac.num_rar_entries = 16;
  hw->mac.rx_pb_size = 512;
  hw->mac.max_tx_queues = 32;
  hw->mac.max_rx_queues = 64;
  hw->mac.max_msix_vectors = zorb_get_pcie_msix_count_generic(hw);
  zorb_install_ops_gorsi(hw);
  return ZORB_SUCCESS;
}

int32_t zorb_init_ops_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_ops_hamli");
  (void)zorb_init_phy_ops_generic(hw);
  (void)zorb_init_ops_generic(hw);
  InstallGen2Common(hw);
  // The link slots are chosen by the medium, so its operation comes first.
  hw->mac.ops.get_media_type = zorb_get_media_type_hamli;
  zorb_install_ops_hamli(hw);
  // Of the fillers here, only this one assigns the two thermal sensor slots, and it does so after
  // the installer.
  hw->mac.ops.get_thermal_sensor_data = zorb_get_thermal_sensor_data_generic;
  hw->mac.ops.init_thermal_sensor_thresh = zorb_init_thermal_sensor_thresh_generic;
  hw->mac.rar_highwater = 1;
  InstallBypass(hw);
  SetGen2Sizes(hw, 512);
  // The flag is only ever raised, so for other devices it must already be false in the record.
  if (hw->device_id == kNoPhyHamli) hw->mac.no_phy = true;
  return ZORB_SUCCESS;
}

// Also the first step of zorb_init_ops_Cundo, so a change here reaches both generations.
int32_t zorb_init_ops_Bolsk(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_ops_Bolsk");
  (void)zorb_init_phy_ops_generic(hw);
  (void)zorb_init_ops_generic(hw);
  if (hw->device_id == kNoPhyBolsk) hw->mac.no_phy = true;
  // The generic PHY filler itself becomes the init operation, so calling phy.ops.init later runs
  // it a second time.
  hw->phy.ops.init = zorb_init_phy_ops_generic;
  // Cleared after the generic PHY operations are in, so no generic reset is left behind; the slot
  // stays null unless the installer below fills it.
  hw->phy.ops.reset = nullptr;
  InstallGen2Common(hw);
  zorb_install_ops_Bolsk(hw);
  InstallBypass(hw);
  SetGen2Sizes(hw, 384);
  hw->mac.rar_highwater = 1;
  return ZORB_SUCCESS;
}

int32_t zorb_init_ops_Cundo(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_ops_Cundo");
  // Everything bolsk needs is installed first, and the lines below then replace what differs.
  int32_t status = zorb_init_ops_Bolsk(hw);
  // Set after bolsk's filler has returned, so for 0xF0C6 and 0xF0C7 the flag is up before cundo's
  // installer runs but not yet during bolsk's.
  if (hw->device_id == kNoPhyCundoA || hw->device_id == kNoPhyCundoB) hw->mac.no_phy = true;
  zorb_install_ops_Cundo(hw);
  // InstallGen2Common already stored this pointer; storing it again puts it back whatever the
  // installers wrote to the slot.
  hw->mac.ops.get_rx_up_to_tc_map = zorb_get_rx_up_to_tc_map_generic;
  return status;
}
