// The PF/VF mailbox: raw and checked operations of both sides, and the
// virtual functions' family record.
#pragma once

#include "adapters/gigabit/shared/quon_hw.h"
#include "adapters/gigabit/shared/quon_regs.h"

constexpr uint16_t QUON_VFMAILBOX_SIZE = 16;
constexpr uint16_t QUON_PF_MAILBOXES = 16;  // VFs the PF's indication registers hold

// Message word 0.
constexpr uint32_t QUON_VT_MSGTYPE_CTS = 0x20000000;
constexpr uint32_t QUON_VT_MSGTYPE_NACK = 0x40000000;
constexpr uint32_t QUON_VT_MSGTYPE_ACK = 0x80000000;
constexpr uint32_t QUON_VF_RESET = 1;
constexpr uint32_t QUON_VF_SET_MAC_ADDR = 2;
constexpr uint32_t QUON_VF_SET_MULTICAST = 3;
constexpr uint32_t QUON_VF_SET_VLAN = 4;
constexpr uint32_t QUON_VF_SET_LPE = 5;
constexpr uint32_t QUON_VF_SET_PROMISC = 6;
constexpr uint32_t QUON_VF_MC_OVERFLOW = 0x800000;
constexpr uint32_t QUON_VF_MAX_MC_HASHES = 30;
constexpr uint32_t QUON_VF_MC_HASH_MASK = 0xFFF;        // each hash, two to a message word
constexpr uint32_t QUON_VF_SET_VLAN_ADD = 1u << 16;     // in the VLAN request: add, else remove

// The family area of the virtual functions.
struct quon_vf_family {
  uint32_t vf_number;
  uint32_t mbx_ctrl_sticky;  // bits the VF control register lost to a read
};
inline quon_vf_family *quon_vf_of(quon_hw *hw) { return (quon_vf_family *)hw->family.bytes; }

int32_t quon_read_mbx(quon_hw *hw, uint32_t *message, uint16_t count, uint16_t id);
int32_t quon_write_mbx(quon_hw *hw, uint32_t *message, uint16_t count, uint16_t id);
int32_t quon_check_for_msg(quon_hw *hw, uint16_t id);
int32_t quon_check_for_ack(quon_hw *hw, uint16_t id);
int32_t quon_check_for_rst(quon_hw *hw, uint16_t id);

int32_t quon_init_mbx_params_vf(quon_hw *hw);
int32_t quon_init_mbx_params_pf(quon_hw *hw);

uint32_t quon_read_mbx_ctrl_vf(quon_hw *hw);
int32_t quon_test_mbx_bits_vf(quon_hw *hw, uint32_t mask);
int32_t quon_obtain_mbx_lock_vf(quon_hw *hw);
int32_t quon_test_and_clear_mbx_bits_pf(quon_hw *hw, uint32_t mask);
int32_t quon_obtain_mbx_lock_pf(quon_hw *hw, uint16_t vf);
int32_t quon_read_mbx_vf(quon_hw *hw, uint32_t *message, uint16_t count, uint16_t id);
int32_t quon_write_mbx_vf(quon_hw *hw, uint32_t *message, uint16_t count, uint16_t id);
int32_t quon_check_for_msg_vf(quon_hw *hw, uint16_t id);
int32_t quon_check_for_ack_vf(quon_hw *hw, uint16_t id);
int32_t quon_check_for_rst_vf(quon_hw *hw, uint16_t id);
int32_t quon_read_mbx_pf(quon_hw *hw, uint32_t *message, uint16_t count, uint16_t id);
int32_t quon_write_mbx_pf(quon_hw *hw, uint32_t *message, uint16_t count, uint16_t id);
int32_t quon_check_for_msg_pf(quon_hw *hw, uint16_t id);
int32_t quon_check_for_ack_pf(quon_hw *hw, uint16_t id);
int32_t quon_check_for_rst_pf(quon_hw *hw, uint16_t id);
