// The manageability firmware's host interface.
#include "adapters/gigabit/shared/quon_mng.h"

#include <string.h>

#include "adapters/gigabit/shared/quon_api.h"
#include "adapters/gigabit/shared/quon_osdep.h"

namespace {

// The poll counts are paired with a 1 ms delay, except for the flex polls, which wait 5 ms each.
// This gives limits of about 10 ms for enabling, 500 ms for a command, 1 s for the firmware reset,
// 500 ms for its mode change and 50 ms for each flex access.
constexpr uint32_t kEnablePolls = 10;
constexpr uint32_t kCommandPolls = 500;
constexpr uint32_t kFirmwareResetPolls = 1000;
constexpr uint32_t kFirmwareModePolls = 500;
constexpr uint32_t kFlexPolls = 10;
constexpr uint32_t kFlexPollMs = 5;
constexpr uint32_t kHeaderBytes = 8;

uint32_t FirmwareMode(quon_hw *hw) {
  return (quon_read_reg(hw, QUON_FWSM) & QUON_FWSM_MODE_MASK) >> QUON_FWSM_MODE_SHIFT;
}

// Waits for the firmware to take the pending command.
bool CommandTaken(quon_hw *hw) {
  // The driver sets the C bit and the firmware clears it, so a clear bit means the command was
  // taken. It does not say that the command worked; quon_host_interface_command checks SV for
  // that.
  for (uint32_t i = 0; i < kCommandPolls; ++i) {
    if ((quon_read_reg(hw, QUON_HICR) & QUON_HICR_C) == 0) return true;
    ZylDelayMilliseconds(1);
  }
  return false;
}

bool FlexIdle(quon_hw *hw) {
  for (uint32_t i = 0; i < kFlexPolls; ++i) {
    if ((quon_read_reg(hw, QUON_MANC) & QUON_MANC_FLEX_BUSY) == 0) return true;
    ZylDelayMilliseconds(kFlexPollMs);
  }
  return false;
}

}  // namespace

// Returns the value that brings the byte sum to zero modulo 256. For the bytes 0x10 and 0x20 the
// sum is 0x30 and the result 0xD0, and 0x30 + 0xD0 = 0x100. A null buffer or zero length gives 0.
uint8_t quon_calculate_checksum(const uint8_t *buffer, uint32_t length) {
  QUON_TRACE();
  if (buffer == nullptr) return 0;
  uint8_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum = (uint8_t)(sum + buffer[i]);
  return (uint8_t)(0u - sum);
}

// Besides checking that the interface exists and is enabled, this waits for an earlier command to
// be taken. Callers may write to the shared window only after it succeeds, or they could overwrite
// a command still in use.
int32_t quon_mng_enable_host_if_generic(quon_hw *hw) {
  QUON_TRACE();
  if (!hw->mac.mng_subsystem_present) {
    QUON_DEBUG("ARC subsystem not valid.\n");
    return QUON_ERR_HOST_INTERFACE_COMMAND;
  }
  if ((quon_read_reg(hw, QUON_HICR) & QUON_HOST_EN) == 0) {
    QUON_DEBUG("QUON_HOST_EN bit disabled.\n");
    return QUON_ERR_HOST_INTERFACE_COMMAND;
  }
  for (uint32_t i = 0; i < kEnablePolls; ++i) {
    if ((quon_read_reg(hw, QUON_HICR) & QUON_HICR_C) == 0) return QUON_SUCCESS;
    ZylDelayMilliseconds(1);
  }
  QUON_DEBUG("Previous command timeout failed .\n");
  return QUON_ERR_HOST_INTERFACE_COMMAND;
}

bool quon_check_mng_mode_generic(quon_hw *hw) {
  QUON_TRACE();
  return FirmwareMode(hw) == QUON_MNG_IAMT_MODE;
}

bool quon_enable_tx_pkt_filtering_generic(quon_hw *hw) {
  QUON_TRACE();
  // Filtering starts as on and is turned off in two cases: management is not active or reachable,
  // or a valid cookie says that filtering is not wanted. A cookie with a bad checksum or signature
  // leaves it on.
  hw->mac.tx_pkt_filtering = true;
  bool mng = hw->mac.ops.check_mng_mode != nullptr && hw->mac.ops.check_mng_mode(hw);
  if (!mng || quon_mng_enable_host_if_generic(hw) != QUON_SUCCESS) {
    hw->mac.tx_pkt_filtering = false;
    return false;
  }
  uint8_t bytes[sizeof(quon_mng_info_block)];
  // The registers are unpacked lowest byte first, so the checksum runs over the same byte order on
  // any host.
  for (uint32_t i = 0; i < sizeof(bytes) / 4; ++i) {
    uint32_t dword = quon_read_reg(hw, QUON_HI_COOKIE + 4 * i);
    for (uint32_t b = 0; b < 4; ++b) bytes[4 * i + b] = (uint8_t)(dword >> (8 * b));
  }
  memcpy(&hw->mng_info, bytes, sizeof(bytes));
  // The checksum was computed with its own field at zero, so the field is saved and cleared before
  // summing. The copy in hw->mng_info keeps the zero afterwards.
  uint8_t kept = hw->mng_info.checksum;
  hw->mng_info.checksum = 0;
  bytes[offsetof(quon_mng_info_block, checksum)] = 0;
  uint8_t computed = quon_calculate_checksum(bytes, sizeof(bytes));
  if (kept == computed && hw->mng_info.signature == QUON_HI_COOKIE_SIGNATURE) {
    if ((hw->mng_info.status & QUON_HI_COOKIE_STATUS_FILTERING) == 0) hw->mac.tx_pkt_filtering = false;
  }
  return hw->mac.tx_pkt_filtering;
}

// On entry the checksum byte holds the running sum of the payload, not a checksum. Summing the
// header with it included and negating covers both parts. If the other header bytes add up to 0x20
// and the payload to 0x0B, the result is 0xD5, and all three total 0x100, which is zero in a byte.
// The byte is replaced in the caller's array.
int32_t quon_mng_write_cmd_header_generic(quon_hw *hw, uint8_t *header) {
  QUON_TRACE();
  header[offsetof(quon_host_mng_command_header, checksum)] = quon_calculate_checksum(header, kHeaderBytes);
  for (uint32_t i = 0; i < kHeaderBytes / 4; ++i) {
    uint32_t dword = (uint32_t)header[4 * i] | (uint32_t)header[4 * i + 1] << 8 | (uint32_t)header[4 * i + 2] << 16 |
                     (uint32_t)header[4 * i + 3] << 24;
    quon_write_reg_array(hw, QUON_HOST_IF, i, dword);
    quon_write_flush(hw);
  }
  return QUON_SUCCESS;
}

// Copies bytes to any byte offset in a window that is written in whole dwords, adding each data
// byte to *sum. With offset 6 and length 7, two bytes go into the upper half of dword 1, four fill
// dword 2 and the last lands in the low byte of dword 3. The sum is added to, not reset, so the
// caller sets its starting value.
int32_t quon_mng_host_if_write_generic(quon_hw *hw, uint8_t *buffer, uint16_t length, uint16_t offset,
                                       uint8_t *sum) {
  QUON_TRACE();
  // The sum is formed in 32 bits so that two large 16-bit values cannot wrap past the limit.
  if (length == 0 || (uint32_t)length + offset > QUON_HI_MAX_DATA_OFFSET) return QUON_ERR_PARAM;
  uint32_t dword = offset >> 2;
  uint32_t at = 0;
  uint32_t lead = offset & 3;
  if (lead != 0) {
    // An unaligned start shares its dword with bytes written earlier, so that dword is read and
    // only the new bytes are replaced. A short write also keeps what follows: offset 5 with length
    // 1 changes byte 1 of dword 1 alone.
    uint32_t value = quon_read_reg_array(hw, QUON_HOST_IF, dword);
    for (uint32_t b = lead; b < 4 && at < length; ++b, ++at) {
      value = (value & ~(0xFFu << (8 * b))) | (uint32_t)buffer[at] << (8 * b);
      *sum = (uint8_t)(*sum + buffer[at]);
    }
    quon_write_reg_array(hw, QUON_HOST_IF, dword++, value);
  }
  while (length - at >= 4) {
    uint32_t value = 0;
    for (uint32_t b = 0; b < 4; ++b, ++at) {
      value |= (uint32_t)buffer[at] << (8 * b);
      *sum = (uint8_t)(*sum + buffer[at]);
    }
    quon_write_reg_array(hw, QUON_HOST_IF, dword++, value);
  }
  // The tail is not merged like the start. The unused upper bytes of the last dword are written as
  // zero, so pieces should be written in ascending order.
  if (at < length) {
    uint32_t value = 0;
    for (uint32_t b = 0; at < length; ++b, ++at) {
      value |= (uint32_t)buffer[at] << (8 * b);
      *sum = (uint8_t)(*sum + buffer[at]);
    }
    quon_write_reg_array(hw, QUON_HOST_IF, dword, value);
  }
  return QUON_SUCCESS;
}

int32_t quon_mng_write_dhcp_info_generic(quon_hw *hw, uint8_t *buffer, uint16_t length) {
  QUON_TRACE();
  // The length is stored low byte first in bytes 6 and 7, so 300 (0x012C) becomes 0x2C, 0x01. The
  // checksum byte starts at 0 because it serves as the payload's running sum.
  uint8_t header[kHeaderBytes] = {QUON_HI_CMD_DHCP_INFO, 0, 0, 0, 0, 0, (uint8_t)length, (uint8_t)(length >> 8)};
  int32_t status = quon_mng_enable_host_if_generic(hw);
  if (status != QUON_SUCCESS) return status;
  // The payload goes first, placed behind the 8-byte header, because the header's checksum needs
  // the finished payload sum.
  status = quon_mng_host_if_write_generic(hw, buffer, length, kHeaderBytes,
                                          &header[offsetof(quon_host_mng_command_header, checksum)]);
  if (status != QUON_SUCCESS) return status;
  status = quon_mng_write_cmd_header_generic(hw, header);
  if (status != QUON_SUCCESS) return status;
  // Setting C hands the command over, so it comes after both parts are in the window. The function
  // does not wait for the firmware; the next quon_mng_enable_host_if_generic call does.
  quon_write_reg(hw, QUON_HICR, quon_read_reg(hw, QUON_HICR) | QUON_HICR_C);
  return QUON_SUCCESS;
}

bool quon_enable_mng_pass_thru(quon_hw *hw) {
  QUON_TRACE();
  if (!hw->mac.mng_firmware_present) return false;
  uint32_t manc = quon_read_reg(hw, QUON_MANC);
  if ((manc & QUON_MANC_RCV_TCO_EN) == 0) return false;
  bool ptOff = (quon_read_reg(hw, QUON_FWCFG) & QUON_FWCFG_PT_OFF) != 0;
  // The evidence for pass-through depends on the part: the firmware's mode where the semaphore
  // exists, an NVM word on the two tobri types, and the MANC bits elsewhere. PT_OFF counts only in
  // the first two cases.
  if (hw->mac.fw_semaphore_present) return !ptOff && FirmwareMode(hw) == QUON_MNG_PT_MODE;
  if (hw->mac.type == quon_tobri_d || hw->mac.type == quon_tobri_e) {
    uint16_t word = 0;
    quon_read_nvm(hw, QUON_NVM_INIT_CONTROL2, 1, &word);
    return !ptOff && (word & QUON_NVM_INIT_CONTROL2_MNG_MODE_MASK) == QUON_NVM_INIT_CONTROL2_MNG_MODE_PT;
  }
  return (manc & QUON_MANC_ASF_EN) != 0 && (manc & QUON_MANC_SMBUS_EN) == 0;
}

// The buffer carries the request in and the reply out, with the same length both ways. Without the
// subsystem or its firmware this returns success with nothing sent and the buffer unchanged, so a
// caller that needs a reply must check for them first.
int32_t quon_host_interface_command(quon_hw *hw, uint32_t *buffer, uint32_t length) {
  QUON_TRACE();
  if (!hw->mac.mng_subsystem_present) {
    QUON_DEBUG("Hardware doesn't support host interface command.\n");
    return QUON_SUCCESS;
  }
  if (!hw->mac.mng_firmware_present) {
    QUON_DEBUG("Firmware is not present.\n");
    return QUON_SUCCESS;
  }
  if (length == 0 || (length & 3) != 0 || length > QUON_HI_MAX_BLOCK_BYTES) {
    QUON_DEBUG("Buffer length failure.\n");
    return QUON_ERR_HOST_INTERFACE_COMMAND;
  }
  if ((quon_read_reg(hw, QUON_HICR) & QUON_HOST_EN) == 0) {
    QUON_DEBUG("QUON_HOST_EN bit disabled.\n");
    return QUON_ERR_HOST_INTERFACE_COMMAND;
  }
  uint32_t dwords = length / 4;
  for (uint32_t i = 0; i < dwords; ++i) quon_write_reg_array(hw, QUON_HOST_IF, i, buffer[i]);
  quon_write_reg(hw, QUON_HICR, quon_read_reg(hw, QUON_HICR) | QUON_HICR_C);
  // Two conditions must hold: C cleared within the time limit, and SV set to show that the status
  // is valid. On failure the buffer still holds the request.
  if (!CommandTaken(hw) || (quon_read_reg(hw, QUON_HICR) & QUON_HICR_SV) == 0) {
    QUON_DEBUG("Command has failed with no status valid.\n");
    return QUON_ERR_HOST_INTERFACE_COMMAND;
  }
  for (uint32_t i = 0; i < dwords; ++i) buffer[i] = quon_read_reg_array(hw, QUON_HOST_IF, i);
  return QUON_SUCCESS;
}

int32_t quon_load_firmware(quon_hw *hw, uint32_t *buffer, uint32_t length) {
  QUON_TRACE();
  // This compares positions in the type enumeration, so a newly added type must be placed on the
  // correct side of quon_sabro_a.
  if (hw->mac.type < quon_sabro_a) {
    QUON_DEBUG("Hardware doesn't support loading FW by the driver\n");
    return QUON_ERR_CONFIG;
  }
  uint32_t hicr = quon_read_reg(hw, QUON_HICR);
  if ((hicr & QUON_HOST_EN) == 0) {
    QUON_DEBUG("QUON_HOST_EN bit disabled.\n");
    return QUON_ERR_CONFIG;
  }
  if ((hicr & QUON_HICR_MEMORY_BASE_EN) == 0) {
    QUON_DEBUG("QUON_HICR_MEMORY_BASE_EN bit disabled.\n");
    return QUON_ERR_CONFIG;
  }
  if (buffer == nullptr || length == 0 || (length & 3) != 0 || length > QUON_FW_LOAD_MAX_BYTES) {
    QUON_DEBUG("Buffer length failure.\n");
    return QUON_ERR_INVALID_ARGUMENT;
  }
  (void)quon_read_reg(hw, QUON_RESET_STATUS);
  hicr = quon_read_reg(hw, QUON_HICR);
  // The reset is enabled by one write and triggered by a second that keeps the enable bit set. The
  // flush pushes both out before polling starts.
  quon_write_reg(hw, QUON_HICR, hicr | QUON_HICR_FW_RESET_ENABLE);
  quon_write_reg(hw, QUON_HICR, hicr | QUON_HICR_FW_RESET_ENABLE | QUON_HICR_FW_RESET);
  quon_write_flush(hw);
  bool done = false;
  for (uint32_t i = 0; i < kFirmwareResetPolls && !done; ++i) {
    done = (quon_read_reg(hw, QUON_RESET_STATUS) & QUON_RESET_STATUS_FW_DONE) != 0;
    if (!done) ZylDelayMilliseconds(1);
  }
  if (!done) {
    QUON_DEBUG("FW reset failed.\n");
    return QUON_ERR_HOST_INTERFACE_COMMAND;
  }
  // A finished reset is not enough. The firmware must also report itself valid and in its reset
  // mode before the image is written.
  done = false;
  for (uint32_t i = 0; i < kFirmwareModePolls && !done; ++i) {
    uint32_t fwsm = quon_read_reg(hw, QUON_FWSM);
    done = (fwsm & QUON_FWSM_FW_VALID) != 0 &&
           ((fwsm & QUON_FWSM_MODE_MASK) >> QUON_FWSM_MODE_SHIFT) == QUON_MNG_FW_RESET_MODE;
    if (!done) ZylDelayMilliseconds(1);
  }
  if (!done) {
    QUON_DEBUG("FW reset failed.\n");
    return QUON_ERR_HOST_INTERFACE_COMMAND;
  }
  uint32_t dwords = length / 4;
  // The image is larger than the window can show, so it is written page by page. When k reaches a
  // multiple of the page size, the base moves on by one stride and the window index restarts at 0.
  for (uint32_t k = 0; k < dwords; ++k) {
    if (k % QUON_FW_PAGE_DWORDS == 0)
      quon_write_reg(hw, QUON_FW_PAGE_BASE, QUON_FW_PAGE_FIRST + (k / QUON_FW_PAGE_DWORDS) * QUON_FW_PAGE_STRIDE);
    quon_write_reg_array(hw, QUON_HOST_IF, k % QUON_FW_PAGE_DWORDS, buffer[k]);
  }
  quon_write_reg(hw, QUON_HICR, quon_read_reg(hw, QUON_HICR) | QUON_HICR_C);
  // A clear C bit is taken as the sign that the new image started, within about 500 ms.
  if (!CommandTaken(hw)) {
    QUON_DEBUG("New FW did not start within timeout period.\n");
    return QUON_ERR_HOST_INTERFACE_COMMAND;
  }
  return QUON_SUCCESS;
}

// Byte access to the window through the mapped register window.
int32_t quon_flex_read(quon_hw *hw, uint32_t offset, uint8_t *buffer, uint32_t length) {
  QUON_TRACE();
  if (!hw->mac.mng_firmware_present) return QUON_ERR_HOST_INTERFACE_COMMAND;
  if (!hw->mac.mng_subsystem_present) {
    QUON_DEBUG("Flex Manageability registers and ARC subsystem not enabled.\n");
    return QUON_ERR_HOST_INTERFACE_COMMAND;
  }
  // The offset is compared first, so the subtraction cannot wrap. An offset equal to the window
  // size passes that test but leaves no room for even one byte, so it is refused too.
  if (buffer == nullptr || length == 0 || offset > QUON_HI_FLEX_BYTES || length > QUON_HI_FLEX_BYTES - offset)
    return QUON_ERR_PARAM;
  if ((quon_read_reg(hw, QUON_MANC) & QUON_MANC_ASF_EN) == 0) return QUON_ERR_HOST_INTERFACE_COMMAND;
  uint64_t window = (uint64_t)(uintptr_t)hw->reg_base + QUON_HOST_IF + offset;
  for (uint32_t i = 0; i < length; ++i) {
    // Each byte is taken twice, as the firmware expects.
    for (int pass = 0; pass < 2; ++pass) {
      // The idle wait comes before each of the two reads, and the second value is the one kept. On
      // a timeout the bytes already read stay in the buffer.
      if (!FlexIdle(hw)) return QUON_ERR_HOST_INTERFACE_COMMAND;
      buffer[i] = ZylReadAdapterMemory8(hw->adapter, window + i);
    }
  }
  return QUON_SUCCESS;
}

int32_t quon_flex_write(quon_hw *hw, uint32_t offset, uint8_t *buffer, uint32_t length) {
  QUON_TRACE();
  if (!hw->mac.mng_firmware_present) return QUON_ERR_MAC_INIT;
  if (buffer == nullptr || length == 0 || offset > QUON_HI_FLEX_BYTES || length > QUON_HI_FLEX_BYTES - offset)
    return QUON_ERR_PARAM;
  if ((quon_read_reg(hw, QUON_MANC) & QUON_MANC_ASF_EN) == 0) return QUON_ERR_HOST_INTERFACE_COMMAND;
  uint64_t window = (uint64_t)(uintptr_t)hw->reg_base + QUON_HOST_IF + offset;
  for (uint32_t i = 0; i < length; ++i) {
    // A timeout here leaves the earlier bytes written in the window, so an error does not mean
    // that nothing changed.
    if (!FlexIdle(hw)) return QUON_ERR_HOST_INTERFACE_COMMAND;
    ZylWriteAdapterMemory8(hw->adapter, window + i, buffer[i]);
  }
  return QUON_SUCCESS;
}
