// The mailbox's two ends: the virtual function's single buffer and the
// physical function's buffer per VF, each guarded by a hardware lock bit.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_mbx.h"
#include "adapters/gigabit/shared/quon_osdep.h"

// ------------------------------------------------------------ API
int32_t quon_read_mbx(quon_hw *hw, uint32_t *message, uint16_t count, uint16_t id) {
  QUON_TRACE();
  // A request longer than the mailbox is cut down, not refused. If size were 16, a call for 20
  // words would fill message[0] to message[15], leave the last four as they were and still return
  // the read's own status.
  if (count > hw->mbx.size) count = hw->mbx.size;
  if (hw->mbx.ops.read == nullptr) return QUON_ERR_MBX;
  return hw->mbx.ops.read(hw, message, count, id);
}

int32_t quon_write_mbx(quon_hw *hw, uint32_t *message, uint16_t count, uint16_t id) {
  QUON_TRACE();
  // An oversized write is refused whole, unlike a read, because a shortened message would look
  // complete to the receiver.
  if (count > hw->mbx.size) return QUON_ERR_MBX;
  if (hw->mbx.ops.write == nullptr) return QUON_SUCCESS;
  return hw->mbx.ops.write(hw, message, count, id);
}

int32_t quon_check_for_msg(quon_hw *hw, uint16_t id) {
  QUON_TRACE();
  return hw->mbx.ops.check_for_msg != nullptr ? hw->mbx.ops.check_for_msg(hw, id) : QUON_ERR_MBX;
}

int32_t quon_check_for_ack(quon_hw *hw, uint16_t id) {
  QUON_TRACE();
  return hw->mbx.ops.check_for_ack != nullptr ? hw->mbx.ops.check_for_ack(hw, id) : QUON_ERR_MBX;
}

int32_t quon_check_for_rst(quon_hw *hw, uint16_t id) {
  QUON_TRACE();
  return hw->mbx.ops.check_for_rst != nullptr ? hw->mbx.ops.check_for_rst(hw, id) : QUON_ERR_MBX;
}

namespace {

using Transfer = int32_t (*)(quon_hw *, uint32_t *, uint16_t, uint16_t);
using Check = int32_t (*)(quon_hw *, uint16_t);

// One side's raw operations over the generic posted pair; counters restart.
int32_t Install(quon_hw *hw, uint32_t poll_delay_us, Transfer read, Transfer write, Check msg, Check ack, Check rst) {
  quon_mbx_info &mbx = hw->mbx;
  mbx.timeout = 0;
  mbx.poll_delay_us = poll_delay_us;
  mbx.size = QUON_VFMAILBOX_SIZE;
  mbx.ops.read = read;
  mbx.ops.write = write;
  mbx.ops.read_posted = quon_read_posted_mbx;
  mbx.ops.write_posted = quon_write_posted_mbx;
  mbx.ops.check_for_msg = msg;
  mbx.ops.check_for_ack = ack;
  mbx.ops.check_for_rst = rst;
  mbx.sent_count = mbx.received_count = mbx.ack_count = mbx.request_count = mbx.reset_count = 0;
  return QUON_SUCCESS;
}

}  // namespace

// Both sides take the same buffer size and posted operations. They differ in the raw operations
// and in the poll delay, 500 microseconds here and 0 for the PF.
int32_t quon_init_mbx_params_vf(quon_hw *hw) {
  return Install(hw, 500, quon_read_mbx_vf, quon_write_mbx_vf, quon_check_for_msg_vf, quon_check_for_ack_vf,
                 quon_check_for_rst_vf);
}

// On other generations this returns success and leaves hw->mbx untouched, so success alone does
// not mean that the operations were installed.
int32_t quon_init_mbx_params_pf(quon_hw *hw) {
  // Only these generations carry the PF's end of the mailbox.
  if (hw->mac.type != quon_yamsi_b && hw->mac.type != quon_yamsi_d && hw->mac.type != quon_yamsi_e)
    return QUON_SUCCESS;
  return Install(hw, 0, quon_read_mbx_pf, quon_write_mbx_pf, quon_check_for_msg_pf, quon_check_for_ack_pf,
                 quon_check_for_rst_pf);
}

// ------------------------------------------------------------ VF side
uint32_t quon_read_mbx_ctrl_vf(quon_hw *hw) {
  quon_vf_family *vf = quon_vf_of(hw);
  uint32_t value = quon_read_reg(hw, QUON_VMAILBOX);
  uint32_t kept = vf->mbx_ctrl_sticky;
  vf->mbx_ctrl_sticky |= value & QUON_VMAILBOX_R2C_BITS;
  return value | kept;
}

// Reports whether any bit of mask is set now or was seen by an earlier read, then forgets exactly
// those bits. An indication is therefore reported once, while bits outside mask stay stored for
// their own checks.
int32_t quon_test_mbx_bits_vf(quon_hw *hw, uint32_t mask) {
  uint32_t value = quon_read_mbx_ctrl_vf(hw);
  quon_vf_of(hw)->mbx_ctrl_sticky &= ~mask;
  return (value & mask) != 0 ? QUON_SUCCESS : QUON_ERR_MBX;
}

// The lock is requested by writing VFU and is held only if the bit reads back set. There is one
// attempt and no wait, so a busy mailbox shows up as an error.
int32_t quon_obtain_mbx_lock_vf(quon_hw *hw) {
  quon_write_reg(hw, QUON_VMAILBOX, QUON_VMAILBOX_VFU);
  return (quon_read_mbx_ctrl_vf(hw) & QUON_VMAILBOX_VFU) != 0 ? QUON_SUCCESS : QUON_ERR_MBX;
}

int32_t quon_check_for_msg_vf(quon_hw *hw, uint16_t) {
  if (quon_test_mbx_bits_vf(hw, QUON_VMAILBOX_PFSTS) != QUON_SUCCESS) return QUON_ERR_MBX;
  ++hw->mbx.request_count;
  return QUON_SUCCESS;
}

int32_t quon_check_for_ack_vf(quon_hw *hw, uint16_t) {
  if (quon_test_mbx_bits_vf(hw, QUON_VMAILBOX_PFACK) != QUON_SUCCESS) return QUON_ERR_MBX;
  ++hw->mbx.ack_count;
  return QUON_SUCCESS;
}

// Either reset bit is enough. Both are consumed together, so RSTI and RSTD seen before the same
// check count as one reset.
int32_t quon_check_for_rst_vf(quon_hw *hw, uint16_t) {
  if (quon_test_mbx_bits_vf(hw, QUON_VMAILBOX_RSTI | QUON_VMAILBOX_RSTD) != QUON_SUCCESS) return QUON_ERR_MBX;
  ++hw->mbx.reset_count;
  return QUON_SUCCESS;
}

int32_t quon_write_mbx_vf(quon_hw *hw, uint32_t *message, uint16_t count, uint16_t id) {
  if (quon_obtain_mbx_lock_vf(hw) != QUON_SUCCESS) return QUON_ERR_MBX;
  // Indications left from earlier exchanges would be taken for this one's.
  (void)quon_check_for_msg_vf(hw, id);
  (void)quon_check_for_ack_vf(hw, id);
  // The words must be in the buffer before REQ is written, since REQ is what announces them to the
  // PF. No check of count happens here: quon_write_mbx has already bounded it, and a direct caller
  // must do the same.
  for (uint16_t i = 0; i < count; ++i) quon_write_reg_array(hw, QUON_VMBMEM, i, message[i]);
  ++hw->mbx.sent_count;
  quon_write_reg(hw, QUON_VMAILBOX, QUON_VMAILBOX_REQ);
  return QUON_SUCCESS;
}

int32_t quon_read_mbx_vf(quon_hw *hw, uint32_t *message, uint16_t count, uint16_t) {
  // Taking the lock also reads the control register, but a pending message or ack bit survives in
  // the sticky copy.
  if (quon_obtain_mbx_lock_vf(hw) != QUON_SUCCESS) return QUON_ERR_MBX;
  for (uint16_t i = 0; i < count; ++i) message[i] = quon_read_reg_array(hw, QUON_VMBMEM, i);
  // The ack goes out only after the last word is copied, because it tells the PF that the message
  // has been taken.
  quon_write_reg(hw, QUON_VMAILBOX, QUON_VMAILBOX_ACK);
  ++hw->mbx.received_count;
  return QUON_SUCCESS;
}

// ------------------------------------------------------------ PF side
namespace {

// The indication registers hold 16 VFs; a larger id would reach other
// registers (and memory past the mailboxes), so it is refused.
bool IsVfMailbox(uint16_t vf) { return vf < QUON_PF_MAILBOXES; }

}  // namespace

// The indication is cleared by writing the tested bits back as ones. Only mask is written, so
// indications of other VFs that arrive in between are not lost.
int32_t quon_test_and_clear_mbx_bits_pf(quon_hw *hw, uint32_t mask) {
  if ((quon_read_reg(hw, QUON_MBVFICR) & mask) == 0) return QUON_ERR_MBX;
  quon_write_reg(hw, QUON_MBVFICR, mask);
  return QUON_SUCCESS;
}

// The id is checked before the first register access, which also covers the PF read and write
// below, as both start by taking this lock.
int32_t quon_obtain_mbx_lock_pf(quon_hw *hw, uint16_t vf) {
  if (!IsVfMailbox(vf)) return QUON_ERR_MBX;
  quon_write_reg_array(hw, QUON_PMAILBOX, vf, QUON_PMAILBOX_PFU);
  return (quon_read_reg_array(hw, QUON_PMAILBOX, vf) & QUON_PMAILBOX_PFU) != 0 ? QUON_SUCCESS : QUON_ERR_MBX;
}

int32_t quon_check_for_msg_pf(quon_hw *hw, uint16_t vf) {
  if (!IsVfMailbox(vf)) return QUON_ERR_MBX;
  // Each VF owns one bit in the request group and one in the ack group, found by shifting the
  // group's first bit. For VF 3 the mask is VFREQ << 3.
  if (quon_test_and_clear_mbx_bits_pf(hw, QUON_MBVFICR_VFREQ << vf) != QUON_SUCCESS) return QUON_ERR_MBX;
  ++hw->mbx.request_count;
  return QUON_SUCCESS;
}

int32_t quon_check_for_ack_pf(quon_hw *hw, uint16_t vf) {
  if (!IsVfMailbox(vf)) return QUON_ERR_MBX;
  if (quon_test_and_clear_mbx_bits_pf(hw, QUON_MBVFICR_VFACK << vf) != QUON_SUCCESS) return QUON_ERR_MBX;
  ++hw->mbx.ack_count;
  return QUON_SUCCESS;
}

// Resets are reported in a register of their own, VFLRE, with one bit per VF counted from bit 0.
// VF 5 is tested and cleared with 0x20, leaving the other VFs' resets pending.
int32_t quon_check_for_rst_pf(quon_hw *hw, uint16_t vf) {
  if (!IsVfMailbox(vf)) return QUON_ERR_MBX;
  if ((quon_read_reg(hw, QUON_VFLRE) & (1u << vf)) == 0) return QUON_ERR_MBX;
  quon_write_reg(hw, QUON_VFLRE, 1u << vf);
  ++hw->mbx.reset_count;
  return QUON_SUCCESS;
}

// With the lock held, leftover request and ack indications of this VF are dropped first, so that a
// later ack check answers for this message. A request from the VF that is still pending at this
// point is dropped too.
int32_t quon_write_mbx_pf(quon_hw *hw, uint32_t *message, uint16_t count, uint16_t vf) {
  if (quon_obtain_mbx_lock_pf(hw, vf) != QUON_SUCCESS) return QUON_ERR_MBX;
  (void)quon_check_for_msg_pf(hw, vf);
  (void)quon_check_for_ack_pf(hw, vf);
  // Each VF's buffer starts one stride after the previous one, so VF 2 begins at PMBMEM + 2 *
  // STRIDE and i then counts words within it.
  for (uint16_t i = 0; i < count; ++i) quon_write_reg_array(hw, QUON_PMBMEM + QUON_PMBMEM_STRIDE * vf, i, message[i]);
  // STS announces the message, so it must follow the last data word.
  quon_write_reg_array(hw, QUON_PMAILBOX, vf, QUON_PMAILBOX_STS);
  ++hw->mbx.sent_count;
  return QUON_SUCCESS;
}

int32_t quon_read_mbx_pf(quon_hw *hw, uint32_t *message, uint16_t count, uint16_t vf) {
  if (quon_obtain_mbx_lock_pf(hw, vf) != QUON_SUCCESS) return QUON_ERR_MBX;
  for (uint16_t i = 0; i < count; ++i) message[i] = quon_read_reg_array(hw, QUON_PMBMEM + QUON_PMBMEM_STRIDE * vf, i);
  // Acknowledging before the copy is complete would tell the VF that its message was taken while
  // words were still being read.
  quon_write_reg_array(hw, QUON_PMAILBOX, vf, QUON_PMAILBOX_ACK);
  ++hw->mbx.received_count;
  return QUON_SUCCESS;
}
