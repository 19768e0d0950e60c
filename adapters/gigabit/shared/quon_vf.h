// The virtual functions' generation: parameters and the requests to the PF.
#pragma once

#include "adapters/gigabit/shared/quon_hw.h"

int32_t quon_init_mac_params_vf(quon_hw *hw);
int32_t quon_init_nvm_params_vf(quon_hw *hw);
int32_t quon_init_phy_params_vf(quon_hw *hw);
// Shares the signature of the acquire operations, as quon_skip_release_vf does that of the release
// ones, so the two can fill a pair of lock slots.
int32_t quon_refuse_acquire_vf(quon_hw *hw);
void quon_skip_release_vf(quon_hw *hw);

int32_t quon_get_bus_info_pcie_vf(quon_hw *hw);
int32_t quon_setup_link_vf(quon_hw *hw);
int32_t quon_reset_hw_vf(quon_hw *hw);
int32_t quon_init_hw_vf(quon_hw *hw);
// Returns nothing, so a caller cannot learn from this call whether the request succeeded.
void quon_request_mac_addr_vf(quon_hw *hw, uint8_t *address, uint32_t index);
int32_t quon_restore_mac_addr_vf(quon_hw *hw);
int32_t quon_send_request_vf(quon_hw *hw, uint32_t *message, uint16_t count);
uint32_t quon_hash_mc_addr_vf(quon_hw *hw, const uint8_t *address);
void quon_update_mc_addr_list_vf(quon_hw *hw, uint8_t *list, uint32_t count);
int32_t quon_request_vlan_vf(quon_hw *hw, uint32_t vlan, bool add);
int32_t quon_request_max_frame_vf(quon_hw *hw, uint32_t size);
int32_t quon_request_promisc_vf(quon_hw *hw, uint32_t mode);
// The results come back through the two pointers; the return value carries only the status.
int32_t quon_get_link_up_info_vf(quon_hw *hw, uint16_t *speed, uint16_t *duplex);
int32_t quon_check_for_link_vf(quon_hw *hw);
