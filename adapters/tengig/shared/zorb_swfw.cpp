// Arbitration of the resources the driver shares with other functions and
// the firmware (software semaphore, then SW/FW resource bits), the
// host-interface command channel with the driver-version message, and the
// readers of firmware-owned EEPROM data.
#include <string.h>

#include "adapters/tengig/shared/zorb_api.h"

namespace {

// Both semaphore bits use this limit, so each wait runs for roughly 2000 x 50 us = 100 ms before
// giving up.
constexpr uint32_t kSemaphorePolls = 2000;
constexpr uint32_t kSemaphorePollUs = 50;
// Up to 200 rounds with 5 ms of sleep each, so a busy resource is waited on for about a second,
// plus the time spent getting the semaphore in each round.
constexpr uint32_t kSyncRounds = 200;
constexpr uint32_t kSyncRoundMs = 5;
constexpr uint32_t kHostCommandPolls = 500;
constexpr uint32_t kHostCommandPollMs = 1;
constexpr uint32_t kDriverVersionTries = 4;
constexpr uint16_t kAbsent = ZORB_EEPROM_BLANK_WORD;

// EEPROM words the firmware owns.

// Driver-version message.
constexpr uint32_t kDriverVersionBytes = 12;
constexpr uint32_t kHeaderBytes = 4;
constexpr uint8_t kReplyStatusOk = 1;

// Zero and the blank word both mean that the EEPROM holds no such block, so callers must test a
// pointer here before adding an offset to it.
bool ValidPointer(uint16_t pointer) { return pointer != 0 && pointer != kAbsent; }

// The SAN addresses of the second LAN function follow the first's.
uint16_t SanOffsetForFunction(zorb_hw *hw, uint16_t pointer) {
  // The optional hook runs before bus.func is read, so the choice below sees any change it makes.
  if (hw->mac.ops.set_lan_id != nullptr) hw->mac.ops.set_lan_id(hw);
  // An address takes three 16-bit words. With pointer 0x100, function 1 uses 0x103 to 0x105 and
  // any other function uses 0x100 to 0x102.
  return hw->bus.func == 1 ? (uint16_t)(pointer + 3) : pointer;
}

}  // namespace

// Takes two bits in order: SMBI first, then SWESMBI. Success means the caller must call
// zorb_release_eeprom_semaphore. With skip_semaphores set, both functions leave the register
// alone, so the pair stays balanced.
int32_t zorb_get_eeprom_semaphore(zorb_hw *hw) {
  ZORB_ENTER("zorb_get_eeprom_semaphore");
  if (hw->mac.skip_semaphores) return ZORB_SUCCESS;
  bool taken = false;
  for (uint32_t i = 0; i < kSemaphorePolls; ++i) {
    // The code never writes SMBI to claim it. A read that finds the bit clear is itself the grant,
    // so an extra read of this register is not harmless.
    if ((ZORB_READ_REG(hw, ZORB_SWSM) & ZORB_SWSM_SMBI) == 0) {
      taken = true;
      break;
    }
    ZylDelayMicroseconds(kSemaphorePollUs);
  }
  if (!taken) {
    // A driver that died holding it: release it and try once more.
    ZORB_NOTE("Driver can't access the Eeprom - SMBI Semaphore not granted.\n");
    zorb_release_eeprom_semaphore(hw);
    ZylDelayMicroseconds(kSemaphorePollUs);
    taken = (ZORB_READ_REG(hw, ZORB_SWSM) & ZORB_SWSM_SMBI) == 0;
  }
  if (!taken) {
    ZORB_NOTE("Software semaphore SMBI between device drivers not granted.\n");
    return ZORB_ERR_EEPROM;
  }
  for (uint32_t i = 0; i < kSemaphorePolls; ++i) {
    // SWESMBI is claimed by writing it and reading it back; the claim holds only if the bit stuck,
    // otherwise the write is repeated after a delay.
    ZORB_WRITE_REG(hw, ZORB_SWSM, ZORB_READ_REG(hw, ZORB_SWSM) | ZORB_SWSM_SWESMBI);
    if ((ZORB_READ_REG(hw, ZORB_SWSM) & ZORB_SWSM_SWESMBI) != 0) return ZORB_SUCCESS;
    ZylDelayMicroseconds(kSemaphorePollUs);
  }
  ZORB_NOTE("SWESMBI Software EEPROM semaphore not granted.\n");
  // SMBI is already held here, so it has to be given back along with the SWESMBI attempt before
  // reporting failure.
  zorb_release_eeprom_semaphore(hw);
  return ZORB_ERR_EEPROM;
}

void zorb_release_eeprom_semaphore(zorb_hw *hw) {
  ZORB_ENTER("zorb_release_eeprom_semaphore");
  if (hw->mac.skip_semaphores) return;
  // Both bits are cleared in one write and the other bits of the register are kept. The flush then
  // pushes the write out to the device.
  ZORB_WRITE_REG(hw, ZORB_SWSM, ZORB_READ_REG(hw, ZORB_SWSM) & ~(ZORB_SWSM_SMBI | ZORB_SWSM_SWESMBI));
  ZORB_WRITE_FLUSH(hw);
}

// Claims every resource in mask or none. The EEPROM semaphore guards only the short test-and-set
// of the sync register; the bits set there are what the caller keeps until zorb_release_swfw_sync.
int32_t zorb_acquire_swfw_sync(zorb_hw *hw, uint16_t mask) {
  ZORB_ENTER("zorb_acquire_swfw_sync");
  const uint32_t swmask = mask;
  const uint32_t fwmask = (uint32_t)mask << ZORB_SWFW_FW_SHIFT;
  for (uint32_t i = 0; i < kSyncRounds; ++i) {
    if (zorb_get_eeprom_semaphore(hw) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
    uint32_t sync = ZORB_READ_REG(hw, ZORB_SW_FW_SYNC);
    // A bit held by either software or firmware blocks the whole request. With mask 0x3 and sync
    // 0x1, nothing is claimed and the round is retried.
    if ((sync & (swmask | fwmask)) == 0) {
      ZORB_WRITE_REG(hw, ZORB_SW_FW_SYNC, sync | swmask);
      zorb_release_eeprom_semaphore(hw);
      return ZORB_SUCCESS;
    }
    // The semaphore is dropped before sleeping because the current holder needs it to clear its
    // own bits; keeping it would stall the very release being waited for.
    zorb_release_eeprom_semaphore(hw);
    ZylDelayMilliseconds(kSyncRoundMs);
  }
  ZORB_NOTE("Driver can't access resource, SW_FW_SYNC timeout.\n");
  return ZORB_ERR_SWFW_SYNC;
}

void zorb_release_swfw_sync(zorb_hw *hw, uint16_t mask) {
  ZORB_ENTER("zorb_release_swfw_sync");
  (void)zorb_get_eeprom_semaphore(hw);
  // Only the software bits in mask are cleared, and firmware bits are left as they are. Nothing
  // checks that the caller owns the bits, so pass the same mask that was acquired.
  ZORB_WRITE_REG(hw, ZORB_SW_FW_SYNC, ZORB_READ_REG(hw, ZORB_SW_FW_SYNC) & ~(uint32_t)mask);
  zorb_release_eeprom_semaphore(hw);
}

// Returns the value that brings the byte sum to zero modulo 256. Bytes 0x01 and 0x02 add up to
// 0x03, so the result is 0xFD. If the checksum's own slot lies inside the range, it must be zero
// during the calculation.
uint8_t zorb_calculate_checksum(const uint8_t *buffer, uint32_t length) {
  ZORB_ENTER("zorb_calculate_checksum");
  if (buffer == nullptr) return 0;
  uint8_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum = (uint8_t)(sum + buffer[i]);
  return (uint8_t)(0 - sum);
}

// Sends length bytes from buffer and writes the reply over them, so a caller that wants to resend
// must rebuild the request. The length must be a non-zero multiple of 4 because the data registers
// are written as whole words.
int32_t zorb_host_interface_command(zorb_hw *hw, uint32_t *buffer, uint32_t length) {
  ZORB_ENTER("zorb_host_interface_command");
  if (length == 0 || length % 4 != 0 || length > ZORB_HI_MAX_BLOCK_BYTES) {
    ZORB_NOTE("Buffer length failure.\n");
    return ZORB_ERR_HOST_INTERFACE_COMMAND;
  }
  uint32_t hicr = ZORB_READ_REG(hw, ZORB_HICR);
  if ((hicr & ZORB_HICR_EN) == 0) {
    ZORB_NOTE("ZORB_HOST_EN bit disabled.\n");
    return ZORB_ERR_HOST_INTERFACE_COMMAND;
  }
  for (uint32_t i = 0; i < length / 4; ++i) ZORB_WRITE_REG(hw, ZORB_HI_DATA + 4 * i, buffer[i]);
  // The command bit is set only after all data words are in place, since it hands the block over;
  // the poll below waits for it to clear again.
  ZORB_WRITE_REG(hw, ZORB_HICR, hicr | ZORB_HICR_C);
  bool done = false;
  for (uint32_t i = 0; i < kHostCommandPolls; ++i) {
    hicr = ZORB_READ_REG(hw, ZORB_HICR);
    if ((hicr & ZORB_HICR_C) == 0) {
      done = true;
      break;
    }
    ZylDelayMilliseconds(kHostCommandPollMs);
  }
  // hicr still holds the last polled value, so the status-valid bit is judged from the same read
  // that showed the command bit clear.
  if (!done || (hicr & ZORB_HICR_SV) == 0) {
    ZORB_NOTE("Command has failed with no status valid.\n");
    return ZORB_ERR_HOST_INTERFACE_COMMAND;
  }
  // The first word carries the reply header, whose length field tells how many more bytes follow.
  buffer[0] = ZORB_READ_REG(hw, ZORB_HI_DATA);
  uint32_t data_length = (buffer[0] & ZORB_HI_HDR_LENGTH_MASK) >> ZORB_HI_HDR_LENGTH_SHIFT;
  if (data_length == 0) return ZORB_SUCCESS;
  if (length < data_length + kHeaderBytes) {
    ZORB_NOTE("Buffer not large enough for reply message.\n");
    return ZORB_ERR_HOST_INTERFACE_COMMAND;
  }
  // The byte count is rounded up to whole words: 5 data bytes read buffer[1] and buffer[2]. This
  // stays in bounds because length is a multiple of 4, so passing the check for 5 + 4 bytes means
  // at least 12.
  for (uint32_t i = 1; i <= (data_length + 3) / 4; ++i) buffer[i] = ZORB_READ_REG(hw, ZORB_HI_DATA + 4 * i);
  return ZORB_SUCCESS;
}

int32_t zorb_set_fw_drv_ver_generic(zorb_hw *hw, uint8_t major, uint8_t minor, uint8_t build, uint8_t sub) {
  ZORB_ENTER("zorb_set_fw_drv_ver_generic");
  if (zorb_acquire_swfw_semaphore(hw, ZORB_GSSR_SW_MNG_SM) != ZORB_SUCCESS) return ZORB_ERR_SWFW_SYNC;
  uint8_t message[kDriverVersionBytes] = {};
  message[0] = ZORB_HI_CMD_DRIVER_VERSION;
  message[1] = ZORB_HI_DRIVER_VERSION_LENGTH;
  message[4] = (uint8_t)hw->bus.func;
  message[5] = sub;
  message[6] = build;
  message[7] = minor;
  message[8] = major;
  // Byte 3 is still zero at this point, so once the result is stored there, header and payload add
  // up to zero.
  message[3] = zorb_calculate_checksum(message, kHeaderBytes + ZORB_HI_DRIVER_VERSION_LENGTH);
  int32_t status = ZORB_ERR_HOST_INTERFACE_COMMAND;
  for (uint32_t i = 0; i < kDriverVersionTries; ++i) {
    // The words are rebuilt for each try because the command overwrites them with the reply.
    // Packing low byte first by shifts makes the result independent of host byte order: bytes 1,
    // 2, 3, 4 become 0x04030201.
    uint32_t words[kDriverVersionBytes / 4];
    for (uint32_t w = 0; w < kDriverVersionBytes / 4; ++w)
      words[w] = (uint32_t)message[4 * w] | (uint32_t)message[4 * w + 1] << 8 | (uint32_t)message[4 * w + 2] << 16 |
                 (uint32_t)message[4 * w + 3] << 24;
    status = zorb_host_interface_command(hw, words, kDriverVersionBytes);
    // Only a failed exchange is retried. Once a reply arrives, its status byte settles the result
    // and the loop ends.
    if (status != ZORB_SUCCESS) continue;
    uint8_t reply_status = (uint8_t)(words[0] >> 16);
    status = reply_status == kReplyStatusOk ? ZORB_SUCCESS : ZORB_ERR_HOST_INTERFACE_COMMAND;
    break;
  }
  zorb_release_swfw_semaphore(hw, ZORB_GSSR_SW_MNG_SM);
  return status;
}

int32_t zorb_get_san_mac_addr_offset(zorb_hw *hw, uint16_t *offset) {
  ZORB_ENTER("zorb_get_san_mac_addr_offset");
  int32_t status = zorb_read_eeprom(hw, ZORB_EEPROM_SAN_MAC_PTR, offset);
  if (status != ZORB_SUCCESS) ZORB_NOTE("eeprom at offset %d failed", (int)ZORB_EEPROM_SAN_MAC_PTR);
  return status;
}

// Reports a missing or unreadable address through the data, not the return value: addr, which
// needs room for 6 bytes, is filled with 0xFF and the call still succeeds.
int32_t zorb_get_san_mac_addr_generic(zorb_hw *hw, uint8_t *addr) {
  ZORB_ENTER("zorb_get_san_mac_addr_generic");
  uint16_t pointer = 0;
  if (zorb_get_san_mac_addr_offset(hw, &pointer) == ZORB_SUCCESS && ValidPointer(pointer)) {
    uint16_t offset = SanOffsetForFunction(hw, pointer);
    bool ok = true;
    for (uint16_t i = 0; i < 3 && ok; ++i) {
      uint16_t word = 0;
      if (zorb_read_eeprom(hw, (uint16_t)(offset + i), &word) != ZORB_SUCCESS) {
        ZORB_NOTE("eeprom read at offset %d failed", (int)(offset + i));
        ok = false;
        break;
      }
      // The low byte of each word comes first, so 0x2211 gives 0x11, 0x22.
      addr[2 * i] = (uint8_t)word;
      addr[2 * i + 1] = (uint8_t)(word >> 8);
    }
    if (ok) return ZORB_SUCCESS;
  }
  // Also wipes bytes stored before a failed read, so the caller never gets half an address.
  memset(addr, 0xFF, 6);
  return ZORB_SUCCESS;
}

int32_t zorb_set_san_mac_addr_generic(zorb_hw *hw, uint8_t *addr) {
  ZORB_ENTER("zorb_set_san_mac_addr_generic");
  uint16_t pointer = 0;
  // Unlike the getter, a missing pointer is an error here, because there is no place to write to.
  if (zorb_get_san_mac_addr_offset(hw, &pointer) != ZORB_SUCCESS || !ValidPointer(pointer))
    return ZORB_ERR_NO_SAN_ADDR_PTR;
  uint16_t offset = SanOffsetForFunction(hw, pointer);
  for (uint16_t i = 0; i < 3; ++i)
    (void)zorb_write_eeprom(hw, (uint16_t)(offset + i), (uint16_t)(addr[2 * i] | addr[2 * i + 1] << 8));
  return ZORB_SUCCESS;
}

// Returns success on every path, so callers must compare the outputs with the blank word to learn
// whether prefixes exist.
int32_t zorb_get_wwn_prefix_generic(zorb_hw *hw, uint16_t *wwnn, uint16_t *wwpn) {
  ZORB_ENTER("zorb_get_wwn_prefix_generic");
  *wwnn = kAbsent;
  *wwpn = kAbsent;
  uint16_t block = 0;
  if (zorb_read_eeprom(hw, ZORB_EEPROM_ALT_SAN_MAC_PTR, &block) != ZORB_SUCCESS) {
    ZORB_NOTE("eeprom read at offset %d failed", (int)ZORB_EEPROM_ALT_SAN_MAC_PTR);
    return ZORB_SUCCESS;
  }
  if (!ValidPointer(block)) return ZORB_SUCCESS;
  uint16_t caps = 0;
  if (zorb_read_eeprom(hw, block, &caps) != ZORB_SUCCESS) {
    ZORB_NOTE("eeprom read at offset %d failed", (int)block);
    return ZORB_SUCCESS;
  }
  if ((caps & ZORB_EEPROM_ALT_SAN_CAPS_VALID) == 0) return ZORB_SUCCESS;
  uint16_t node = (uint16_t)(block + ZORB_EEPROM_ALT_SAN_WWNN), port = (uint16_t)(block + ZORB_EEPROM_ALT_SAN_WWPN);
  if (zorb_read_eeprom(hw, node, wwnn) != ZORB_SUCCESS) ZORB_NOTE("eeprom read at offset %d failed", (int)node);
  if (zorb_read_eeprom(hw, port, wwpn) != ZORB_SUCCESS) ZORB_NOTE("eeprom read at offset %d failed", (int)port);
  return ZORB_SUCCESS;
}

// The output has three states: 1 or 0 when the boot block was read, and the blank word when the
// capability bit is clear or there is no block. Read failures are returned, unlike in
// zorb_get_wwn_prefix_generic.
int32_t zorb_get_fcoe_boot_status_generic(zorb_hw *hw, uint16_t *status) {
  ZORB_ENTER("zorb_get_fcoe_boot_status_generic");
  *status = kAbsent;
  uint16_t caps = 0;
  int32_t result = zorb_read_eeprom(hw, ZORB_EEPROM_FCOE_CAPS, &caps);
  if (result != ZORB_SUCCESS) return result;
  if ((caps & ZORB_EEPROM_FCOE_CAPS_BOOT_EN) == 0) return ZORB_SUCCESS;
  uint16_t pointer = 0;
  result = zorb_read_eeprom(hw, ZORB_EEPROM_BOOT_BLOCK_PTR, &pointer);
  if (result != ZORB_SUCCESS) return result;
  if (!ValidPointer(pointer)) return ZORB_SUCCESS;
  uint16_t flags = 0;
  result = zorb_read_eeprom(hw, pointer, &flags);
  if (result != ZORB_SUCCESS) return result;
  *status = (flags & ZORB_EEPROM_BOOT_BLOCK_FCOE) != 0 ? 1 : 0;
  return ZORB_SUCCESS;
}

int32_t zorb_get_device_caps_generic(zorb_hw *hw, uint16_t *caps) {
  ZORB_ENTER("zorb_get_device_caps_generic");
  (void)zorb_read_eeprom(hw, ZORB_EEPROM_DEVICE_CAPS, caps);
  return ZORB_SUCCESS;
}

// A word the firmware keeps; 0xFFFF when it cannot be read.
static uint16_t WordOrAbsent(zorb_hw *hw, uint16_t offset) {
  uint16_t word = 0;
  return zorb_read_eeprom(hw, offset, &word) == ZORB_SUCCESS ? word : kAbsent;
}

void zorb_get_nvm_version(zorb_hw *hw, zorb_nvm_version *version) {
  ZORB_ENTER("zorb_get_nvm_version");
  // Parts that are skipped below, such as the OEM fields on other MAC types or the boot block
  // fields, therefore read as zero.
  memset(version, 0, sizeof(*version));
  bool has_version = true, has_oem = false;
  uint16_t version_word = 0;
  if (hw->mac.type == zorb_mac_gorsi) {
    version_word = WordOrAbsent(hw, ZORB_EEPROM_ETRACK_LOW);
  } else if (hw->mac.type == zorb_mac_bolsk || hw->mac.type == zorb_mac_cundo) {
    version_word = WordOrAbsent(hw, ZORB_EEPROM_VERSION);
    has_oem = true;
  } else {
    has_version = false;
  }
  if (has_version) {
    version->nvm_major = (uint8_t)(version_word >> ZORB_EEPROM_VERSION_MAJOR_SHIFT);
    version->nvm_minor = (uint16_t)((version_word >> ZORB_EEPROM_VERSION_MINOR_SHIFT) & ZORB_EEPROM_VERSION_MINOR_MASK);
    version->nvm_id_low = (uint8_t)(version_word & ZORB_EEPROM_VERSION_BUILD_MASK);
  }
  if (has_oem) {
    uint16_t oem = WordOrAbsent(hw, ZORB_EEPROM_OEM_VERSION);
    version->oem_major = (uint8_t)(oem >> ZORB_EEPROM_VERSION_MAJOR_SHIFT);
    version->oem_minor = (uint16_t)((oem >> ZORB_EEPROM_VERSION_MINOR_SHIFT) & ZORB_EEPROM_VERSION_MINOR_MASK);
    version->oem_release = (uint8_t)(oem & ZORB_EEPROM_VERSION_BUILD_MASK);
  }
  // Each half is widened before the shift, so low 0x5678 and high 0x1234 give 0x12345678.
  version->nvm_id = (uint32_t)WordOrAbsent(hw, ZORB_EEPROM_NVM_ID_LOW) | (uint32_t)WordOrAbsent(hw, ZORB_EEPROM_NVM_ID_HIGH) << 16;
  uint16_t etrack = WordOrAbsent(hw, ZORB_EEPROM_ETRACK_HIGH);
  version->etk_high = (uint8_t)(etrack >> ZORB_EEPROM_VERSION_MAJOR_SHIFT);
  version->etk_low = (uint8_t)(etrack & ZORB_EEPROM_VERSION_BUILD_MASK);
  version->word_2a = WordOrAbsent(hw, ZORB_EEPROM_ETRACK_LOW);
  uint16_t phy = 0;
  // A failed read shows up as 0xFF in both version bytes.
  if (zorb_get_phy_firmware_version(hw, &phy) != ZORB_SUCCESS) phy = kAbsent;
  version->phy_fw_high = (uint8_t)(phy >> 8);
  version->phy_fw_low = (uint8_t)phy;
  uint16_t pointer = WordOrAbsent(hw, ZORB_EEPROM_BOOT_BLOCK_PTR);
  // Returning here leaves or_valid at zero, which tells the caller to ignore the other or_ fields.
  if (!ValidPointer(pointer)) return;
  uint16_t low = WordOrAbsent(hw, (uint16_t)(pointer + ZORB_EEPROM_BOOT_BUILD_LOW));
  uint16_t high = WordOrAbsent(hw, (uint16_t)(pointer + ZORB_EEPROM_BOOT_BUILD_HIGH));
  if (low == 0 || high == 0) return;
  version->or_valid = 1;
  version->or_major = (uint8_t)(high >> 8);
  // The build number straddles the two words. High 0x0102 and low 0x0304 give major 1, build
  // 0x0203 and patch 4; the cast drops the major byte that the shift moved above bit 15.
  version->or_build = (uint16_t)(high << 8 | low >> 8);
  version->or_patch = (uint8_t)low;
}
