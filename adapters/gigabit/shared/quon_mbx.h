// The PF/VF mailbox: raw and checked operations of both sides, and the
// virtual functions' family record.
#pragma once

#include "adapters/gigabit/shared/quon_hw.h"

// Register layout of both sides.
constexpr uint32_t QUON_VMAILBOX = 0x00C40;          // VF mailbox control
constexpr uint32_t QUON_VMBMEM = 0x00800;            // VF mailbox memory
constexpr uint32_t QUON_PMAILBOX = 0x00C00;          // PF mailbox control, + 4 x VF
constexpr uint32_t QUON_PMBMEM = 0x00800;            // PF view, + 0x40 x VF
constexpr uint32_t QUON_MBVFICR = 0x00C80;           // VF requests and acknowledgements
constexpr uint32_t QUON_VFLRE = 0x00C88;             // VF reset indications
constexpr uint32_t QUON_VMAILBOX_REQ = 0x01;
constexpr uint32_t QUON_VMAILBOX_ACK = 0x02;
constexpr uint32_t QUON_VMAILBOX_VFU = 0x04;
constexpr uint32_t QUON_VMAILBOX_PFSTS = 0x10;
constexpr uint32_t QUON_VMAILBOX_PFACK = 0x20;
constexpr uint32_t QUON_VMAILBOX_RSTI = 0x40;
constexpr uint32_t QUON_VMAILBOX_RSTD = 0x80;
constexpr uint32_t QUON_VMAILBOX_R2C_BITS = 0xB0;  // cleared by the read
constexpr uint32_t QUON_PMAILBOX_STS = 0x01;
constexpr uint32_t QUON_PMAILBOX_ACK = 0x02;
constexpr uint32_t QUON_PMAILBOX_PFU = 0x08;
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
