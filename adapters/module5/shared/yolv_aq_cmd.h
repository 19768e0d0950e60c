// What every command wrapper of the admin-queue command layer shares.
#pragma once

#include "adapters/module5/shared/yolv_prototype.h"

// Marks an attached buffer: filled by the firmware, or read by it.
inline void yolv_attach_buffer(yolv_admin_desc *d, uint16_t length, bool firmware_reads) {
  uint16_t flags = yolv_desc_get16(d, kYolvDescFlags) | kYolvFlagBuffer;
  if (firmware_reads) flags |= kYolvFlagRead;
  if (length > kYolvLargeBufferLimit) flags |= kYolvFlagLargeBuffer;
  yolv_desc_put16(d, kYolvDescFlags, flags);
}
