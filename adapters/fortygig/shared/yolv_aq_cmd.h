// What every command wrapper of the admin-queue command layer shares.
#pragma once

#include "adapters/fortygig/shared/yolv_prototype.h"

// A command that carries no buffer.
inline yolv_status yolv_aq_direct(yolv_hw *hw, yolv_admin_desc *d, const yolv_admin_cmd_details *details) {
  return yolv_send_admin_command(hw, d, nullptr, 0, details);
}

// A command whose only parameter is one 16-bit word (or none, width 0).
inline yolv_status yolv_aq_word(yolv_hw *hw, uint16_t opcode, uint32_t at, uint16_t value, uint32_t width,
                                const yolv_admin_cmd_details *details) {
  yolv_admin_desc d;
  yolv_prepare_admin_desc(&d, opcode);
  if (width == 1) yolv_desc_put8(&d, at, (uint8_t)value);
  if (width == 2) yolv_desc_put16(&d, at, value);
  return yolv_aq_direct(hw, &d, details);
}

// Marks an attached buffer: filled by the firmware, or read by it.
inline void yolv_attach_buffer(yolv_admin_desc *d, uint16_t length, bool firmware_reads) {
  uint16_t flags = yolv_desc_get16(d, kYolvDescFlags) | kYolvFlagBuffer;
  if (firmware_reads) flags |= kYolvFlagRead;
  if (length > kYolvLargeBufferLimit) flags |= kYolvFlagLargeBuffer;
  yolv_desc_put16(d, kYolvDescFlags, flags);
}

// Capability ids of the firmware's capability lists. The ids the module
// uses are named for what it takes from them; the rest only fill the
// capability record's field of the same number, and are named by it.
enum yolv_capability_id : uint16_t {
  kYolvCap0001 = 0x0001,
  kYolvCap0002 = 0x0002,
  kYolvCap0003 = 0x0003,
  kYolvCap0004 = 0x0004,
  kYolvCap0005 = 0x0005,
  kYolvCap0012 = 0x0012,
  kYolvCap0013 = 0x0013,
  kYolvCap0014 = 0x0014,
  kYolvCap0015 = 0x0015,
  kYolvCap0016 = 0x0016,
  kYolvCap0017 = 0x0017,
  kYolvCap0018 = 0x0018,
  kYolvCap0021 = 0x0021,
  kYolvCapFilterTable = 0x0040,  // its number counts only in the filter mode
  kYolvCapRxQueues = 0x0041,     // number: receive queues; physical id: the first queue
  kYolvCapTxQueues = 0x0042,     // number: transmit queues; physical id: the first queue
  kYolvCap0043 = 0x0043,
  kYolvCap0044 = 0x0044,
  kYolvCap0045 = 0x0045,
  kYolvCap0046 = 0x0046,
  kYolvCap0051 = 0x0051,
  kYolvCapPortRegisters = 0x0061,  // physical id: a per-port register this function has
  kYolvCap0062 = 0x0062,
  kYolvCapPhyPort = 0x0063,  // physical id: the function's PHY port
  kYolvCap00F1 = 0x00F1,
  kYolvCap00F2 = 0x00F2,
};
// A capability element: id, number, logical id and physical id.
constexpr uint32_t kYolvCapElementId = 0;
constexpr uint32_t kYolvCapElementNumber = 4;
constexpr uint32_t kYolvCapElementLogical = 8;
constexpr uint32_t kYolvCapElementPhysical = 12;

// ------------------------------------------------------------ command parameters
// Fields of the commands' parameter bytes (descriptor bytes 16-31). The
// commands the firmware documents only by opcode name their fields by it.
// 0x0106 MAC address: bit 15 of word 16 makes it a write.
constexpr uint16_t kYolvMacAddressWrite = 1u << 15;
// 0x0500: the two answer fields, byte 16 bits 3-0 and byte 17 bits 5-0.
constexpr uint8_t kYolvCmd0500FirstMask = 0x0F, kYolvCmd0500SecondMask = 0x3F;
// 0x0603: byte 18 holds a value in bits 6-3 and a flag in bit 2.
constexpr uint8_t kYolvCmd0603ValueMask = 0x0F, kYolvCmd0603ValueShift = 3;
constexpr uint8_t kYolvCmd0603Flag = 1u << 2;
// 0x0605 reset link: byte 16.
constexpr uint8_t kYolvResetLinkRequest = 2;
// 0x0607 get link status: word 16 asks for link-status events (3) or not
// (2); bits 1-0 of the answer tell whether they are on.
constexpr uint16_t kYolvLinkEventsOn = 3, kYolvLinkEventsOff = 2;
constexpr uint16_t kYolvLinkEventsMask = 0x3;
// 0x0900-0x0903 alternate structure: an address of all ones is no address.
constexpr uint32_t kYolvAlternateNoAddress = 0xFFFFFFFFu;
// 0x0230: the flags word at 20.
constexpr uint16_t kYolvCmd0230NoFirst = 1u << 0;  // the first word is 0
constexpr uint16_t kYolvCmd0230FlagSet = 1u << 1;
constexpr uint16_t kYolvCmd0230FlagClear = 1u << 2;
// 0x0250-0x0253 filter lists: bit 15 of the element id word marks it given.
constexpr uint16_t kYolvFilterElementIdValid = 1u << 15;
// 0x0254 set promiscuous: the bits (word 16) and the bits that count
// (word 18), named as the commands that set them.
constexpr uint16_t kYolvPromiscuousFirst = 1u << 0;   // bits01: first boolean
constexpr uint16_t kYolvPromiscuousSecond = 1u << 1;  // bits01: second boolean
constexpr uint16_t kYolvPromiscuousBits01 = kYolvPromiscuousFirst | kYolvPromiscuousSecond;
constexpr uint16_t kYolvPromiscuousBit2 = 1u << 2;
constexpr uint16_t kYolvPromiscuousBit3 = 1u << 3;
// 0x0301: byte 17's flag.
constexpr uint8_t kYolvCmd0301Flag = 1u << 7;
// 0x0600 PHY capabilities record: a word of PHY type bits (bit n: PHY type
// code n) at byte 0 and the speed byte at byte 4; 0x0601 link settings take
// one bit of the same speed byte.
constexpr uint32_t kYolvPhyCapsTypes = 0;
constexpr uint32_t kYolvPhyCapsSpeeds = 4;
constexpr uint8_t kYolvLinkSpeed100M = 1u << 1;
constexpr uint8_t kYolvLinkSpeed1G = 1u << 2;
constexpr uint8_t kYolvLinkSpeed10G = 1u << 3;
constexpr uint8_t kYolvLinkSpeed40G = 1u << 4;
