// The bypass controller's exchange: a 32-bit command goes out on one pin
// while the status comes in on another, clocked by a third, all bit-banged
// through the software-definable pins register.
#include "adapters/tengig/shared/zorb_bypass.h"

namespace {

constexpr uint32_t kStepMs = 1;
constexpr uint32_t kSettleMs = 100;
constexpr uint32_t kConfirmReads = 6;

struct Pins {
  uint32_t clock, dataOut, dataIn;
};

bool PinsOf(const zorb_hw *hw, Pins *p) {
  switch (hw->mac.type) {
    case zorb_mac_hamli: *p = {ZORB_ESDP_SDP7, ZORB_ESDP_SDP0, ZORB_ESDP_SDP6}; return true;
    case zorb_mac_bolsk: *p = {ZORB_ESDP_SDP2, ZORB_ESDP_SDP0, ZORB_ESDP_SDP1}; return true;
    default: return false;
  }
}

// One pin step: the new levels, a flush, and the controller's 1 ms.
void Step(zorb_hw *hw, uint32_t pins) {
  ZORB_WRITE_REG(hw, ZORB_ESDP, pins);
  ZORB_WRITE_FLUSH(hw);
  ZylDelayMilliseconds(kStepMs);
}

}  // namespace

int32_t zorb_bypass_rw_generic(zorb_hw *hw, uint32_t command, uint32_t *status) {
  if (status == nullptr) return ZORB_ERR_PARAM;
  Pins p{};
  if (!PinsOf(hw, &p)) return ZORB_ERR_DEVICE_NOT_SUPPORTED;
  *status = 0;
  uint32_t v = ZORB_READ_REG(hw, ZORB_ESDP);
  v |= (p.clock | p.dataOut) << ZORB_ESDP_DIR_SHIFT;
  v &= ~(p.dataIn << ZORB_ESDP_DIR_SHIFT);
  v |= p.clock | p.dataOut;
  Step(hw, v);
  // Start: data falls while the clock is high, then the clock falls.
  v &= ~p.dataOut;
  Step(hw, v);
  v &= ~p.clock;
  Step(hw, v);
  uint32_t in = 0;
  for (int bit = 31; bit >= 0; --bit) {
    if (command & (1u << bit)) v |= p.dataOut;
    else v &= ~p.dataOut;
    Step(hw, v);
    v |= p.clock;
    Step(hw, v);
    v &= ~p.clock;
    Step(hw, v);
    v = ZORB_READ_REG(hw, ZORB_ESDP);
    in = in << 1 | ((v & p.dataIn) ? 1u : 0u);
    ZylDelayMilliseconds(kStepMs);
  }
  // Stop: data rises while the clock is high.
  v |= p.clock;
  v &= ~p.dataOut;
  Step(hw, v);
  v |= p.dataOut;
  ZORB_WRITE_REG(hw, ZORB_ESDP, v);
  ZORB_WRITE_FLUSH(hw);
  *status = (in & ~ZORB_BYPASS_PAGE_MASK) | (command & ZORB_BYPASS_PAGE_MASK);
  return ZORB_SUCCESS;
}

bool zorb_bypass_valid_rd_generic(uint32_t command, uint32_t status) {
  if ((command & ZORB_BYPASS_PAGE_MASK) != (status & ZORB_BYPASS_PAGE_MASK)) return false;
  switch (command >> ZORB_BYPASS_PAGE_SHIFT) {
    case 0: return ((command ^ status) & ZORB_BYPASS_PAGE0_CONFIRM_MASK) == 0 && (status & ZORB_BYPASS_PAGE0_STATE) != 0;
    case 1: return ((command ^ status) & ZORB_BYPASS_PAGE1_CONFIRM_MASK) == 0;
    default: return true;
  }
}

int32_t zorb_bypass_set_generic(zorb_hw *hw, uint32_t command, uint32_t field, uint32_t value) {
  uint32_t status = 0;
  if (zorb_bypass_rw_generic(hw, command, &status) != ZORB_SUCCESS) return ZORB_ERR_INVALID_ARGUMENT;
  uint32_t next = (status & ~field) | value | ZORB_BYPASS_WE;
  if (zorb_bypass_rw_generic(hw, next, &status) != ZORB_SUCCESS) return ZORB_ERR_INVALID_ARGUMENT;
  if ((next & ZORB_BYPASS_PAGE_MASK) != 0) {
    ZylDelayMilliseconds(kSettleMs);
    return ZORB_SUCCESS;
  }
  // A page-0 write counts only once the controller reads back what it was told.
  for (uint32_t i = 0; i < kConfirmReads; ++i) {
    if (zorb_bypass_rw_generic(hw, 0, &status) != ZORB_SUCCESS) return ZORB_ERR_INVALID_ARGUMENT;
    if (zorb_bypass_valid_rd_generic(next, status)) return ZORB_SUCCESS;
  }
  return ZORB_ERR_BYPASS;
}

int32_t zorb_bypass_rd_eep_generic(zorb_hw *hw, uint8_t address, uint8_t *value) {
  if (value == nullptr) return ZORB_ERR_INVALID_ARGUMENT;
  uint32_t status = 0;
  uint32_t at = (uint32_t)address << ZORB_BYPASS_EEPROM_ADDR_SHIFT;
  if (zorb_bypass_rw_generic(hw, ZORB_BYPASS_PAGE_EEPROM | ZORB_BYPASS_WE | at, &status) != ZORB_SUCCESS)
    return ZORB_ERR_INVALID_ARGUMENT;
  ZylDelayMilliseconds(kSettleMs);
  if (zorb_bypass_rw_generic(hw, ZORB_BYPASS_PAGE_EEPROM | at, &status) != ZORB_SUCCESS) return ZORB_ERR_INVALID_ARGUMENT;
  *value = (uint8_t)status;
  return ZORB_SUCCESS;
}
