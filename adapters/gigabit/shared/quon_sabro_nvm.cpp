// The flashless generations' NVM: the shadow RAM over an external flash
// with its update cycle, or the one-time-programmable words with their
// built-in defaults; their semaphores; and clause-45 registers reached
// through the PHY's indirect pair.
#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_nvm.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_sabro_nvm.h"
#include "adapters/gigabit/shared/quon_yamsi.h"
#include "src/zylchecksum.h"

namespace {

// Picks one of two NVM back ends at set-up and supplies the operations for both. With a flash,
// reads and writes go to the shadow RAM in locked chunks, and a checksum update ends with a flash
// update cycle. Without one, reads search the one-time-programmable records and fall back on
// defaults or on ids held in hw. Locking runs from the NVM acquire through the software/firmware
// sync to the SWSM semaphore. The clause-45 access uses only the PHY register operations.
constexpr uint32_t kSemaphorePollUs = 50;
constexpr uint16_t kChunkWords = 512;
constexpr int32_t kLockFailed = 13;
// Each word gets up to 100,000 polls of 5 us, half a second of delay, before its write is given
// up.
constexpr uint32_t kSrwrPolls = 100'000;
constexpr uint32_t kSrwrPollUs = 5;
// 20,000 polls of 5 us bound each wait for the flash at about 100 ms.
constexpr uint32_t kFlashUpdatePolls = 20'000;
constexpr uint32_t kFlashUpdatePollUs = 5;
constexpr uint32_t kSwfwRounds = 200;

// The words the on-chip NVM may record, with the value each has when it
// holds no record of it.
struct InvmDefault {
  uint16_t word, value;
};
constexpr InvmDefault kInvmDefaults[] = {
    {QUON_NVM_ID_LED_SETTINGS, QUON_NVM_BLANK_WORD},
    {QUON_NVM_INIT_CONTROL2, 0x7243},
    {0x13, 0x00C1},
    {0x1C, 0x0184},
    {0x1F, 0x200C},
};

// A null result means the word has no built-in default, and quon_read_invm_sabro then goes on to
// its own cases.
const InvmDefault *InvmDefaultOf(uint16_t word) {
  for (const InvmDefault &d : kInvmDefaults)
    if (d.word == word) return &d;
  return nullptr;
}

// An op runs with the NVM lock already held, so it must not take that lock itself.
typedef int32_t (*ChunkOp)(quon_hw *, uint16_t, uint16_t, uint16_t *);

// Runs op over the words in chunks, each under its own lock, so that the
// firmware can reach the NVM between chunks.
int32_t InChunks(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data, ChunkOp op) {
  int32_t status = QUON_SUCCESS;
  // 1,200 words are split into 512, 512 and 176. The first failing chunk ends the loop with the
  // earlier chunks already done, and zero words succeed without taking the lock.
  for (uint32_t c = 0; c < words && status == QUON_SUCCESS; c += kChunkWords) {
    uint16_t count = (uint16_t)(words - c > kChunkWords ? kChunkWords : words - c);
    // The acquire's own error is dropped in favour of the fixed kLockFailed.
    if (hw->nvm.ops.acquire(hw) != QUON_SUCCESS) return kLockFailed;
    status = op(hw, (uint16_t)(offset + c), count, data + c);
    // The release comes before status is tested, so a failed op does not keep the lock.
    hw->nvm.ops.release(hw);
  }
  return status;
}

}  // namespace

void quon_init_function_pointers_sabro(quon_hw *hw) {
  QUON_TRACE();
  // The shared set-up runs first, so that the NVM hook assigned after it is the one that stays.
  quon_init_function_pointers_yamsi(hw);
  hw->nvm.ops.init_nvm_params = quon_init_nvm_params_sabro;
}

int32_t quon_init_nvm_params_sabro(quon_hw *hw) {
  QUON_TRACE();
  // The overrides below must follow this call to remain in force. They are made even when it
  // fails, and its status is returned at the end.
  int32_t status = quon_init_nvm_params_yamsi(hw);
  quon_nvm_ops &ops = hw->nvm.ops;
  ops.acquire = quon_acquire_nvm_sabro;
  ops.release = quon_release_nvm_sabro;
  ops.valid_led_default = quon_valid_led_default_sabro;
  // The back end is chosen once, here; later NVM calls simply follow the pointers.
  if (quon_get_flash_presence_sabro(hw)) {
    hw->nvm.type = quon_nvm_flash_hw;
    ops.read = quon_read_nvm_srrd_sabro;
    ops.write = quon_write_nvm_srwr_sabro;
    ops.validate = quon_validate_nvm_checksum_sabro;
    ops.update = quon_update_nvm_checksum_sabro;
  } else {
    hw->nvm.type = quon_nvm_invm;
    ops.read = quon_read_invm_sabro;
    ops.write = quon_null_write_nvm;
    ops.validate = quon_null_ops_generic;
    ops.update = quon_null_ops_generic;
  }
  return status;
}

// ------------------------------------------------------------ locks
int32_t quon_get_hw_semaphore_sabro(quon_hw *hw) {
  QUON_TRACE();
  // The wait grows with the NVM size: 1,024 words give 1,025 polls of 50 us, about 51 ms per pass.
  // The added one leaves a poll even when word_size is 0.
  uint32_t polls = (uint32_t)hw->nvm.word_size + 1;
  bool free = false;
  for (int pass = 0; pass < 2 && !free; ++pass) {
    for (uint32_t i = 0; i < polls; ++i) {
      if ((quon_read_reg(hw, QUON_SWSM) & QUON_SWSM_SMBI) == 0) {
        free = true;
        break;
      }
      ZylDelayMicroseconds(kSemaphorePollUs);
    }
    quon_yamsi_family *family = quon_yamsi_of(hw);
    // A second pass happens only while the flag is still set. It is dropped before the retry, so
    // later time-outs fail after one pass.
    if (free || !family->clear_semaphore_once) break;
    // Once after set-up, a semaphore left behind by an earlier driver is cleared.
    family->clear_semaphore_once = false;
    quon_put_hw_semaphore_generic(hw);
  }
  if (!free) {
    QUON_DEBUG("Driver can't access device - SMBI bit is set.\n");
    return QUON_ERR_NVM;
  }
  // The second stage writes SWESMBI and reads it back; only a bit that stayed set counts as
  // ownership. If it never does, the semaphore is put back so that the first stage is not left
  // held.
  for (uint32_t i = 0; i < polls; ++i) {
    uint32_t swsm = quon_read_reg(hw, QUON_SWSM);
    quon_write_reg(hw, QUON_SWSM, swsm | QUON_SWSM_SWESMBI);
    if (quon_read_reg(hw, QUON_SWSM) & QUON_SWSM_SWESMBI) return QUON_SUCCESS;
    ZylDelayMicroseconds(kSemaphorePollUs);
  }
  quon_put_hw_semaphore_generic(hw);
  QUON_DEBUG("Driver can't access the NVM\n");
  return QUON_ERR_NVM;
}

int32_t quon_acquire_swfw_sync_sabro(quon_hw *hw, uint16_t mask) {
  QUON_TRACE();
  // The shared routine is handed this generation's semaphore getter; the release below passes the
  // same one, so both sides guard the sync with the same semaphore.
  return quon_take_swfw_sync(hw, mask, quon_get_hw_semaphore_sabro, kSwfwRounds, __func__);
}

void quon_release_swfw_sync_sabro(quon_hw *hw, uint16_t mask) {
  QUON_TRACE();
  quon_give_swfw_sync(hw, mask, quon_get_hw_semaphore_sabro);
}

int32_t quon_acquire_nvm_sabro(quon_hw *hw) {
  QUON_TRACE();
  return quon_acquire_swfw_sync_sabro(hw, QUON_SWFW_EEP_SM);
}

void quon_release_nvm_sabro(quon_hw *hw) {
  QUON_TRACE();
  quon_release_swfw_sync_sabro(hw, QUON_SWFW_EEP_SM);
}

// ------------------------------------------------------------ shadow RAM
int32_t quon_read_nvm_srrd_sabro(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_TRACE();
  // The lock is taken inside, chunk by chunk, so call this without holding it.
  return InChunks(hw, offset, words, data, quon_read_nvm_eerd);
}

int32_t quon_write_nvm_srwr_sabro(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_TRACE();
  return InChunks(hw, offset, words, data, quon_write_nvm_srwr);
}

// Writes the shadow RAM word by word and takes no lock, which lets the chunked write and the
// checksum update call it while they hold one.
int32_t quon_write_nvm_srwr(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_TRACE();
  // The subtraction cannot wrap, because the first test has already ensured that offset is below
  // word_size. With 64 words, offset 60 accepts 4 words and refuses 5. Zero words is an error
  // here, unlike in InChunks.
  if (offset >= hw->nvm.word_size || words > hw->nvm.word_size - offset || words == 0) {
    QUON_DEBUG("nvm parameter(s) out of bounds\n");
    return QUON_ERR_NVM;
  }
  for (uint32_t i = 0; i < words; ++i) {
    quon_write_reg(hw, QUON_SRWR,
                   (uint32_t)(offset + i) << QUON_NVM_RW_ADDR_SHIFT | (uint32_t)data[i] << QUON_NVM_RW_DATA_SHIFT |
                       QUON_NVM_RW_START);
    uint32_t poll = 0;
    // One register carries the address, data and start bit, so each word must report done before
    // the next is written. After a time-out the words before this one stay written.
    for (; poll < kSrwrPolls; ++poll) {
      if (quon_read_reg(hw, QUON_SRWR) & QUON_NVM_RW_DONE) break;
      ZylDelayMicroseconds(kSrwrPollUs);
    }
    if (poll == kSrwrPolls) {
      QUON_DEBUG("Shadow RAM write EEWR timed out\n");
      return QUON_ERR_NVM;
    }
  }
  return QUON_SUCCESS;
}

int32_t quon_validate_nvm_checksum_sabro(quon_hw *hw) {
  QUON_TRACE();
  if (hw->nvm.ops.acquire(hw) != QUON_SUCCESS) return kLockFailed;
  // The lock is held across the whole sum, so the reads go to the register directly.
  auto saved = hw->nvm.ops.read;
  // The usual reader would take the lock again. This pointer is shared state in hw, so it has to
  // be restored before the release, and nothing in between may return early.
  hw->nvm.ops.read = quon_read_nvm_eerd;
  int32_t status = quon_validate_nvm_checksum_generic(hw);
  hw->nvm.ops.read = saved;
  hw->nvm.ops.release(hw);
  return status;
}

int32_t quon_update_nvm_checksum_sabro(quon_hw *hw) {
  QUON_TRACE();
  uint16_t word = 0;
  // A trial read whose value is not used: if word 0 cannot be read, the update ends before it
  // locks or writes anything.
  int32_t status = quon_read_nvm_eerd(hw, 0, 1, &word);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("EEPROM read failed\n");
    return status;
  }
  if (hw->nvm.ops.acquire(hw) != QUON_SUCCESS) return kLockFailed;
  // Reads the register directly, because nvm.ops.read would take the lock that is already held
  // here.
  auto read = [hw](uint32_t index, uint16_t *value) { return quon_read_nvm_eerd(hw, (uint16_t)index, 1, value); };
  uint16_t checksum = 0;
  status = ZylChecksumWord(read, 0, QUON_NVM_CHECKSUM_REG, QUON_NVM_SUM, &checksum);
  if (status != QUON_SUCCESS) {
    hw->nvm.ops.release(hw);
    QUON_DEBUG("NVM Read Error while updating checksum.\n");
    return status;
  }
  status = quon_write_nvm_srwr(hw, QUON_NVM_CHECKSUM_REG, 1, &checksum);
  // The lock covers the sum and the shadow RAM write; the flash cycle that follows runs after its
  // release.
  hw->nvm.ops.release(hw);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("NVM Write Error while updating checksum.\n");
    return status;
  }
  return quon_update_flash_sabro(hw);
}

int32_t quon_pool_flash_update_done_sabro(quon_hw *hw) {
  QUON_TRACE();
  for (uint32_t i = 0; i < kFlashUpdatePolls; ++i) {
    if (quon_read_reg(hw, QUON_EECD) & QUON_EECD_FLUDONE_SABRO) return QUON_SUCCESS;
    ZylDelayMicroseconds(kFlashUpdatePollUs);
  }
  return QUON_ERR_NVM;
}

int32_t quon_update_flash_sabro(quon_hw *hw) {
  QUON_TRACE();
  // Any update still running is waited out before a new one is requested.
  int32_t status = quon_pool_flash_update_done_sabro(hw);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("Flash update time out\n");
    return status;
  }
  // Only the update bit is added, so the other EECD bits keep the values just read.
  quon_write_reg(hw, QUON_EECD, quon_read_reg(hw, QUON_EECD) | QUON_EECD_FLUPD_SABRO);
  status = quon_pool_flash_update_done_sabro(hw);
  if (status != QUON_SUCCESS)
    QUON_DEBUG("Flash update time out\n");
  else
    QUON_DEBUG("Flash update complete\n");
  return status;
}

// ------------------------------------------------------------ one-time-programmable words
int32_t quon_read_invm_word_sabro(quon_hw *hw, uint8_t address, uint16_t *data) {
  QUON_TRACE();
  // Walks the records from the start until a type of 0 or the end of the array; the first record
  // matching the address wins. When nothing matches, *data is left untouched.
  for (uint32_t i = 0; i < QUON_OTP_DWORDS;) {
    uint32_t dword = quon_read_reg_array(hw, QUON_OTP_DATA, i);
    uint32_t type = dword & QUON_INVM_RECORD_TYPE_MASK;
    if (type == 0) break;
    if (type == QUON_INVM_RECORD_WORD &&
        (uint8_t)((dword >> QUON_INVM_WORD_ADDRESS_SHIFT) & QUON_INVM_WORD_ADDRESS_MASK) == address) {
      *data = (uint16_t)(dword >> QUON_INVM_WORD_DATA_SHIFT);
      QUON_DEBUG("Read INVM Word 0x%02x = %x", address, *data);
      return QUON_SUCCESS;
    }
    // CSR and RSA records span several dwords. Stepping over the whole record keeps their contents
    // from being taken for record headers.
    i += type == QUON_INVM_RECORD_CSR ? QUON_INVM_CSR_DWORDS : type == QUON_INVM_RECORD_RSA ? QUON_INVM_RSA_DWORDS : 1;
  }
  QUON_DEBUG("Requested word 0x%02x not found in OTP\n", address);
  return QUON_ERR_INVM_VALUE_NOT_FOUND;
}

int32_t quon_read_invm_sabro(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_TRACE();
  if (const InvmDefault *d = InvmDefaultOf(offset)) {
    // A missing record is not an error for these words: the default stands in and the read
    // succeeds.
    if (quon_read_invm_word_sabro(hw, (uint8_t)offset, data) != QUON_SUCCESS) *data = d->value;
    return QUON_SUCCESS;
  }
  switch (offset) {
    case QUON_NVM_MAC_ADDR: {
      int32_t status = 0;
      // Only the MAC address honours words, up to three; the other cases fill a single word
      // whatever the count. The statuses are combined, so one missing word fails the read although
      // the others are still filled in.
      for (uint16_t i = 0; i < 3 && i < words; ++i) {
        int32_t one = quon_read_invm_word_sabro(hw, (uint8_t)i, &data[i]);
        if (one != QUON_SUCCESS) QUON_DEBUG("MAC Addr not found in iNVM\n");
        status |= one;
      }
      return status;
    }
    case QUON_NVM_SUBSYSTEM_ID: *data = hw->subsystem_device_id; return QUON_SUCCESS;
    case QUON_NVM_SUBSYSTEM_VENDOR_ID: *data = hw->subsystem_vendor_id; return QUON_SUCCESS;
    case QUON_NVM_DEVICE_ID: *data = hw->device_id; return QUON_SUCCESS;
    case QUON_NVM_VENDOR_ID: *data = hw->vendor_id; return QUON_SUCCESS;
    default:
      // An unmapped word reads as blank with success, so callers must test the value and not just
      // the status.
      QUON_DEBUG("NVM word 0x%02x is not mapped.\n", offset);
      *data = QUON_NVM_BLANK_WORD;
      return QUON_SUCCESS;
  }
}

int32_t quon_valid_led_default_sabro(quon_hw *hw, uint16_t *data) {
  QUON_TRACE();
  // A failed read, a zero word and a blank word all lead to the default for the media type.
  // Without a flash, an unrecorded LED word arrives here as blank through kInvmDefaults and so
  // takes that path too.
  if (hw->nvm.ops.read(hw, QUON_NVM_ID_LED_SETTINGS, 1, data) != QUON_SUCCESS) *data = QUON_NVM_BLANK_WORD;
  if (*data == 0 || *data == QUON_NVM_BLANK_WORD)
    *data = hw->phy.media_type == quon_media_type_internal_serdes ? QUON_ID_LED_SABRO_SERDES
                                                                  : QUON_ID_LED_SABRO_COPPER;
  return QUON_SUCCESS;
}

// ------------------------------------------------------------ clause-45 registers
int32_t __quon_access_xmdio_reg(quon_hw *hw, uint16_t address, uint8_t device, uint16_t *data, bool read) {
  QUON_TRACE();
  // The data register carries first the register address and then the value, and the control
  // writes switch its meaning. The order is therefore fixed: device, address, data mode, transfer,
  // then control back to 0. The first failure skips all later steps.
  int32_t status = hw->phy.ops.write_reg(hw, QUON_PHY_MMD_CTRL, device);
  if (status == QUON_SUCCESS) status = hw->phy.ops.write_reg(hw, QUON_PHY_MMD_DATA, address);
  if (status == QUON_SUCCESS)
    status = hw->phy.ops.write_reg(hw, QUON_PHY_MMD_CTRL, QUON_MMD_CTRL_DATA_NO_INCREMENT | device);
  if (status == QUON_SUCCESS)
    status = read ? hw->phy.ops.read_reg(hw, QUON_PHY_MMD_DATA, data)
                  : hw->phy.ops.write_reg(hw, QUON_PHY_MMD_DATA, *data);
  if (status == QUON_SUCCESS) status = hw->phy.ops.write_reg(hw, QUON_PHY_MMD_CTRL, 0);
  return status;
}

int32_t quon_read_xmdio_reg(quon_hw *hw, uint16_t address, uint8_t device, uint16_t *data) {
  QUON_TRACE();
  return __quon_access_xmdio_reg(hw, address, device, data, true);
}

int32_t quon_write_xmdio_reg(quon_hw *hw, uint16_t address, uint8_t device, uint16_t data) {
  QUON_TRACE();
  // The shared routine takes a pointer for both directions; on a write it only reads through it,
  // so the address of the local parameter will do.
  return __quon_access_xmdio_reg(hw, address, device, &data, false);
}
