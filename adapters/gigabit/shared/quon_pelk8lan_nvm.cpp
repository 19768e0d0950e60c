// The chipset LAN keeps its NVM image twice in the GbE region of the
// platform flash. Writes collect in the shadow RAM; a commit copies the
// whole image into the other bank and signs it before the old bank is
// retired, so a commit that stops part-way leaves the old image valid.
#include "adapters/gigabit/shared/quon_pelk8lan_nvm.h"

#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"
#include "adapters/gigabit/shared/quon_pelk8lan.h"

namespace {

// The flash region register counts in units of 4096 bytes. One image is 2048 words, so it fills
// exactly one unit.
constexpr uint32_t kUnitBytes = 4096;
constexpr uint16_t kImageWords = 2048;
// Polls are 1 us apart, so a cycle gets at least ten seconds.
constexpr uint32_t kCyclePolls = 10'000'000;
constexpr uint32_t kDataTries = 11;
constexpr uint32_t kByteRetries = 100;
constexpr uint32_t kEraseFailures = 10;
constexpr uint32_t kSignatureByte = 2 * QUON_NVM_SIGNATURE_WORD + 1;  // its high byte
// Indexed by the sector field of the flash status register: a field of 1 means 4096 bytes.
constexpr uint32_t kSectorBytes[] = {256, 4 * 1024, 8 * 1024, 64 * 1024};

uint16_t Read16(quon_hw *hw, uint32_t reg) { return quon_read_flash_reg16(hw->adapter, hw->flash_reg_base, reg); }
void Write16(quon_hw *hw, uint32_t reg, uint16_t v) { quon_write_flash_reg16(hw->adapter, hw->flash_reg_base, reg, v); }
uint32_t Read32(quon_hw *hw, uint32_t reg) { return quon_read_flash_reg32(hw->adapter, hw->flash_reg_base, reg); }
void Write32(quon_hw *hw, uint32_t reg, uint32_t v) { quon_write_flash_reg32(hw->adapter, hw->flash_reg_base, reg, v); }

quon_shadow_ram_entry *Shadow(quon_hw *hw) { return quon_pelk8lan_of(hw)->shadow_ram; }

// Marks every word as unmodified, so that reads go to the flash again. Pending writes are lost,
// which is why the commit calls it only after success.
void RestShadow(quon_hw *hw) {
  for (uint32_t i = 0; i < kQuonShadowRamWords; ++i) Shadow(hw)[i] = {QUON_NVM_BLANK_WORD, false};
}

// The offset is tested first, so the subtraction cannot go below zero. With 2048 words, offset
// 2040 allows 8 words and refuses 9; a count of 0 is refused too.
bool OutOfBounds(quon_hw *hw, uint16_t offset, uint16_t words) {
  return offset >= hw->nvm.word_size || words > hw->nvm.word_size - offset || words == 0;
}

uint32_t SectorBytes(quon_hw *hw) {
  return kSectorBytes[(Read16(hw, QUON_HSFSTS) & QUON_HSFSTS_SECTOR_MASK) >> QUON_HSFSTS_SECTOR_SHIFT];
}

// Sets up one cycle's type and byte count, keeping the other bits.
// The cycle type alone: an erase leaves the byte count as it is.
void SetCycleType(quon_hw *hw, uint16_t type) {
  uint16_t ctl = Read16(hw, QUON_HSFCTL);
  Write16(hw, QUON_HSFCTL, (uint16_t)((ctl & ~QUON_HSFCTL_CYCLE_MASK) | type << QUON_HSFCTL_CYCLE_SHIFT));
}

// The count field holds the size less one, so a two-byte cycle stores 1. A size of 0 must not get
// here; the data calls check for it first.
void SetCycle(quon_hw *hw, uint16_t type, uint8_t size) {
  uint16_t ctl = Read16(hw, QUON_HSFCTL);
  ctl = (uint16_t)((ctl & ~(QUON_HSFCTL_CYCLE_MASK | QUON_HSFCTL_COUNT_MASK)) | type << QUON_HSFCTL_CYCLE_SHIFT |
                   (uint16_t)(size - 1) << QUON_HSFCTL_COUNT_SHIFT);
  Write16(hw, QUON_HSFCTL, ctl);
}

// After a failed cycle: retry when the controller finished or flagged an
// error, give up when it never finished.
bool CycleFinished(quon_hw *hw) {
  return (Read16(hw, QUON_HSFSTS) & (QUON_HSFSTS_FCERR | QUON_HSFSTS_DONE)) != 0;
}

// Returns success even when detection fails, a flash read error included, and the callers then go
// on with bank 0.
int32_t DetectOrBankZero(quon_hw *hw, uint32_t *bank) {
  if (quon_valid_nvm_bank_detect_pelk8lan(hw, bank) != QUON_SUCCESS) {
    QUON_DEBUG("Could not detect valid bank, assuming bank 0\n");
    *bank = 0;
  }
  return QUON_SUCCESS;
}

}  // namespace

int32_t quon_init_nvm_params_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  if (hw->flash_reg_base == nullptr) {
    QUON_DEBUG("ERROR: Flash registers not mapped\n");
    return QUON_ERR_CONFIG;
  }
  quon_nvm_info &nvm = hw->nvm;
  nvm.type = quon_nvm_flash_sw;
  uint32_t region = Read32(hw, QUON_GFPREG);
  uint32_t base = region & QUON_GFPREG_BASE_MASK;
  // The limit names the last unit inside the region, hence the added one. Base 1 and limit 2 give
  // two units, 8192 bytes, so each bank has 4096 bytes or 2048 words, the smallest size accepted.
  uint32_t end = ((region >> QUON_GFPREG_LIMIT_SHIFT) & QUON_GFPREG_BASE_MASK) + 1;
  // Two whole images must fit, each bank in sectors of its own: a smaller
  // region would make the commit write past the other bank, and a sector
  // larger than a bank would make one erase wipe the valid image.
  if (end <= base || (end - base) * kUnitBytes / 2 / 2 < kImageWords) {
    QUON_DEBUG("ERROR: GbE region too small for two NVM banks\n");
    return QUON_ERR_CONFIG;
  }
  nvm.region_base = base * kUnitBytes;
  nvm.bank_size_words = (end - base) * kUnitBytes / 2 / 2;
  // Both sides are in bytes, hence twice the word count. With banks of 4096 bytes a 4096-byte
  // sector passes and an 8192-byte one is refused.
  if (SectorBytes(hw) > 2 * nvm.bank_size_words) {
    QUON_DEBUG("ERROR: flash sector larger than an NVM bank\n");
    return QUON_ERR_CONFIG;
  }
  nvm.word_size = kImageWords;
  RestShadow(hw);
  ZylMaskedDebugPrint(kQuonDebugError, "Shared code requesting mutex init, we ignore");
  ZylMaskedDebugPrint(kQuonDebugError, "Shared code requesting mutex init, we ignore");
  // The table is filled only after the checks, so a refused region leaves the ops as they were.
  // The commit also calls reload, which is not set here and must be in place before the first
  // commit.
  nvm.ops.acquire = quon_acquire_nvm_pelk8lan;
  nvm.ops.release = quon_release_nvm_pelk8lan;
  nvm.ops.read = quon_read_nvm_pelk8lan;
  nvm.ops.write = quon_write_nvm_pelk8lan;
  nvm.ops.update = quon_update_nvm_checksum_pelk8lan;
  nvm.ops.valid_led_default = quon_valid_led_default_pelk8lan;
  nvm.ops.validate = quon_validate_nvm_checksum_pelk8lan;
  return QUON_SUCCESS;
}

// The platform flash has no other software user while the tool runs.
int32_t quon_acquire_nvm_pelk8lan(quon_hw *) {
  QUON_TRACE();
  ZylMaskedDebugPrint(kQuonDebugError, "Shared code requesting mutex acquire, we ignore");
  return QUON_SUCCESS;
}

void quon_release_nvm_pelk8lan(quon_hw *) {
  QUON_TRACE();
  ZylMaskedDebugPrint(kQuonDebugError, "Shared code requesting mutex release, we ignore");
}

// Two MAC types can answer from a register and fall back to the flash when its valid bits are not
// all set. The others go straight to the signature byte of each bank. On failure the bank number
// is left at 0.
int32_t quon_valid_nvm_bank_detect_pelk8lan(quon_hw *hw, uint32_t *bank) {
  QUON_TRACE();
  *bank = 0;
  if (hw->mac.type == quon_pelk8lan_a || hw->mac.type == quon_pelk8lan_b) {
    uint32_t eecd = quon_read_reg(hw, QUON_EECD);
    if ((eecd & QUON_EECD_SEC_VALID_MASK) == QUON_EECD_SEC_VALID_MASK) {
      *bank = (eecd & QUON_EECD_SEC1VAL) ? 1 : 0;
      return QUON_SUCCESS;
    }
    QUON_DEBUG("Unable to determine valid NVM bank via EEC - reading flash signature\n");
  }
  uint32_t bankBytes = 2 * hw->nvm.bank_size_words;
  // Bank 0 is read first and wins when both banks are signed, as after a commit that stopped
  // between signing the new bank and clearing the old one. Both images are complete at that point.
  for (uint32_t b = 0; b < 2; ++b) {
    uint8_t signature = 0;
    int32_t status = quon_read_flash_byte_pelk8lan(hw, b * bankBytes + kSignatureByte, &signature);
    if (status != QUON_SUCCESS) return status;
    if ((signature & QUON_NVM_SIGNATURE_MASK) == QUON_NVM_SIGNATURE_VALID) {
      *bank = b;
      return QUON_SUCCESS;
    }
  }
  QUON_DEBUG("ERROR: No valid NVM bank present\n");
  return QUON_ERR_NVM;
}

// Must run before each cycle, retries included. Status bits are cleared by writing ones to them:
// old error bits go first, and the done bit once no cycle is running. A stale done bit would end
// the wait in quon_flash_cycle_pelk8lan at once.
int32_t quon_flash_cycle_init_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  // Without the window every access would land at a bare low address.
  if (hw->flash_reg_base == nullptr) {
    QUON_DEBUG("ERROR: Flash registers not mapped\n");
    return QUON_ERR_NVM;
  }
  uint16_t status = Read16(hw, QUON_HSFSTS);
  if ((status & QUON_HSFSTS_DESCRIPTOR_VALID) == 0) {
    QUON_DEBUG("Flash descriptor invalid.  SW Sequencing must be used.\n");
    return QUON_ERR_NVM;
  }
  status |= QUON_HSFSTS_FCERR | QUON_HSFSTS_AEL;
  Write16(hw, QUON_HSFSTS, status);
  if ((status & QUON_HSFSTS_IN_PROGRESS) == 0) {
    Write16(hw, QUON_HSFSTS, status | QUON_HSFSTS_DONE);
    return QUON_SUCCESS;
  }
  for (uint32_t i = 0; i < kCyclePolls; ++i) {
    status = Read16(hw, QUON_HSFSTS);
    if ((status & QUON_HSFSTS_IN_PROGRESS) == 0) {
      Write16(hw, QUON_HSFSTS, status | QUON_HSFSTS_DONE);
      return QUON_SUCCESS;
    }
    ZylDelayMicroseconds(1);
  }
  QUON_DEBUG("Flash controller busy, cannot get access\n");
  return QUON_ERR_NVM;
}

// Type, address and data must already be in the registers, because setting the go bit starts the
// cycle. An error and a timeout return the same code; callers tell them apart with CycleFinished.
int32_t quon_flash_cycle_pelk8lan(quon_hw *hw, uint32_t limit) {
  QUON_TRACE();
  Write16(hw, QUON_HSFCTL, Read16(hw, QUON_HSFCTL) | QUON_HSFCTL_GO);
  uint16_t status = 0;
  for (uint32_t i = 0; i <= limit; ++i) {
    status = Read16(hw, QUON_HSFSTS);
    if (status & QUON_HSFSTS_DONE) break;
    ZylDelayMicroseconds(1);
  }
  return (status & QUON_HSFSTS_DONE) && !(status & QUON_HSFSTS_FCERR) ? QUON_SUCCESS : QUON_ERR_NVM;
}

// The offset is in bytes from the start of the GbE region, and the region's base is added here.
// The result is stored only on success.
int32_t quon_read_flash_data_pelk8lan(quon_hw *hw, uint32_t offset, uint8_t size, uint16_t *data) {
  QUON_TRACE();
  if (size < 1 || size > 2 || offset > QUON_FADDR_MASK) return QUON_ERR_NVM;
  uint32_t address = (offset & QUON_FADDR_MASK) + hw->nvm.region_base;
  for (uint32_t tries = 0; tries < kDataTries; ++tries) {
    ZylDelayMicroseconds(1);
    // Each try repeats the whole setup, since the preparation also clears the last cycle's error.
    // An error flagged by the controller allows up to 11 tries in all, but a cycle that never
    // finished is not repeated.
    int32_t status = quon_flash_cycle_init_pelk8lan(hw);
    if (status != QUON_SUCCESS) return status;
    SetCycle(hw, QUON_CYCLE_READ, size);
    Write32(hw, QUON_FADDR, address);
    if (quon_flash_cycle_pelk8lan(hw, kCyclePolls) == QUON_SUCCESS) {
      uint32_t value = Read32(hw, QUON_FDATA0);
      *data = (uint16_t)(size == 1 ? value & 0xFF : value & 0xFFFF);
      return QUON_SUCCESS;
    }
    if (!CycleFinished(hw)) {
      QUON_DEBUG("Timeout error - flash cycle did not complete.\n");
      return QUON_ERR_NVM;
    }
  }
  return QUON_ERR_NVM;
}

int32_t quon_read_flash_byte_pelk8lan(quon_hw *hw, uint32_t offset, uint8_t *data) {
  QUON_TRACE();
  uint16_t word = 0;
  int32_t status = quon_read_flash_data_pelk8lan(hw, offset, 1, &word);
  if (status == QUON_SUCCESS) *data = (uint8_t)word;
  return status;
}

// The offset counts words and is doubled into bytes: word 2051 is read at byte 4102.
int32_t quon_read_flash_word_pelk8lan(quon_hw *hw, uint32_t offset, uint16_t *data) {
  QUON_TRACE();
  if (data == nullptr) return QUON_ERR_NVM;
  return quon_read_flash_data_pelk8lan(hw, offset * 2, 2, data);
}

int32_t quon_write_flash_data_pelk8lan(quon_hw *hw, uint32_t offset, uint8_t size, uint16_t data) {
  QUON_TRACE();
  // A one-byte write with data above 0xFF is refused, not cut to its low byte.
  if (size < 1 || size > 2 || (size == 1 && data > 0xFF) || offset > QUON_FADDR_MASK) return QUON_ERR_NVM;
  uint32_t address = (offset & QUON_FADDR_MASK) + hw->nvm.region_base;
  for (uint32_t tries = 0; tries < kDataTries; ++tries) {
    ZylDelayMicroseconds(1);
    int32_t status = quon_flash_cycle_init_pelk8lan(hw);
    if (status != QUON_SUCCESS) return status;
    SetCycle(hw, QUON_CYCLE_WRITE, size);
    Write32(hw, QUON_FADDR, address);
    Write32(hw, QUON_FDATA0, size == 1 ? (uint32_t)(data & 0xFF) : data);
    if (quon_flash_cycle_pelk8lan(hw, kCyclePolls) == QUON_SUCCESS) return QUON_SUCCESS;
    if (!CycleFinished(hw)) {
      QUON_DEBUG("Timeout error - flash cycle did not complete.\n");
      return QUON_ERR_NVM;
    }
  }
  return QUON_ERR_NVM;
}

int32_t quon_write_flash_byte_pelk8lan(quon_hw *hw, uint32_t offset, uint8_t data) {
  QUON_TRACE();
  return quon_write_flash_data_pelk8lan(hw, offset, 1, data);
}

int32_t quon_write_flash_word_pelk8lan(quon_hw *hw, uint32_t offset, uint16_t data) {
  QUON_TRACE();
  return quon_write_flash_data_pelk8lan(hw, offset * 2, 2, data);
}

// A second layer of retries around the data write, which already repeats cycles that flag an
// error. One call and 100 retries of up to 11 tries make at most 1111 cycles for a byte.
int32_t quon_retry_write_flash_byte_pelk8lan(quon_hw *hw, uint32_t offset, uint8_t data) {
  QUON_TRACE();
  if (quon_write_flash_byte_pelk8lan(hw, offset, data) == QUON_SUCCESS) return QUON_SUCCESS;
  for (uint32_t retry = 0; retry < kByteRetries; ++retry) {
    QUON_DEBUG("Retrying Byte %2.2X at offset %u\n", data, offset);
    ZylDelayMicroseconds(100);
    if (quon_write_flash_byte_pelk8lan(hw, offset, data) == QUON_SUCCESS) return QUON_SUCCESS;
  }
  return QUON_ERR_NVM;
}

int32_t quon_erase_flash_bank_pelk8lan(quon_hw *hw, uint32_t bank) {
  QUON_TRACE();
  // The sector size is read from the flash registers: without their window
  // it would be read at a bare low address.
  if (hw->flash_reg_base == nullptr) {
    QUON_DEBUG("ERROR: Flash registers not mapped\n");
    return QUON_ERR_NVM;
  }
  uint32_t bankBytes = 2 * hw->nvm.bank_size_words;
  uint32_t sector = SectorBytes(hw);
  // One erase must never reach into the other bank, which holds the image.
  if (sector > bankBytes) {
    QUON_DEBUG("ERROR: flash sector larger than an NVM bank\n");
    return QUON_ERR_NVM;
  }
  // Small sectors go one by one; a large one at the bank's start already
  // covers the image.
  uint32_t cycles = sector == kSectorBytes[0] ? bankBytes / sector : 1;
  uint32_t start = hw->nvm.region_base + (bank == 0 ? 0 : bankBytes);
  uint32_t failures = 0;
  for (uint32_t j = 0; j < cycles;) {
    int32_t status = quon_flash_cycle_init_pelk8lan(hw);
    if (status != QUON_SUCCESS) return status;
    SetCycleType(hw, QUON_CYCLE_ERASE);
    Write32(hw, QUON_FADDR, start + j * sector);
    if (quon_flash_cycle_pelk8lan(hw, kCyclePolls) == QUON_SUCCESS) {
      ++j;
      continue;
    }
    // The index does not move after a failure, so the same sector is erased again. Failures add up
    // over the whole bank and the tenth ends the call; a cycle that never finished ends it at
    // once.
    if (!CycleFinished(hw) || ++failures == kEraseFailures) return QUON_ERR_NVM;
  }
  return QUON_SUCCESS;
}

int32_t quon_read_nvm_pelk8lan(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_TRACE();
  if (OutOfBounds(hw, offset, words)) {
    QUON_DEBUG("nvm parameter(s) out of bounds\n");
    return QUON_ERR_NVM;
  }
  hw->nvm.ops.acquire(hw);
  uint32_t bank = 0;
  int32_t status = DetectOrBankZero(hw, &bank);
  // This is a word address within the region: with banks of 2048 words, offset 3 in bank 1 is word
  // 2051.
  uint32_t first = (bank ? hw->nvm.bank_size_words : 0) + offset;
  for (uint32_t i = 0; i < words; ++i) {
    // Pending writes win over the flash, so a caller reads back what it wrote even before the
    // commit.
    if (Shadow(hw)[offset + i].modified) {
      data[i] = Shadow(hw)[offset + i].value;
      continue;
    }
    status = quon_read_flash_word_pelk8lan(hw, first + i, &data[i]);
    if (status != QUON_SUCCESS) break;
  }
  hw->nvm.ops.release(hw);
  if (status != QUON_SUCCESS) QUON_DEBUG("NVM read error: %d\n", status);
  return status;
}

// Changes the shadow RAM only. The flash gets the words when quon_update_nvm_checksum_pelk8lan
// runs, so a caller that wants them kept must call that afterwards.
int32_t quon_write_nvm_pelk8lan(quon_hw *hw, uint16_t offset, uint16_t words, uint16_t *data) {
  QUON_TRACE();
  if (OutOfBounds(hw, offset, words)) {
    QUON_DEBUG("nvm parameter(s) out of bounds\n");
    return QUON_ERR_NVM;
  }
  hw->nvm.ops.acquire(hw);
  for (uint32_t i = 0; i < words; ++i) Shadow(hw)[offset + i] = {data[i], true};
  hw->nvm.ops.release(hw);
  return QUON_SUCCESS;
}

int32_t quon_update_nvm_checksum_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  // The checksum is brought up to date first, so that the image copied below already contains it.
  int32_t status = quon_update_nvm_checksum_generic(hw);
  if (status != QUON_SUCCESS) {
    QUON_DEBUG("NVM update error: %d\n", status);
    return status;
  }
  if (hw->nvm.type != quon_nvm_flash_sw) return status;
  hw->nvm.ops.acquire(hw);
  uint32_t oldBank = 0;
  DetectOrBankZero(hw, &oldBank);
  uint32_t newBank = oldBank ? 0 : 1;
  uint32_t bankBytes = 2 * hw->nvm.bank_size_words;
  uint32_t oldWords = oldBank ? hw->nvm.bank_size_words : 0;
  uint32_t newBytes = newBank ? bankBytes : 0;
  status = quon_erase_flash_bank_pelk8lan(hw, newBank);
  if (status == QUON_SUCCESS) {
    for (uint32_t i = 0; i < kImageWords && status == QUON_SUCCESS; ++i) {
      uint16_t value = Shadow(hw)[i].value;
      // An unmodified entry holds just the blank word and not the flash contents, so its value has
      // to come from the old bank.
      if (!Shadow(hw)[i].modified) {
        status = quon_read_flash_word_pelk8lan(hw, oldWords + i, &value);
        if (status != QUON_SUCCESS) break;
      }
      // The new bank stays unsigned while it fills.
      if (i == QUON_NVM_SIGNATURE_WORD) value |= QUON_NVM_SIGNATURE_FILLING;
      ZylDelayMicroseconds(100);
      status = quon_retry_write_flash_byte_pelk8lan(hw, newBytes + 2 * i, (uint8_t)value);
      if (status != QUON_SUCCESS) break;
      ZylDelayMicroseconds(100);
      status = quon_retry_write_flash_byte_pelk8lan(hw, newBytes + 2 * i + 1, (uint8_t)(value >> 8));
    }
    if (status != QUON_SUCCESS) {
      QUON_DEBUG("Flash commit failed.\n");
    } else {
      uint16_t signature = 0;
      status = quon_read_flash_word_pelk8lan(hw, newBytes / 2 + QUON_NVM_SIGNATURE_WORD, &signature);
      if (status == QUON_SUCCESS) {
        // Signing only clears bits, which flash can do without another erase. The word is read
        // back first so that the other bits of its high byte are kept.
        signature &= (uint16_t)~QUON_NVM_SIGNATURE_SIGN;
        status = quon_retry_write_flash_byte_pelk8lan(hw, newBytes + kSignatureByte, (uint8_t)(signature >> 8));
      }
      if (status == QUON_SUCCESS)
        status = quon_retry_write_flash_byte_pelk8lan(hw, oldWords * 2 + kSignatureByte, QUON_NVM_SIGNATURE_CLEARED);
      // After a failed commit the shadow RAM keeps its pending words, so the commit can be tried
      // again.
      if (status == QUON_SUCCESS) RestShadow(hw);
    }
  }
  hw->nvm.ops.release(hw);
  if (status == QUON_SUCCESS) {
    hw->nvm.ops.reload(hw);
    ZylDelayMilliseconds(10);
  } else {
    QUON_DEBUG("NVM update error: %d\n", status);
  }
  return status;
}

// This check can itself write to the flash: a missing valid bit is set through the shadow RAM and
// committed, which erases and refills a bank, and only then is the checksum verified. The word and
// bit tested depend on the MAC type.
int32_t quon_validate_nvm_checksum_pelk8lan(quon_hw *hw) {
  QUON_TRACE();
  bool pym = hw->mac.type == quon_pelk8lan_f;
  uint16_t wordOffset = pym ? QUON_NVM_COMPAT : QUON_NVM_VALIDITY_PELK8;
  uint16_t validBit = pym ? QUON_NVM_COMPAT_VALID_PELK8LAN_F : QUON_NVM_VALIDITY_PELK8_VALID;
  uint16_t word = 0;
  int32_t status = hw->nvm.ops.read(hw, wordOffset, 1, &word);
  if (status != QUON_SUCCESS) return status;
  if ((word & validBit) == 0) {
    word |= validBit;
    status = hw->nvm.ops.write(hw, wordOffset, 1, &word);
    if (status != QUON_SUCCESS) return status;
    status = hw->nvm.ops.update(hw);
    if (status != QUON_SUCCESS) return status;
  }
  return quon_validate_nvm_checksum_generic(hw);
}
