// The manageability firmware's host interface: commands, DHCP information,
// the cookie, pass-through, firmware loading and direct window access.
#pragma once

#include "adapters/gigabit/shared/quon_hw.h"

// The 8-byte header at the start of every host-interface command.
struct quon_host_mng_command_header {
  uint8_t command_id;
  uint8_t checksum;
  uint16_t reserved1;
  uint16_t reserved2;
  uint16_t command_length;
};
static_assert(sizeof(quon_host_mng_command_header) == 8, "command header layout");

uint8_t quon_calculate_checksum(const uint8_t *buffer, uint32_t length);
int32_t quon_mng_enable_host_if_generic(quon_hw *hw);
bool quon_check_mng_mode_generic(quon_hw *hw);
bool quon_enable_tx_pkt_filtering_generic(quon_hw *hw);
int32_t quon_mng_write_cmd_header_generic(quon_hw *hw, uint8_t *header);
int32_t quon_mng_host_if_write_generic(quon_hw *hw, uint8_t *buffer, uint16_t length, uint16_t offset, uint8_t *sum);
int32_t quon_mng_write_dhcp_info_generic(quon_hw *hw, uint8_t *buffer, uint16_t length);
bool quon_enable_mng_pass_thru(quon_hw *hw);
int32_t quon_host_interface_command(quon_hw *hw, uint32_t *buffer, uint32_t length);
int32_t quon_load_firmware(quon_hw *hw, uint32_t *buffer, uint32_t length);
int32_t quon_flex_read(quon_hw *hw, uint32_t offset, uint8_t *buffer, uint32_t length);
int32_t quon_flex_write(quon_hw *hw, uint32_t offset, uint8_t *buffer, uint32_t length);
