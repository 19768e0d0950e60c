// The mailbox between a physical function and its virtual functions: the
// generic layer (size checks, polling, posted read and write) and the two
// sides over their own registers.
#include "adapters/tengig/shared/zorb_api.h"

namespace {

// Carries messages of 32-bit words between a physical function and its virtual functions. One of
// the two parameter fillers must run first: it points mbx.ops at that side's functions, and the
// generic layer calls through those pointers. A sender takes the buffer lock, drops old
// indications, copies the words and signals the other side; a receiver takes the lock, copies them
// out and acknowledges. Posted reads first poll for a message, and posted writes afterwards poll
// for the acknowledgement. Both sides keep timeout, size and counters in hw->mbx, where the
// virtual side also caches status bits.
constexpr uint32_t kVfsPerEventRegister = 16;
constexpr uint32_t kVfsPerResetRegister = 32;
// Each event register holds message bits in its low half and acknowledgement bits in its high
// half, for the same 16 functions.
constexpr uint32_t kVfAckShift = 16;
// Either of the two bits counts as a reset, and one check consumes both.
constexpr uint32_t kVfResetMask = ZORB_VFMAILBOX_RSTI | ZORB_VFMAILBOX_RSTD;
constexpr uint32_t kVfPollDelayUs = 500;

void ClearStats(zorb_mbx_info *mbx) {
  mbx->stats.msgs_tx = 0;
  mbx->stats.msgs_rx = 0;
  mbx->stats.acks = 0;
  mbx->stats.reqs = 0;
  mbx->stats.rsts = 0;
}

// Runs the check at most timeout times with a delay between tries. With timeout 3 and nothing
// arriving, the countdown goes 3, 2, 1, 0 with three checks and two delays, then gives
// ZORB_ERR_MBX. A hit on the third check leaves the countdown at 1, which is success. A timeout of
// 0 fails at once without checking.
int32_t Poll(zorb_hw *hw, uint16_t mbx_id, int32_t (*check)(zorb_hw *, uint16_t), const char *caller,
             const char *what) {
  int32_t countdown = hw->mbx.timeout;
  if (countdown != 0 && check != nullptr) {
    while (countdown != 0 && check(hw, mbx_id) != ZORB_SUCCESS) {
      --countdown;
      // Leaves before the delay, so no time is spent waiting after the last failed check.
      if (countdown == 0) break;
      ZylDelayMicroseconds(hw->mbx.usec_delay);
    }
    // Stays inside the outer test so that a timeout of 0, where no polling took place, is not
    // reported as one that ran out.
    if (countdown == 0)
      ZylMaskedDebugPrint(ZORB_TRACE_NOTE, "%s: Polling for VF%d mailbox %s timedout", caller, (int)mbx_id, what);
  }
  return countdown != 0 ? ZORB_SUCCESS : ZORB_ERR_MBX;
}

}  // namespace

// ------------------------------------------------------------ generic layer
int32_t zorb_read_mbx(zorb_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id) {
  ZORB_ENTER("zorb_read_mbx");
  // A longer request is cut to the mailbox size: the words of msg beyond it are not written, and
  // the caller is not told of the shorter length.
  if (size > hw->mbx.size) size = hw->mbx.size;
  if (hw->mbx.ops.read == nullptr) return ZORB_ERR_MBX;
  return hw->mbx.ops.read(hw, msg, size, mbx_id);
}

int32_t zorb_write_mbx(zorb_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id) {
  ZORB_ENTER("zorb_write_mbx");
  // A write is refused where a read is shortened, because the receiver could not tell that a
  // message had been cut.
  if (size > hw->mbx.size) {
    ZORB_NOTE("Invalid mailbox message size %d", size);
    return ZORB_ERR_MBX;
  }
  if (hw->mbx.ops.write == nullptr) return ZORB_SUCCESS;
  return hw->mbx.ops.write(hw, msg, size, mbx_id);
}

// ZORB_ERR_MBX stands both for no message pending and for no check installed; the ack and reset
// versions work the same way.
int32_t zorb_check_for_msg(zorb_hw *hw, uint16_t mbx_id) {
  ZORB_ENTER("zorb_check_for_msg");
  return hw->mbx.ops.check_for_msg != nullptr ? hw->mbx.ops.check_for_msg(hw, mbx_id) : ZORB_ERR_MBX;
}

int32_t zorb_check_for_ack(zorb_hw *hw, uint16_t mbx_id) {
  ZORB_ENTER("zorb_check_for_ack");
  return hw->mbx.ops.check_for_ack != nullptr ? hw->mbx.ops.check_for_ack(hw, mbx_id) : ZORB_ERR_MBX;
}

int32_t zorb_check_for_rst(zorb_hw *hw, uint16_t mbx_id) {
  ZORB_ENTER("zorb_check_for_rst");
  return hw->mbx.ops.check_for_rst != nullptr ? hw->mbx.ops.check_for_rst(hw, mbx_id) : ZORB_ERR_MBX;
}

int32_t zorb_poll_for_msg(zorb_hw *hw, uint16_t mbx_id) {
  ZORB_ENTER("zorb_poll_for_msg");
  return Poll(hw, mbx_id, hw->mbx.ops.check_for_msg, "zorb_poll_for_msg", "message");
}

int32_t zorb_poll_for_ack(zorb_hw *hw, uint16_t mbx_id) {
  ZORB_ENTER("zorb_poll_for_ack");
  return Poll(hw, mbx_id, hw->mbx.ops.check_for_ack, "zorb_poll_for_ack", "ack");
}

int32_t zorb_read_posted_mbx(zorb_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id) {
  ZORB_ENTER("zorb_read_posted_mbx");
  if (hw->mbx.ops.read == nullptr) return ZORB_ERR_MBX;
  // The successful check has already consumed the indication, so the message should be read now;
  // another check would wait for the next one.
  int32_t status = zorb_poll_for_msg(hw, mbx_id);
  if (status != ZORB_SUCCESS) return status;
  return hw->mbx.ops.read(hw, msg, size, mbx_id);
}

int32_t zorb_write_posted_mbx(zorb_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id) {
  ZORB_ENTER("zorb_write_posted_mbx");
  // The timeout is tested before sending, since with 0 the wait for the acknowledgement would fail
  // after the message had already gone out.
  if (hw->mbx.ops.write == nullptr || hw->mbx.timeout == 0) return ZORB_ERR_MBX;
  int32_t status = hw->mbx.ops.write(hw, msg, size, mbx_id);
  if (status != ZORB_SUCCESS) return status;
  // A failure here means no acknowledgement came in time. The message is already in the buffer and
  // counted, so a retry sends it again.
  return zorb_poll_for_ack(hw, mbx_id);
}

void zorb_init_mbx_posted_ops(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_mbx_posted_ops");
  hw->mbx.ops.read_posted = zorb_read_posted_mbx;
  hw->mbx.ops.write_posted = zorb_write_posted_mbx;
}

int32_t zorb_init_mbx_params_vf(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_mbx_params_vf");
  zorb_mbx_info *mbx = &hw->mbx;
  // Posted operations stay off until the virtual function's reset succeeds.
  mbx->timeout = 0;
  // The delay is set although the timeout is 0, so storing a nonzero timeout is enough to turn the
  // posted operations on.
  mbx->usec_delay = kVfPollDelayUs;
  mbx->size = ZORB_VFMAILBOX_SIZE;
  mbx->ops.read = zorb_read_mbx_vf;
  mbx->ops.write = zorb_write_mbx_vf;
  mbx->ops.read_posted = zorb_read_posted_mbx;
  mbx->ops.write_posted = zorb_write_posted_mbx;
  mbx->ops.check_for_msg = zorb_check_for_msg_vf;
  mbx->ops.check_for_ack = zorb_check_for_ack_vf;
  mbx->ops.check_for_rst = zorb_check_for_rst_vf;
  ClearStats(mbx);
  return ZORB_SUCCESS;
}

int32_t zorb_init_mbx_params_pf(zorb_hw *hw) {
  ZORB_ENTER("zorb_init_mbx_params_pf");
  uint32_t type = hw->mac.type;
  // Types without this physical-function mailbox, such as gorsi, return success with hw->mbx
  // untouched.
  if (type != zorb_mac_hamli && type != zorb_mac_bolsk && type != zorb_mac_cundo) return ZORB_SUCCESS;
  zorb_mbx_info *mbx = &hw->mbx;
  // Posted operations fail until a timeout is stored. The delay is 0 as well, so whoever stores
  // the timeout must also choose a delay, or Poll checks without a pause.
  mbx->timeout = 0;
  mbx->usec_delay = 0;
  mbx->size = ZORB_VFMAILBOX_SIZE;
  mbx->ops.read = zorb_read_mbx_pf;
  mbx->ops.write = zorb_write_mbx_pf;
  mbx->ops.read_posted = zorb_read_posted_mbx;
  mbx->ops.write_posted = zorb_write_posted_mbx;
  mbx->ops.check_for_msg = zorb_check_for_msg_pf;
  mbx->ops.check_for_ack = zorb_check_for_ack_pf;
  mbx->ops.check_for_rst = zorb_check_for_rst_pf;
  ClearStats(mbx);
  return ZORB_SUCCESS;
}

// ------------------------------------------------------------ virtual-function side
// The status bits that clear on read are kept in a cache until a check
// consumes them, so one check does not lose another's indication.
uint32_t zorb_vf_mailbox_status(zorb_hw *hw) {
  ZORB_ENTER("zorb_vf_mailbox_status");
  // Merges what the register shows now with what earlier reads saw and no check has consumed yet.
  uint32_t status = ZORB_READ_REG(hw, ZORB_VFMAILBOX) | hw->mbx.v2p_mailbox;
  // Only the clear-on-read bits are kept; the rest of the status holds for this read alone.
  hw->mbx.v2p_mailbox |= status & ZORB_VFMAILBOX_R2C_BITS;
  return status;
}

// Suppose one read returns PFSTS and PFACK together. The message check succeeds and removes only
// PFSTS from the cache, so a later acknowledgement check still finds PFACK although the register
// no longer shows it.
int32_t zorb_vf_test_mailbox_bits(zorb_hw *hw, uint32_t mask) {
  ZORB_ENTER("zorb_vf_test_mailbox_bits");
  uint32_t status = zorb_vf_mailbox_status(hw);
  // The cache is cleared after the status was copied, so the test below still sees the bits.
  hw->mbx.v2p_mailbox &= ~mask;
  return (status & mask) != 0 ? ZORB_SUCCESS : ZORB_ERR_MBX;
}

// The mailbox number is unnamed because a virtual function has just one mailbox; the parameter
// keeps the signature the operation slot needs. A hit is consumed, so a second call fails until
// another message arrives.
int32_t zorb_check_for_msg_vf(zorb_hw *hw, uint16_t) {
  ZORB_ENTER("zorb_check_for_msg_vf");
  if (zorb_vf_test_mailbox_bits(hw, ZORB_VFMAILBOX_PFSTS) != ZORB_SUCCESS) return ZORB_ERR_MBX;
  ++hw->mbx.stats.reqs;
  return ZORB_SUCCESS;
}

int32_t zorb_check_for_ack_vf(zorb_hw *hw, uint16_t) {
  ZORB_ENTER("zorb_check_for_ack_vf");
  if (zorb_vf_test_mailbox_bits(hw, ZORB_VFMAILBOX_PFACK) != ZORB_SUCCESS) return ZORB_ERR_MBX;
  ++hw->mbx.stats.acks;
  return ZORB_SUCCESS;
}

int32_t zorb_check_for_rst_vf(zorb_hw *hw, uint16_t) {
  ZORB_ENTER("zorb_check_for_rst_vf");
  if (zorb_vf_test_mailbox_bits(hw, kVfResetMask) != ZORB_SUCCESS) return ZORB_ERR_MBX;
  ++hw->mbx.stats.rsts;
  return ZORB_SUCCESS;
}

// Requests the buffer and reads back whether the request held, in a single try. Reading through
// zorb_vf_mailbox_status matters: a message or ack bit cleared by this very read is kept in the
// cache.
int32_t zorb_obtain_mbx_lock_vf(zorb_hw *hw) {
  ZORB_ENTER("zorb_obtain_mbx_lock_vf");
  ZORB_WRITE_REG(hw, ZORB_VFMAILBOX, ZORB_VFMAILBOX_VFU);
  return (zorb_vf_mailbox_status(hw) & ZORB_VFMAILBOX_VFU) != 0 ? ZORB_SUCCESS : ZORB_ERR_MBX;
}

int32_t zorb_write_mbx_vf(zorb_hw *hw, uint32_t *msg, uint16_t size, uint16_t mbx_id) {
  ZORB_ENTER("zorb_write_mbx_vf");
  int32_t status = zorb_obtain_mbx_lock_vf(hw);
  if (status != ZORB_SUCCESS) return status;
  (void)zorb_check_for_msg_vf(hw, mbx_id);
  (void)zorb_check_for_ack_vf(hw, mbx_id);
  // The two checks above are run only to drop old message and ack indications; otherwise a posted
  // write could take an earlier acknowledgement for its own.
  for (uint16_t i = 0; i < size; ++i) ZORB_WRITE_REG(hw, ZORB_VFMBMEM(i), msg[i]);
  ++hw->mbx.stats.msgs_tx;
  // Comes after the last word so that the other side never sees a partial message. The value
  // carries REQ without VFU, which gives up the buffer in the same write.
  ZORB_WRITE_REG(hw, ZORB_VFMAILBOX, ZORB_VFMAILBOX_REQ);
  return ZORB_SUCCESS;
}

int32_t zorb_read_mbx_vf(zorb_hw *hw, uint32_t *msg, uint16_t size, uint16_t) {
  ZORB_ENTER("zorb_read_mbx_vf");
  int32_t status = zorb_obtain_mbx_lock_vf(hw);
  if (status != ZORB_SUCCESS) return status;
  for (uint16_t i = 0; i < size; ++i) msg[i] = ZORB_READ_REG(hw, ZORB_VFMBMEM(i));
  // Acknowledged only once all words are copied, because the sender may then reuse the buffer.
  ZORB_WRITE_REG(hw, ZORB_VFMAILBOX, ZORB_VFMAILBOX_ACK);
  ++hw->mbx.stats.msgs_rx;
  return ZORB_SUCCESS;
}

// ------------------------------------------------------------ physical-function side
int32_t zorb_pf_test_vf_event(zorb_hw *hw, uint32_t mask, uint32_t index) {
  ZORB_ENTER("zorb_pf_test_vf_event");
  uint32_t events = ZORB_READ_REG(hw, ZORB_MBVFICR(index));
  if ((events & mask) == 0) return ZORB_ERR_MBX;
  // Writing back just the tested bit clears that event alone, so events of other virtual functions
  // in the same register stay pending.
  ZORB_WRITE_REG(hw, ZORB_MBVFICR(index), mask);
  return ZORB_SUCCESS;
}

int32_t zorb_check_for_msg_pf(zorb_hw *hw, uint16_t vf) {
  ZORB_ENTER("zorb_check_for_msg_pf");
  // For virtual function 35 the register index is 35 / 16 = 2 and the bit 35 % 16 = 3, so the mask
  // is 0x8.
  uint32_t mask = 1u << (vf % kVfsPerEventRegister);
  if (zorb_pf_test_vf_event(hw, mask, vf / kVfsPerEventRegister) != ZORB_SUCCESS) return ZORB_ERR_MBX;
  ++hw->mbx.stats.reqs;
  return ZORB_SUCCESS;
}

int32_t zorb_check_for_ack_pf(zorb_hw *hw, uint16_t vf) {
  ZORB_ENTER("zorb_check_for_ack_pf");
  // The acknowledgement of virtual function 35 is in the same register 2, at bit 16 + 3 = 19.
  uint32_t mask = 1u << (kVfAckShift + vf % kVfsPerEventRegister);
  if (zorb_pf_test_vf_event(hw, mask, vf / kVfsPerEventRegister) != ZORB_SUCCESS) return ZORB_ERR_MBX;
  ++hw->mbx.stats.acks;
  return ZORB_SUCCESS;
}

int32_t zorb_check_for_rst_pf(zorb_hw *hw, uint16_t vf) {
  ZORB_ENTER("zorb_check_for_rst_pf");
  // Reset events are packed 32 to a register, so virtual function 35 is bit 3 of register 1 here.
  uint32_t index = vf < kVfsPerResetRegister ? 0 : 1;
  uint32_t bit = 1u << (vf % kVfsPerResetRegister);
  // Stays 0 for other MAC types, which therefore report no reset.
  uint32_t events = 0;
  if (hw->mac.type == zorb_mac_hamli)
    events = ZORB_READ_REG(hw, index == 0 ? ZORB_VFLRE_HAMLI_LOW : ZORB_VFLRE_HAMLI_HIGH);
  else if (hw->mac.type == zorb_mac_bolsk || hw->mac.type == zorb_mac_cundo)
    events = ZORB_READ_REG(hw, ZORB_VFLREC(index));
  if ((events & bit) == 0) return ZORB_ERR_MBX;
  // The generations differ in where the event is read, but all of them clear it through this
  // register.
  ZORB_WRITE_REG(hw, ZORB_VFLREC(index), bit);
  ++hw->mbx.stats.rsts;
  return ZORB_SUCCESS;
}

int32_t zorb_obtain_mbx_lock_pf(zorb_hw *hw, uint16_t vf) {
  ZORB_ENTER("zorb_obtain_mbx_lock_pf");
  // Each virtual function has its own mailbox register and buffer, so this lock holds up traffic
  // with that one function only.
  ZORB_WRITE_REG(hw, ZORB_PFMAILBOX(vf), ZORB_PFMAILBOX_PFU);
  if ((ZORB_READ_REG(hw, ZORB_PFMAILBOX(vf)) & ZORB_PFMAILBOX_PFU) != 0) return ZORB_SUCCESS;
  ZORB_NOTE("Failed to obtain mailbox lock for VF%d", (int)vf);
  return ZORB_ERR_MBX;
}

int32_t zorb_write_mbx_pf(zorb_hw *hw, uint32_t *msg, uint16_t size, uint16_t vf) {
  ZORB_ENTER("zorb_write_mbx_pf");
  int32_t status = zorb_obtain_mbx_lock_pf(hw, vf);
  if (status != ZORB_SUCCESS) return status;
  (void)zorb_check_for_msg_pf(hw, vf);
  (void)zorb_check_for_ack_pf(hw, vf);
  for (uint16_t i = 0; i < size; ++i) ZORB_WRITE_REG(hw, ZORB_PFMBMEM(vf, i), msg[i]);
  // Signals the virtual function after the whole message is in place; the value leaves out PFU, so
  // the lock goes with it.
  ZORB_WRITE_REG(hw, ZORB_PFMAILBOX(vf), ZORB_PFMAILBOX_STS);
  ++hw->mbx.stats.msgs_tx;
  return ZORB_SUCCESS;
}

int32_t zorb_read_mbx_pf(zorb_hw *hw, uint32_t *msg, uint16_t size, uint16_t vf) {
  ZORB_ENTER("zorb_read_mbx_pf");
  int32_t status = zorb_obtain_mbx_lock_pf(hw, vf);
  if (status != ZORB_SUCCESS) return status;
  for (uint16_t i = 0; i < size; ++i) msg[i] = ZORB_READ_REG(hw, ZORB_PFMBMEM(vf, i));
  ZORB_WRITE_REG(hw, ZORB_PFMAILBOX(vf), ZORB_PFMAILBOX_ACK);
  ++hw->mbx.stats.msgs_rx;
  return ZORB_SUCCESS;
}
