// The older controller generations: the oldest MAC with its own register
// map, the first and second PCI generations, the TBI generation, the
// client PCI Express generations and the server interconnect generation.
#pragma once

#include "adapters/module0/shared/quon_hw.h"

// phy.type of a MAC without a PHY of its own.
constexpr uint32_t kQuonPhyNone = 1;

// ------------------------------------------------------------ oldest generation
uint32_t quon_dunsa_rar_offset(uint32_t index);
int32_t quon_init_mac_params_dunsa(quon_hw *hw);
int32_t quon_init_nvm_params_dunsa(quon_hw *hw);
int32_t quon_init_phy_params_dunsa(quon_hw *hw);
int32_t quon_get_bus_info_dunsa(quon_hw *hw);
int32_t quon_reset_hw_dunsa(quon_hw *hw);
int32_t quon_init_hw_dunsa(quon_hw *hw);
int32_t quon_setup_link_dunsa(quon_hw *hw);
int32_t quon_led_on_dunsa(quon_hw *hw);
int32_t quon_led_off_dunsa(quon_hw *hw);
void quon_rar_set_dunsa(quon_hw *hw, uint8_t *address, uint32_t index);
void quon_clear_hw_cntrs_dunsa(quon_hw *hw);
int32_t quon_read_mac_addr_dunsa(quon_hw *hw);
