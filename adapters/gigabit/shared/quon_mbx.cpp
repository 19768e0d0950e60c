// The generic posted mailbox operations: a raw transfer with a bounded
// poll for the other side's message or acknowledgement. The generations
// with a mailbox install the raw operations and the checks.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"

namespace {

int32_t Poll(quon_hw *hw, int32_t (*check)(quon_hw *, uint16_t), uint16_t id) {
  uint32_t countdown = hw->mbx.timeout;
  if (countdown == 0) return QUON_ERR_MBX;
  if (check == nullptr) return QUON_SUCCESS;
  while (check(hw, id) != QUON_SUCCESS) {
    if (--countdown == 0) {
      // A time-out disables the posted operations until the timeout is set again.
      hw->mbx.timeout = 0;
      return QUON_ERR_MBX;
    }
    ZylDelayMicroseconds(hw->mbx.poll_delay_us);
  }
  return QUON_SUCCESS;
}

}  // namespace

int32_t quon_poll_for_msg(quon_hw *hw, uint16_t id) {
  QUON_TRACE();
  return Poll(hw, hw->mbx.ops.check_for_msg, id);
}

int32_t quon_poll_for_ack(quon_hw *hw, uint16_t id) {
  QUON_TRACE();
  return Poll(hw, hw->mbx.ops.check_for_ack, id);
}

int32_t quon_read_posted_mbx(quon_hw *hw, uint32_t *message, uint16_t count, uint16_t id) {
  QUON_TRACE();
  if (hw->mbx.ops.read == nullptr) return QUON_ERR_MBX;
  int32_t status = quon_poll_for_msg(hw, id);
  if (status != QUON_SUCCESS) return status;
  return hw->mbx.ops.read(hw, message, count, id);
}

int32_t quon_write_posted_mbx(quon_hw *hw, uint32_t *message, uint16_t count, uint16_t id) {
  QUON_TRACE();
  if (hw->mbx.ops.write == nullptr || hw->mbx.timeout == 0) return QUON_ERR_MBX;
  int32_t status = hw->mbx.ops.write(hw, message, count, id);
  if (status != QUON_SUCCESS) return status;
  return quon_poll_for_ack(hw, id);
}
