// The virtual function's shared code: its operation table, the reset
// handshake and requests to the physical function over the mailbox, and
// the map from a virtual function's register offsets to the physical
// function's.
#pragma once

#include "adapters/tengig/shared/zorb_type.h"

// Queues of a virtual function.
constexpr uint32_t ZORB_VF_QUEUES = 4;

// Mailbox messages from the virtual function.
constexpr uint32_t ZORB_VF_RESET = 0x01;
constexpr uint32_t ZORB_VF_SET_MAC_ADDR = 0x02;
constexpr uint32_t ZORB_VF_SET_MULTICAST = 0x03;
constexpr uint32_t ZORB_VF_SET_VLAN = 0x04;
constexpr uint32_t ZORB_VF_SET_LPE = 0x05;
constexpr uint32_t ZORB_VF_SET_MACVLAN = 0x06;
constexpr uint32_t ZORB_VF_API_NEGOTIATE = 0x08;
constexpr uint32_t ZORB_VT_MSGINFO_SHIFT = 16;
constexpr uint32_t ZORB_VT_MSGTYPE_ACK = 0x80000000u;
constexpr uint32_t ZORB_VT_MSGTYPE_NACK = 0x40000000u;
constexpr uint32_t ZORB_VT_MSGTYPE_CTS = 0x20000000u;
constexpr uint32_t ZORB_VF_MAX_MC_HASHES = 30;
constexpr uint32_t ZORB_VF_PERMADDR_MSG_LEN = 4;

uint32_t zorb_get_vf_register_offset(uint32_t offset, uint32_t vf);

int32_t zorb_init_hw_vf(zorb_hw *hw);
int32_t zorb_reset_hw_vf(zorb_hw *hw);
int32_t zorb_start_hw_vf(zorb_hw *hw);
int32_t zorb_get_mac_addr_vf(zorb_hw *hw, uint8_t *addr);
int32_t zorb_stop_adapter_vf(zorb_hw *hw);
int32_t zorb_setup_link_vf(zorb_hw *hw, zorb_link_speed speed, bool wait);
int32_t zorb_check_link_vf(zorb_hw *hw, zorb_link_speed *speed, bool *up, bool wait);
int32_t zorb_set_rar_vf(zorb_hw *hw, uint32_t index, uint8_t *addr, uint32_t pool, uint32_t enable);
int32_t zorb_set_uc_addr_vf(zorb_hw *hw, uint32_t index, uint8_t *addr);
int32_t zorb_update_mc_addr_list_vf(zorb_hw *hw, uint8_t *list, uint32_t count, zorb_mc_addr_itr next, bool clear);
int32_t zorb_set_vfta_vf(zorb_hw *hw, uint32_t vlan, uint32_t index, bool add);
int32_t zorb_send_word_msg_vf(zorb_hw *hw, uint16_t value);
int32_t zorb_write_msg_read_reply_vf(zorb_hw *hw, uint32_t *msg, uint16_t size);
int32_t zorb_negotiate_api_version_vf(zorb_hw *hw, int32_t version);
