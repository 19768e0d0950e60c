// The way into the shared code: the device-id table, the set-up that
// installs a generation's operations, and the wrappers over the tables.
#include "adapters/gigabit/shared/quon_api.h"

#include "adapters/gigabit/shared/quon_mng.h"
#include "adapters/gigabit/shared/quon_nvm.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_phy.h"

// Every device id the shared code accepts.
const quon_device_entry quon_device_table[] = {
    {0x1000, quon_dunsa},
    {0x1001, quon_felko_a},      {0x1004, quon_felko_a},
    {0x1008, quon_felko_b},      {0x1009, quon_felko_b},      {0x100C, quon_felko_b},      {0x100D, quon_felko_b},
    {0x100E, quon_tirvo_a},      {0x1015, quon_tirvo_a},      {0x1016, quon_tirvo_a},      {0x1017, quon_tirvo_a},
    {0x101E, quon_tirvo_a},
    {0x100F, quon_tirvo_b},      {0x1011, quon_tirvo_b},
    {0x1026, quon_tirvo_c},      {0x1027, quon_tirvo_c},      {0x1028, quon_tirvo_c},
    {0x1010, quon_tirvo_d},      {0x1012, quon_tirvo_d},      {0x101D, quon_tirvo_d},
    {0x1079, quon_tirvo_e},      {0x107A, quon_tirvo_e},      {0x107B, quon_tirvo_e},      {0x108A, quon_tirvo_e},
    {0x1099, quon_tirvo_e},      {0x109B, quon_tirvo_e},      {0x10B5, quon_tirvo_e},
    {0x1013, quon_bemla_a},      {0x1014, quon_bemla_a},      {0x1018, quon_bemla_a},
    {0x1076, quon_bemla_b},      {0x1077, quon_bemla_b},      {0x1078, quon_bemla_b},      {0x107C, quon_bemla_b},
    {0x1019, quon_bemla_c},      {0x101A, quon_bemla_c},
    {0x1075, quon_bemla_d},
    {0x105E, quon_tobri_a},      {0x105F, quon_tobri_a},      {0x1060, quon_tobri_a},      {0x10A0, quon_tobri_a},
    {0x10A1, quon_tobri_a},      {0x10A4, quon_tobri_a},      {0x10A5, quon_tobri_a},      {0x10BC, quon_tobri_a},
    {0x10C1, quon_tobri_a},      {0x10D5, quon_tobri_a},      {0x10D9, quon_tobri_a},      {0x10DA, quon_tobri_a},
    {0x107D, quon_tobri_b},      {0x107E, quon_tobri_b},      {0x107F, quon_tobri_b},      {0x10B9, quon_tobri_b},
    {0x108B, quon_tobri_c},      {0x108C, quon_tobri_c},      {0x109A, quon_tobri_c},
    {0x10D3, quon_tobri_d},      {0x10F6, quon_tobri_d},      {0xF0F3, quon_tobri_d},
    {0x150C, quon_tobri_e},
    {0x1096, quon_ivtor},        {0x1098, quon_ivtor},        {0x10BA, quon_ivtor},        {0x10BB, quon_ivtor},
    {0x1049, quon_pelk8lan_a},   {0x104A, quon_pelk8lan_a},   {0x104B, quon_pelk8lan_a},   {0x104C, quon_pelk8lan_a},
    {0x104D, quon_pelk8lan_a},   {0x10C4, quon_pelk8lan_a},   {0x10C5, quon_pelk8lan_a},   {0x1501, quon_pelk8lan_a},
    {0x10BD, quon_pelk8lan_b},   {0x10BF, quon_pelk8lan_b},   {0x10C0, quon_pelk8lan_b},   {0x10C2, quon_pelk8lan_b},
    {0x10C3, quon_pelk8lan_b},   {0x10CB, quon_pelk8lan_b},   {0x10CC, quon_pelk8lan_b},   {0x10CD, quon_pelk8lan_b},
    {0x10CE, quon_pelk8lan_b},   {0x10E5, quon_pelk8lan_b},   {0x10F5, quon_pelk8lan_b},   {0x294C, quon_pelk8lan_b},
    {0x10DE, quon_pelk8lan_c},   {0x10DF, quon_pelk8lan_c},   {0x1525, quon_pelk8lan_c},   {0xF0FC, quon_pelk8lan_c},
    {0xF0FD, quon_pelk8lan_c},   {0xF0FE, quon_pelk8lan_c},
    {0x10EA, quon_pelk8lan_d},   {0x10EB, quon_pelk8lan_d},   {0x10EF, quon_pelk8lan_d},   {0x10F0, quon_pelk8lan_d},
    {0x1506, quon_pelk8lan_d},   {0x1519, quon_pelk8lan_d},
    {0x1502, quon_pelk8lan_e},   {0x1503, quon_pelk8lan_e},
    {0x153A, quon_pelk8lan_f},   {0x153B, quon_pelk8lan_f},   {0x1559, quon_pelk8lan_f},   {0x155A, quon_pelk8lan_f},
    {0x10A7, quon_yamsi_a},      {0x10A9, quon_yamsi_a},      {0x10AA, quon_yamsi_a},      {0x10AC, quon_yamsi_a},
    {0x10D6, quon_yamsi_a},      {0x10E2, quon_yamsi_a},      {0xF0E0, quon_yamsi_a},
    {0x10C9, quon_yamsi_b},      {0x10E6, quon_yamsi_b},      {0x10E7, quon_yamsi_b},      {0x10E8, quon_yamsi_b},
    {0x150A, quon_yamsi_b},      {0x150D, quon_yamsi_b},      {0x1518, quon_yamsi_b},      {0x1526, quon_yamsi_b},
    {0xF0E1, quon_yamsi_b},
    {0x0436, quon_yamsi_c},      {0x0438, quon_yamsi_c},      {0x043A, quon_yamsi_c},      {0x043C, quon_yamsi_c},
    {0x0440, quon_yamsi_c},      {0x1509, quon_yamsi_c},      {0x150E, quon_yamsi_c},      {0x150F, quon_yamsi_c},
    {0x1510, quon_yamsi_c},      {0x1511, quon_yamsi_c},      {0x1516, quon_yamsi_c},      {0x1527, quon_yamsi_c},
    {0xF0E2, quon_yamsi_c},
    {0x151F, quon_yamsi_d},      {0x1521, quon_yamsi_d},      {0x1522, quon_yamsi_d},      {0x1523, quon_yamsi_d},
    {0x1524, quon_yamsi_d},      {0x1546, quon_yamsi_d},      {0xF0F8, quon_yamsi_d},      {0xF0F9, quon_yamsi_d},
    {0x1F40, quon_yamsi_e},      {0x1F41, quon_yamsi_e},      {0x1F43, quon_yamsi_e},      {0x1F45, quon_yamsi_e},
    {0x1531, quon_sabro_a},      {0x1533, quon_sabro_a},      {0x1534, quon_sabro_a},      {0x1535, quon_sabro_a},
    {0x1536, quon_sabro_a},      {0x1537, quon_sabro_a},      {0x1538, quon_sabro_a},      {0x157B, quon_sabro_a},
    {0x157C, quon_sabro_a},      {0xF0F0, quon_sabro_a},
    {0x1532, quon_sabro_b},      {0x1539, quon_sabro_b},      {0xF0F1, quon_sabro_b},
    {0x10CA, quon_vf_a},         {0x152D, quon_vf_a},
    {0x1520, quon_vf_b},         {0x152F, quon_vf_b},
};
// The count comes from the array itself, so adding or removing a row needs no other change for the
// search in quon_set_mac_type.
const uint32_t quon_device_table_rows = sizeof(quon_device_table) / sizeof(quon_device_table[0]);

// Turns the device id into a hardware type by a linear search. hw->device_id must be filled in
// beforehand. The first match wins, so a second row with the same id would never be reached. For
// example, id 0x1533 stores quon_sabro_a in hw->mac.type.
int32_t quon_set_mac_type(quon_hw *hw) {
  QUON_TRACE();
  for (uint32_t i = 0; i < quon_device_table_rows; ++i) {
    if (quon_device_table[i].device_id == hw->device_id) {
      hw->mac.type = quon_device_table[i].type;
      return QUON_SUCCESS;
    }
  }
  // With no matching row hw->mac.type keeps whatever it held before, so the caller must look at
  // the status before using the type.
  return QUON_ERR_MAC_INIT;
}

// Picks the family by walking up the enumerators. Each test gives only an upper bound, because the
// earlier tests have already taken the lower types: quon_tirvo_c fails the dunsa and felko tests
// and stops at the quon_tirvo_e bound. This depends on the order of quon_mac_type, so a new type
// must sit inside its family's span, and a new last member of a family needs its bound moved here.
quon_family_filler quon_family_filler_of(quon_mac_type type) {
  if (type == quon_dunsa) return quon_init_function_pointers_dunsa;
  if (type <= quon_felko_b) return quon_init_function_pointers_felko;
  if (type <= quon_tirvo_e) return quon_init_function_pointers_tirvo;
  if (type <= quon_bemla_d) return quon_init_function_pointers_bemla;
  if (type <= quon_tobri_e) return quon_init_function_pointers_tobri;
  // An equality test is enough because this family has a single type; a second one would need a
  // range bound like its neighbours.
  if (type == quon_ivtor) return quon_init_function_pointers_ivtor;
  if (type <= quon_pelk8lan_f) return quon_init_function_pointers_pelk8lan;
  if (type <= quon_yamsi_e) return quon_init_function_pointers_yamsi;
  if (type <= quon_sabro_b) return quon_init_function_pointers_sabro;
  // Whatever lies above quon_sabro_b ends here, even a value beyond the last enumerator, so the
  // caller has to check the range first, as quon_setup_init_funcs does.
  return quon_init_function_pointers_vf;
}

// Builds the operation tables in layers: find the type, check that registers can be reached,
// install the generic operations, then let the family filler store its own. With init_device set
// it goes on to run the four parameter routines the tables now point to. A failed type lookup or
// register check returns before any filler has run.
int32_t quon_setup_init_funcs(quon_hw *hw, bool init_device) {
  QUON_TRACE();
  int32_t status = quon_set_mac_type(hw);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("ERROR: MAC type could not be set properly.\n");
    return status;
  }
  // Every register access goes through the adapter's register slots: an
  // adapter without a mapped register window may still reach its
  // registers through the PCI configuration window.
  if (hw->reg_base == nullptr && !quon_registers_through_config_window(hw)) {
    // The type has already been stored at this point, but no operation slot has been touched yet.
    QUON_DEBUG("ERROR: Registers not mapped\n");
    return QUON_ERR_CONFIG;
  }
  // The generic fillers must run before the family filler. The later store to a slot is the one
  // that stays, so the reverse order could replace family operations with generic ones.
  quon_init_mac_ops_generic(hw);
  quon_init_phy_ops_generic(hw);
  quon_init_nvm_ops_generic(hw);
  quon_init_mbx_ops_generic(hw);
  // This range check protects the fall-through in quon_family_filler_of, which would hand a type
  // above quon_vf_b the vf filler. A rejected type leaves the generic operations installed and
  // returns QUON_ERR_CONFIG.
  if (hw->mac.type < quon_dunsa || hw->mac.type > quon_vf_b) {
    QUON_DEBUG("Hardware not supported\n");
    status = QUON_ERR_CONFIG;
  } else {
    // The first call only looks up the filler; the second pair of parentheses runs it on hw.
    quon_family_filler_of(hw->mac.type)(hw);
  }
  // A caller that passes init_device as false gets filled tables but no parameter set-up, and has
  // to call the quon_init_*_params functions itself when it needs them.
  if (status != QUON_SUCCESS || !init_device) return status;
  // The order is MAC, NVM, PHY, mailbox. Each step runs only if the one before succeeded, so the
  // first failure is the status returned and the later parts stay without their parameters.
  status = quon_init_mac_params(hw);
  if (status == QUON_SUCCESS) status = quon_init_nvm_params(hw);
  if (status == QUON_SUCCESS) status = quon_init_phy_params(hw);
  if (status == QUON_SUCCESS) status = quon_init_mbx_params(hw);
  return status;
}

// Unlike some wrappers further down, an empty slot is an error here: without the family's routine
// the MAC parameters would stay unset while the caller believed the set-up was done. A failure
// status from the routine is logged and passed on unchanged.
int32_t quon_init_mac_params(quon_hw *hw) {
  QUON_TRACE();
  if (hw->mac.ops.init_mac_params == nullptr) {
    QUON_DEBUG("mac.init_mac_params was NULL\n");
    return QUON_ERR_CONFIG;
  }
  int32_t status = hw->mac.ops.init_mac_params(hw);
  if (status != QUON_SUCCESS) QUON_DEBUG("MAC Initialization Error\n");
  return status;
}

int32_t quon_init_nvm_params(quon_hw *hw) {
  QUON_TRACE();
  // This is stored before the family's routine runs, so that routine can replace the 10 with its
  // own value; moving it below the call would overwrite such a choice. It is also stored when the
  // slot turns out to be empty.
  hw->nvm.spi_page_delay_ms = 10;
  if (hw->nvm.ops.init_nvm_params == nullptr) {
    QUON_DEBUG("nvm.init_nvm_params was NULL\n");
    return QUON_ERR_CONFIG;
  }
  int32_t status = hw->nvm.ops.init_nvm_params(hw);
  if (status != QUON_SUCCESS) QUON_DEBUG("NVM Initialization Error\n");
  return status;
}

// Follows the same pattern as quon_init_mac_params. When called from quon_setup_init_funcs it runs
// after the MAC and NVM parameters have been set up.
int32_t quon_init_phy_params(quon_hw *hw) {
  QUON_TRACE();
  if (hw->phy.ops.init_phy_params == nullptr) {
    QUON_DEBUG("phy.init_phy_params was NULL\n");
    return QUON_ERR_CONFIG;
  }
  int32_t status = hw->phy.ops.init_phy_params(hw);
  if (status != QUON_SUCCESS) QUON_DEBUG("PHY Initialization Error\n");
  return status;
}

// This is the last parameter step, and an empty slot is an error here too. A family without a
// mailbox therefore still needs some routine in init_mbx_params, or the whole set-up fails when
// init_device is true.
int32_t quon_init_mbx_params(quon_hw *hw) {
  QUON_TRACE();
  if (hw->mbx.ops.init_mbx_params == nullptr) {
    QUON_DEBUG("mbx.init_mbx_params was NULL\n");
    return QUON_ERR_CONFIG;
  }
  int32_t status = hw->mbx.ops.init_mbx_params(hw);
  if (status != QUON_SUCCESS) QUON_DEBUG("Mailbox Initialization Error\n");
  return status;
}

// ------------------------------------------------------------ wrappers
// Each reads its slot at the time of the call: a generation may swap a
// slot while it runs.
#define QUON_SLOT(member, slot, empty, ...) \
  do {                                      \
    if (hw->member.ops.slot == nullptr) return empty; \
    return hw->member.ops.slot(hw __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)
// Like QUON_SLOT, this uses the name hw from the enclosing function, so it works only where a
// parameter has that name. __VA_OPT__ adds the comma only when there are further arguments:
// quon_clear_vfta calls the slot with (hw), quon_write_vfta with (hw, offset, value). An empty
// slot is skipped silently. The do/while wrapper makes the expansion a single statement that takes
// a semicolon.
#define QUON_SLOT_VOID(member, slot, ...) \
  do {                                    \
    if (hw->member.ops.slot != nullptr) hw->member.ops.slot(hw __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)

// The third macro argument is what the caller gets when the slot is empty. Here it is
// QUON_SUCCESS, so a family that stores no bus query doesn't make its callers fail.
int32_t quon_get_bus_info(quon_hw *hw) { QUON_SLOT(mac, get_bus_info, QUON_SUCCESS); }
void quon_clear_vfta(quon_hw *hw) { QUON_SLOT_VOID(mac, clear_vfta); }
void quon_write_vfta(quon_hw *hw, uint32_t offset, uint32_t value) { QUON_SLOT_VOID(mac, write_vfta, offset, value); }
void quon_update_mc_addr_list(quon_hw *hw, uint8_t *list, uint32_t count) {
  QUON_SLOT_VOID(mac, update_mc_addr_list, list, count);
}
// An empty slot is an error here, since reporting success would suggest that the link had been
// checked.
int32_t quon_check_for_link(quon_hw *hw) { QUON_SLOT(mac, check_for_link, QUON_ERR_CONFIG); }
// With no operation to ask, the answer is false, so callers take the path for management mode
// being off.
bool quon_check_mng_mode(quon_hw *hw) { QUON_SLOT(mac, check_mng_mode, false); }
// Goes straight to the generic function rather than through a table, so a generation can't change
// this behaviour by storing an operation. The other wrappers that name a _generic function work
// the same way, apart from quon_read_mac_addr, which tries its slot first.
int32_t quon_mng_write_dhcp_info(quon_hw *hw, uint8_t *buffer, uint16_t length) {
  return quon_mng_write_dhcp_info_generic(hw, buffer, length);
}
// Reset, hardware start, link set-up and the speed query have no harmless default, so an empty
// slot gives QUON_ERR_CONFIG in this wrapper and the three after it.
int32_t quon_reset_hw(quon_hw *hw) { QUON_SLOT(mac, reset_hw, QUON_ERR_CONFIG); }
int32_t quon_init_hw(quon_hw *hw) { QUON_SLOT(mac, init_hw, QUON_ERR_CONFIG); }
int32_t quon_setup_link(quon_hw *hw) { QUON_SLOT(mac, setup_link, QUON_ERR_CONFIG); }
// The slot is called get_link_up_info, not get_speed_and_duplex. If it is empty, speed and duplex
// are not written, so read them only after QUON_SUCCESS.
int32_t quon_get_speed_and_duplex(quon_hw *hw, uint16_t *speed, uint16_t *duplex) {
  QUON_SLOT(mac, get_link_up_info, QUON_ERR_CONFIG, speed, duplex);
}
// The LED operations are optional: an empty slot in this wrapper or the five below it counts as
// success, and no LED work is done.
int32_t quon_setup_led(quon_hw *hw) { QUON_SLOT(mac, setup_led, QUON_SUCCESS); }
int32_t quon_cleanup_led(quon_hw *hw) { QUON_SLOT(mac, cleanup_led, QUON_SUCCESS); }
int32_t quon_blink_led(quon_hw *hw) { QUON_SLOT(mac, blink_led, QUON_SUCCESS); }
int32_t quon_id_led_init(quon_hw *hw) { QUON_SLOT(mac, id_led_init, QUON_SUCCESS); }
int32_t quon_led_on(quon_hw *hw) { QUON_SLOT(mac, led_on, QUON_SUCCESS); }
int32_t quon_led_off(quon_hw *hw) { QUON_SLOT(mac, led_off, QUON_SUCCESS); }
void quon_reset_adaptive(quon_hw *hw) { quon_reset_adaptive_generic(hw); }
void quon_update_adaptive(quon_hw *hw) { quon_update_adaptive_generic(hw); }
int32_t quon_disable_pcie_master(quon_hw *hw) { return quon_disable_pcie_master_generic(hw); }
void quon_config_collision_dist(quon_hw *hw) { QUON_SLOT_VOID(mac, config_collision_dist); }
// The status-free form means a caller can't tell a written address from a skipped call; read the
// slot itself if that matters.
void quon_rar_set(quon_hw *hw, uint8_t *address, uint32_t index) { QUON_SLOT_VOID(mac, rar_set, address, index); }
int32_t quon_validate_mdi_setting(quon_hw *hw) { QUON_SLOT(mac, validate_mdi_setting, QUON_SUCCESS); }
uint32_t quon_hash_mc_addr(quon_hw *hw, uint8_t *address) { return quon_hash_mc_addr_generic(hw, address); }
// With an empty slot the address buffer keeps its old contents, and the void return gives no hint
// of it, so callers should start with a known value in the buffer.
void quon_get_mac_addr(quon_hw *hw, uint8_t *address) { QUON_SLOT_VOID(mac, get_mac_addr, address); }
void quon_clear_hw_cntrs(quon_hw *hw) { QUON_SLOT_VOID(mac, clear_hw_cntrs); }
int32_t quon_check_polarity(quon_hw *hw) { QUON_SLOT(phy, check_polarity, QUON_SUCCESS); }
int32_t quon_force_mac_fc(quon_hw *hw) { return quon_force_mac_fc_generic(hw); }
int32_t quon_check_downshift(quon_hw *hw) { return quon_check_downshift_generic(hw); }
int32_t quon_read_ilvr_reg(quon_hw *hw, uint32_t offset, uint16_t *data) {
  return quon_read_ilvr_reg_generic(hw, offset, data);
}
int32_t quon_write_ilvr_reg(quon_hw *hw, uint32_t offset, uint16_t data) {
  return quon_write_ilvr_reg_generic(hw, offset, data);
}
bool quon_enable_tx_pkt_filtering(quon_hw *hw) { return quon_enable_tx_pkt_filtering_generic(hw); }
int32_t quon_mng_host_if_write(quon_hw *hw, uint8_t *buffer, uint16_t length, uint16_t offset, uint8_t *sum) {
  return quon_mng_host_if_write_generic(hw, buffer, length, offset, sum);
}
int32_t quon_mng_write_cmd_header(quon_hw *hw, uint8_t *header) { return quon_mng_write_cmd_header_generic(hw, header); }
int32_t quon_mng_enable_host_if(quon_hw *hw) { return quon_mng_enable_host_if_generic(hw); }
int32_t quon_set_obff_timer(quon_hw *hw, uint32_t timer) { QUON_SLOT(mac, set_obff_timer, QUON_SUCCESS, timer); }
// An empty slot yields QUON_SUCCESS, which lets a caller that stops on other statuses carry on
// with its reset.
int32_t quon_check_reset_block(quon_hw *hw) { QUON_SLOT(phy, check_reset_block, QUON_SUCCESS); }
// With an empty read_reg slot this returns QUON_SUCCESS and leaves *data as it was. Set *data
// beforehand if the code after the call depends on it.
int32_t quon_read_phy_reg(quon_hw *hw, uint32_t offset, uint16_t *data) {
  QUON_SLOT(phy, read_reg, QUON_SUCCESS, offset, data);
}
int32_t quon_write_phy_reg(quon_hw *hw, uint32_t offset, uint16_t data) {
  QUON_SLOT(phy, write_reg, QUON_SUCCESS, offset, data);
}
void quon_release_phy(quon_hw *hw) { QUON_SLOT_VOID(phy, release); }
// Pairs with quon_release_phy. Both accept an empty slot, so shared code can use one acquire and
// release sequence even for a family that stores no locking operations. Release only after acquire
// returned QUON_SUCCESS.
int32_t quon_acquire_phy(quon_hw *hw) { QUON_SLOT(phy, acquire, QUON_SUCCESS); }
int32_t quon_cfg_on_link_up(quon_hw *hw) { QUON_SLOT(phy, cfg_on_link_up, QUON_SUCCESS); }
int32_t quon_get_cable_length(quon_hw *hw) { QUON_SLOT(phy, get_cable_length, QUON_SUCCESS); }
int32_t quon_get_phy_info(quon_hw *hw) { QUON_SLOT(phy, get_phy_info, QUON_SUCCESS); }
int32_t quon_phy_hw_reset(quon_hw *hw) { QUON_SLOT(phy, phy_hw_reset, QUON_SUCCESS); }
int32_t quon_phy_sw_reset(quon_hw *hw) { QUON_SLOT(phy, phy_sw_reset, QUON_SUCCESS); }
// The D0 and D3 variants use separate slots, so a family can fill one and leave the other empty.
int32_t quon_set_d0_lplu_state(quon_hw *hw, bool active) { QUON_SLOT(phy, set_d0_lplu_state, QUON_SUCCESS, active); }
int32_t quon_set_d3_lplu_state(quon_hw *hw, bool active) { QUON_SLOT(phy, set_d3_lplu_state, QUON_SUCCESS, active); }
// Here an empty slot leads to the generic reader instead of a fixed status, so the call reads an
// address either way. A family fills the slot only when it needs a different way to read it.
int32_t quon_read_mac_addr(quon_hw *hw) {
  if (hw->mac.ops.read_mac_addr != nullptr) return hw->mac.ops.read_mac_addr(hw);
  return quon_read_mac_addr_generic(hw);
}
int32_t quon_read_pba_string(quon_hw *hw, uint8_t *buffer, uint32_t size) {
  return quon_read_pba_string_generic(hw, buffer, size);
}
int32_t quon_read_pba_length(quon_hw *hw, uint32_t *length) { return quon_read_pba_length_generic(hw, length); }
int32_t quon_read_pba_num(quon_hw *hw, uint32_t *number) { return quon_read_pba_num_generic(hw, number); }
// A missing checksum operation is an error, so an image that was never checked isn't reported as
// valid.
int32_t quon_validate_nvm_checksum(quon_hw *hw) { QUON_SLOT(nvm, validate, QUON_ERR_CONFIG); }
int32_t quon_update_nvm_checksum(quon_hw *hw) { QUON_SLOT(nvm, update, QUON_ERR_CONFIG); }
void quon_reload_nvm(quon_hw *hw) { QUON_SLOT_VOID(nvm, reload); }
// In contrast to quon_read_phy_reg, an empty slot fails here, so a caller that checks the status
// won't use words that were never read.
int32_t quon_read_nvm(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_SLOT(nvm, read, QUON_ERR_CONFIG, offset, words, data);
}
// An empty write slot counts as success, while an empty read slot is an error. QUON_SUCCESS
// therefore proves a store only for a family that fills the slot.
int32_t quon_write_nvm(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_SLOT(nvm, write, QUON_SUCCESS, offset, words, data);
}
// The four protected-block wrappers give QUON_ERR_CONFIG when their slot is empty, so a caller can
// take that status as a sign that the family may not support protected blocks. Output arguments
// are untouched in that case.
int32_t quon_get_protected_block_size(quon_hw *hw, quon_nvm_block *block, uint16_t *image, uint32_t image_words) {
  QUON_SLOT(nvm, get_protected_block_size, QUON_ERR_CONFIG, block, image, image_words);
}
int32_t quon_get_protected_blocks(quon_hw *hw, quon_nvm_block *blocks, uint16_t *count, uint32_t selector,
                                  uint16_t *image, uint32_t image_words) {
  QUON_SLOT(nvm, get_protected_blocks, QUON_ERR_CONFIG, blocks, count, selector, image, image_words);
}
int32_t quon_read_protected_blocks(quon_hw *hw, quon_nvm_block *blocks, uint16_t count, uint16_t *image,
                                   uint32_t image_words) {
  QUON_SLOT(nvm, read_protected_blocks, QUON_ERR_CONFIG, blocks, count, image, image_words);
}
int32_t quon_write_protected_blocks(quon_hw *hw, quon_nvm_block *blocks, uint16_t count, uint16_t *image,
                                    uint32_t image_words) {
  QUON_SLOT(nvm, write_protected_blocks, QUON_ERR_CONFIG, blocks, count, image, image_words);
}
// Only the low eight bits of data get through: 0x1A5 is passed on as 0xA5. The wider parameter
// spares callers a cast, but they must keep the value within 0xFF.
int32_t quon_write_8bit_ctrl_reg(quon_hw *hw, uint32_t reg, uint32_t offset, uint32_t data) {
  // The control register takes one data byte beside the index.
  return quon_write_8bit_ctrl_reg_generic(hw, reg, offset, (uint8_t)data);
}
// Powering up is optional but link set-up is not. The PHY is powered first so that quon_setup_link
// works on a running one, and the returned status is that of the link set-up alone, including
// QUON_ERR_CONFIG when setup_link is empty.
int32_t quon_power_up_phy(quon_hw *hw) {
  if (hw->phy.ops.power_up != nullptr) hw->phy.ops.power_up(hw);
  return quon_setup_link(hw);
}
// This is not a full mirror of quon_power_up_phy: it calls the one slot and does nothing to the
// link set-up.
void quon_power_down_phy(quon_hw *hw) { QUON_SLOT_VOID(phy, power_down); }
void quon_power_up_serdes_link(quon_hw *hw) { QUON_SLOT_VOID(mac, power_up_serdes); }
void quon_shutdown_serdes_link(quon_hw *hw) { QUON_SLOT_VOID(mac, shutdown_serdes); }
// Sensor support is optional, so an empty slot is a success and no readings are taken; the same
// holds for the threshold set-up below.
int32_t quon_get_thermal_sensor_data(quon_hw *hw) { QUON_SLOT(mac, get_thermal_sensor_data, QUON_SUCCESS); }
int32_t quon_init_thermal_sensor_thresh(quon_hw *hw) { QUON_SLOT(mac, init_thermal_sensor_thresh, QUON_SUCCESS); }
