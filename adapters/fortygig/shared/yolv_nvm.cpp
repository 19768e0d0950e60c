// The NVM as the firmware presents it: the Shadow RAM read through two
// registers, written through the firmware while the NVM resource is held,
// and its checksum.
#include "adapters/fortygig/shared/yolv_prototype.h"
#include "adapters/fortygig/shared/yolv_register.h"
#include "adapters/fortygig/yolv_osdep.h"

constexpr uint32_t kDonePolls = 100000;
constexpr uint32_t kDonePollUs = 5;
constexpr uint32_t kAcquireRetryMs = 10;
constexpr uint64_t kLongWaitLimit = 9000000;  // 18 s of timer units
constexpr uint32_t kBaseWords = 512;

static void Entry(yolv_hw *hw, const char *name) { yolv_debug(hw, kYolvDebugEntry, "Entering %s\n", name); }

uint64_t yolv_read_timer(yolv_hw *hw) { return yolv_rd32(hw, kYolvGlvflTimer); }

// Whether the 32-bit timer has reached a time set at start: both are
// measured from start as unsigned 32-bit differences, so the answer holds
// across the timer's wrap for any span within the timer's whole period.
static bool TimerReached(yolv_hw *hw, uint64_t start, uint64_t target) {
  return (uint32_t)(yolv_read_timer(hw) - start) >= (uint32_t)(target - start);
}

yolv_status yolv_init_nvm(yolv_hw *hw) {
  Entry(hw, "yolv_init_nvm");
  uint32_t code = (yolv_rd32(hw, kYolvGlnvmGens) >> kYolvGlnvmGensSizeShift) & kYolvGlnvmGensSizeMask;
  hw->nvm.sr_size = kBaseWords << code;
  if (yolv_rd32(hw, kYolvGlnvmFla) & kYolvFlaValidImage) {
    hw->nvm.semaphore_timeout = kYolvNvmSemaphoreMs;
    hw->nvm.blank_mode = 0;
    return kYolvSuccess;
  }
  hw->nvm.blank_mode = 1;
  yolv_debug(hw, kYolvDebugShared, "%s: NVM init error: unsupported blank mode.\n", "yolv_init_nvm");
  return kYolvErrBlankNvm;
}

yolv_status yolv_acquire_nvm(yolv_hw *hw, uint16_t access) {
  Entry(hw, "yolv_acquire_nvm");
  if (hw->nvm.blank_mode) return kYolvSuccess;
  uint64_t time = 0;
  yolv_status status = yolv_aq_request_resource(hw, kYolvResourceNvm, access, 0, &time, nullptr);
  uint64_t now = yolv_read_timer(hw);
  hw->nvm.semaphore_granted = now;
  hw->nvm.semaphore_expiry = yolv_ms_to_timer(time) + now;
  if (status == kYolvSuccess) return status;
  // The timer is 32 bits wide: the wait is measured as a 32-bit difference
  // from its start, so a wrap during it does not put the limit out of reach.
  uint64_t start = now;
  uint64_t wait = time > kYolvNvmSemaphoreMs ? kLongWaitLimit : yolv_ms_to_timer(time);
  while ((uint32_t)(now - start) < wait) {
    yolv_msec_delay(kAcquireRetryMs);
    status = yolv_aq_request_resource(hw, kYolvResourceNvm, access, 0, &time, nullptr);
    if (status == kYolvSuccess) {
      hw->nvm.semaphore_granted = now;
      hw->nvm.semaphore_expiry = yolv_ms_to_timer(time) + now;
      return status;
    }
    now = yolv_read_timer(hw);
  }
  hw->nvm.semaphore_expiry = 0;
  hw->nvm.retry_after = yolv_ms_to_timer(time) + now;
  yolv_debug(hw, kYolvDebugShared, "%s: NVM acquire timed out, wait %llu ms before trying again.\n",
             "yolv_acquire_nvm", (unsigned long long)time);
  return status;
}

void yolv_release_nvm(yolv_hw *hw) {
  Entry(hw, "yolv_release_nvm");
  if (!hw->nvm.blank_mode) yolv_aq_release_resource(hw, kYolvResourceNvm, 0, nullptr);
}

yolv_status yolv_poll_sr_srctl_done_bit(yolv_hw *hw) {
  Entry(hw, "yolv_poll_sr_srctl_done_bit");
  for (uint32_t i = 0; i < kDonePolls; ++i) {
    if (yolv_rd32(hw, kYolvGlnvmSrctl) & kYolvSrctlDone) return kYolvSuccess;
    yolv_usec_delay(kDonePollUs);
  }
  yolv_debug(hw, kYolvDebugShared, "%s: Done bit in GLNVM_SRCTL not set", "yolv_poll_sr_srctl_done_bit");
  return kYolvErrTimeout;
}

yolv_status yolv_read_nvm_srctl(yolv_hw *hw, uint16_t offset, uint16_t *word) {
  Entry(hw, "yolv_read_nvm_srctl");
  // The register's address field holds 15 bits: past it the word would
  // spill into the write bit (a Shadow RAM of size code 7 is larger).
  if (offset >= hw->nvm.sr_size || offset > (kYolvSrctlAddressMask >> kYolvSrctlAddressShift)) {
    yolv_debug(hw, kYolvDebugShared, "%s: NVM read error: Offset beyond Shadow RAM limit.\n", "yolv_read_nvm_srctl");
    return kYolvErrTimeout;
  }
  yolv_status status = yolv_poll_sr_srctl_done_bit(hw);
  if (status == kYolvSuccess) {
    yolv_wr32(hw, kYolvGlnvmSrctl, (uint32_t)offset << kYolvSrctlAddressShift | kYolvSrctlStart);
    status = yolv_poll_sr_srctl_done_bit(hw);
    if (status == kYolvSuccess) *word = (uint16_t)(yolv_rd32(hw, kYolvGlnvmSrdata) >> kYolvSrdataReadShift);
  }
  if (status != kYolvSuccess)
    yolv_debug(hw, kYolvDebugShared, "%s: NVM read error: Couldn't access Shadow RAM address: 0x%x\n",
               "yolv_read_nvm_srctl", offset);
  return status;
}

yolv_status yolv_read_nvm_word(yolv_hw *hw, uint16_t offset, uint16_t *word) {
  Entry(hw, "yolv_read_nvm_word");
  yolv_status status = yolv_acquire_nvm(hw, kYolvAccessRead);
  if (status != kYolvSuccess) return status;
  status = yolv_read_nvm_srctl(hw, offset, word);
  yolv_release_nvm(hw);
  return status;
}

yolv_status yolv_read_nvm_buffer(yolv_hw *hw, uint16_t offset, uint16_t *count, uint16_t *words) {
  Entry(hw, "yolv_read_nvm_buffer");
  yolv_status status = yolv_acquire_nvm(hw, kYolvAccessRead);
  if (status != kYolvSuccess) return status;
  uint16_t read = 0;
  for (uint16_t i = 0; i < *count; ++i) {
    status = yolv_read_nvm_srctl(hw, (uint16_t)(offset + i), &words[i]);
    if (status != kYolvSuccess) break;
    // Without a valid image nothing is owned and nothing expires.
    if (!hw->nvm.blank_mode && TimerReached(hw, hw->nvm.semaphore_granted, hw->nvm.semaphore_expiry)) {
      yolv_debug(hw, kYolvDebugShared, "%s: NVM read error: timeout.\n", "yolv_read_nvm_buffer");
      status = kYolvErrTimeout;
      break;
    }
    read = (uint16_t)(i + 1);
  }
  *count = read;
  yolv_release_nvm(hw);
  return status;
}

yolv_status yolv_write_nvm_aq(yolv_hw *hw, uint8_t module_pointer, uint32_t offset, uint16_t count, void *data,
                              bool last_command) {
  Entry(hw, "yolv_write_nvm_aq");
  const char *name = "yolv_write_nvm_aq";
  if ((uint64_t)offset + count > hw->nvm.sr_size) {
    yolv_debug(hw, kYolvDebugShared, "%s: NVM write error: offset beyond Shadow RAM limit.\n", name);
    return kYolvErrNvm;
  }
  if (count > kYolvSectorWords) {
    yolv_debug(hw, kYolvDebugShared, "%s: NVM write fail error: cannot write more than 4KB in a single write.\n",
               name);
    return kYolvErrNvm;
  }
  // No words at a sector's start end in the sector before it.
  if (offset / kYolvSectorWords != (offset + count - 1) / kYolvSectorWords) {
    yolv_debug(hw, kYolvDebugShared, "%s: NVM write error: cannot spread over two sectors in a single write.\n",
               name);
    return kYolvErrNvm;
  }
  return yolv_aq_update_nvm(hw, module_pointer, offset * 2, (uint16_t)(count * 2), data, last_command, nullptr);
}

yolv_status yolv_write_nvm_word(yolv_hw *hw, uint32_t offset, void *word) {
  Entry(hw, "yolv_write_nvm_word");
  return yolv_write_nvm_aq(hw, 0, offset, 1, word, false);
}

yolv_status yolv_write_nvm_buffer(yolv_hw *hw, uint8_t module_pointer, uint32_t offset, uint16_t count, void *data) {
  Entry(hw, "yolv_write_nvm_buffer");
  return yolv_write_nvm_aq(hw, module_pointer, offset, count, data, false);
}

yolv_status yolv_calc_nvm_checksum(yolv_hw *hw, uint16_t *checksum) {
  Entry(hw, "yolv_calc_nvm_checksum");
  uint16_t vpd = 0;
  if (yolv_read_nvm_srctl(hw, kYolvSrVpdPointer, &vpd) != kYolvSuccess) return kYolvErrNvmChecksum;
  // The checksum word is stepped over first and the VPD block is met only
  // where the walk lands on its pointer, so a pointer on the checksum word
  // itself leaves the words behind it covered.
  uint16_t sum = 0;
  for (uint32_t i = 0; i < hw->nvm.sr_size; ++i) {
    if (i == kYolvSrChecksum) i = kYolvSrChecksum + 1;
    if (i == vpd) {
      i += kYolvSrVpdWords;
      if (i >= hw->nvm.sr_size) break;
    }
    uint16_t word = 0;
    if (yolv_read_nvm_srctl(hw, (uint16_t)i, &word) != kYolvSuccess) return kYolvErrNvmChecksum;
    sum = (uint16_t)(sum + word);
  }
  *checksum = (uint16_t)(kYolvChecksumBase - sum);
  return kYolvSuccess;
}

yolv_status yolv_validate_nvm_checksum(yolv_hw *hw, uint16_t *checksum) {
  Entry(hw, "yolv_validate_nvm_checksum");
  yolv_status status = yolv_acquire_nvm(hw, kYolvAccessRead);
  if (status != kYolvSuccess) return status;
  uint16_t computed = 0;
  status = yolv_calc_nvm_checksum(hw, &computed);
  if (status == kYolvSuccess) {
    uint16_t stored = 0;
    yolv_read_nvm_srctl(hw, kYolvSrChecksum, &stored);
    if (stored != computed) status = kYolvErrNvmChecksum;
    if (checksum != nullptr) *checksum = computed;
  }
  yolv_release_nvm(hw);
  return status;
}

yolv_status yolv_update_nvm_checksum(yolv_hw *hw) {
  Entry(hw, "yolv_update_nvm_checksum");
  uint16_t checksum = 0;
  yolv_status status = yolv_calc_nvm_checksum(hw, &checksum);
  if (status != kYolvSuccess) return status;
  uint8_t le[2] = {(uint8_t)checksum, (uint8_t)(checksum >> 8)};
  return yolv_write_nvm_aq(hw, 0, kYolvSrChecksum, 1, le, true);
}
