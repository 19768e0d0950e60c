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
