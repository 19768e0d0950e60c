// The flashless generation's flash-presence bit and the version records
// of its on-chip NVM, which the version read of the NVM contents uses.
#include "adapters/gigabit/shared/quon_nvm.h"
#include "adapters/gigabit/shared/quon_osdep.h"

namespace {

// Reports whether a flash is attached from a single EECD bit, and recovers the version and image
// type recorded in the on-chip words. The version read first copies the whole array, then scans
// that copy twice from the high end down. The small field helpers only cut bit fields out of one
// dword.
constexpr uint32_t kInvmLast = 62;

uint32_t First(uint32_t dword) { return (dword >> QUON_INVM_VERSION_FIRST_SHIFT) & QUON_INVM_VERSION_MASK; }
uint32_t Second(uint32_t dword) { return (dword >> QUON_INVM_VERSION_SECOND_SHIFT) & QUON_INVM_VERSION_MASK; }
uint32_t ImageType(uint32_t dword) { return (dword >> QUON_INVM_IMAGE_TYPE_SHIFT) & QUON_INVM_IMAGE_TYPE_MASK; }
uint32_t RecordBits(uint32_t dword) { return dword & QUON_INVM_VERSION_RECORD_MASK; }

}  // namespace

bool quon_get_flash_presence_sabro(quon_hw *hw) {
  QUON_TRACE();
  return (quon_read_reg(hw, QUON_EECD) & QUON_EECD_FLASH_PRESENT) != 0;
}

int32_t quon_read_invm_version(quon_hw *hw, quon_fw_version *version) {
  QUON_TRACE();
  uint32_t r[QUON_OTP_DWORDS];
  for (uint32_t i = 0; i < QUON_OTP_DWORDS; ++i) r[i] = quon_read_reg_array(hw, QUON_OTP_DATA, i);
  int32_t status = QUON_ERR_INVM_VALUE_NOT_FOUND;
  // Index 61 is examined first and index 1 last. Below the top entry, a dword with a blank first
  // field or with record bits set means the latest version is the second field of the dword above:
  // with both fields of r[61] filled and r[60] blank, i = 2 yields Second(r[61]).
  for (uint32_t i = 1; i < kInvmLast; ++i) {
    uint32_t cur = r[kInvmLast - i], next = r[kInvmLast - i + 1];
    bool found = true;
    uint32_t value = 0;
    if (i == 1 && First(cur) == 0) {
      value = 0;
    } else if (i == 1 && Second(cur) == 0) {
      value = First(cur);
    } else if ((First(cur) == 0 && RecordBits(cur) == 0) || (RecordBits(cur) != 0 && i > 1)) {
      value = Second(next);
    } else if (Second(cur) == 0 && RecordBits(cur) == 0) {
      value = First(cur);
    } else {
      found = false;
    }
    if (found) {
      status = QUON_SUCCESS;
      version->invm_major = (uint8_t)(value >> QUON_INVM_VERSION_MAJOR_SHIFT);
      version->invm_minor = (uint8_t)(value & QUON_INVM_VERSION_MINOR_MASK);
      break;
    }
  }
  // The image type is searched for independently, and either search succeeding makes the call
  // succeed. A value that is not found leaves its fields in version as the caller had them.
  for (uint32_t i = 1; i < kInvmLast; ++i) {
    uint32_t cur = r[kInvmLast - i], next = r[kInvmLast - i + 1];
    if (i == 1 && ImageType(cur) == 0) {
      version->invm_img_type = 0;
    } else if ((RecordBits(cur) == 0 && ImageType(cur) == 0) || (RecordBits(cur) != 0 && i > 1)) {
      version->invm_img_type = (uint8_t)ImageType(next);
    } else {
      continue;
    }
    status = QUON_SUCCESS;
    break;
  }
  return status;
}
