// Hamli link helpers that the shared flow control needs: whether the
// link-establishment firmware runs the link, and the pipeline reset that
// restarts auto-negotiation after a link-control change.
#include "adapters/tengig/shared/zorb_api.h"

namespace {

// Ten polls of 4 ms bound the wait for negotiation at about 40 ms.
constexpr uint32_t kPipelinePolls = 10;
constexpr uint32_t kPipelinePollMs = 4;

bool Present(uint16_t pointer) { return pointer != 0 && pointer != ZORB_EEPROM_BLANK_WORD; }

}  // namespace

// Follows a chain in the EEPROM: firmware pointer, module pointer, then the word after the
// module's first one, which holds the enable bit. A failed read or an absent pointer counts as
// disabled, and callers then touch the link control without taking the semaphore.
bool zorb_verify_lesm_fw_enabled_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_verify_lesm_fw_enabled_hamli");
  uint16_t pointer = 0, module = 0, status = 0;
  if (zorb_read_eeprom(hw, ZORB_EEPROM_FW_PTR, &pointer) != ZORB_SUCCESS || !Present(pointer)) return false;
  if (zorb_read_eeprom(hw, (uint16_t)(pointer + ZORB_EEPROM_FW_MODULE), &module) != ZORB_SUCCESS ||
      !Present(module))
    return false;
  if (zorb_read_eeprom(hw, (uint16_t)(module + 1), &status) != ZORB_SUCCESS) return false;
  return (status & ZORB_EEPROM_FW_MODULE_LESM_EN) != 0;
}

int32_t zorb_reset_pipeline_hamli(zorb_hw *hw) {
  ZORB_ENTER("zorb_reset_pipeline_hamli");
  uint32_t autoc2 = ZORB_READ_REG(hw, ZORB_AUTOC2);
  if ((autoc2 & ZORB_AUTOC2_LINK_DISABLE_MASK) != 0) {
    ZORB_WRITE_REG(hw, ZORB_AUTOC2, autoc2 & ~ZORB_AUTOC2_LINK_DISABLE_MASK);
    ZORB_WRITE_FLUSH(hw);
  }
  // Rebuilt from the cached value and not from the register, so a caller that changes the link
  // control must update cached_autoc before it calls this.
  uint32_t autoc = hw->mac.cached_autoc | ZORB_AUTOC_AN_RESTART;
  // The XOR flips the bits in which the two link modes differ, so AUTOC holds a different mode
  // until the last write puts the wanted one back.
  ZORB_WRITE_REG(hw, ZORB_AUTOC, autoc ^ (ZORB_AUTOC_LMS_KX4_KX_KR_AN_HAMLI ^ ZORB_AUTOC_LMS_KX4_KX_AN_HAMLI));
  bool done = false;
  for (uint32_t i = 0; i < kPipelinePolls; ++i) {
    ZylDelayMilliseconds(kPipelinePollMs);
    if ((ZORB_READ_REG(hw, ZORB_ANLP1) & ZORB_ANLP1_AN_STATE_MASK) != 0) {
      done = true;
      break;
    }
  }
  if (!done) ZORB_NOTE("auto negotiation not completed\n");
  // Runs after a timeout too, because the flipped mode must not stay in the register.
  ZORB_WRITE_REG(hw, ZORB_AUTOC, autoc);
  ZORB_WRITE_FLUSH(hw);
  return done ? ZORB_SUCCESS : ZORB_ERR_RESET_FAILED;
}
