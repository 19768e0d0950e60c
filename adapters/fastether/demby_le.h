// Little-endian fields of command blocks, receive descriptors and the
// statistics dump, read and written byte by byte.
#pragma once

#include <stdint.h>

inline uint16_t DembyGet16(const uint8_t *bytes, uint32_t offset) {
  return (uint16_t)(bytes[offset] | bytes[offset + 1] << 8);
}
inline uint32_t DembyGet32(const uint8_t *bytes, uint32_t offset) {
  return (uint32_t)bytes[offset] | (uint32_t)bytes[offset + 1] << 8 | (uint32_t)bytes[offset + 2] << 16 |
         (uint32_t)bytes[offset + 3] << 24;
}
inline void DembyPut16(uint8_t *bytes, uint32_t offset, uint16_t value) {
  bytes[offset] = (uint8_t)value;
  bytes[offset + 1] = (uint8_t)(value >> 8);
}
inline void DembyPut32(uint8_t *bytes, uint32_t offset, uint32_t value) {
  for (uint32_t i = 0; i < 4; ++i) bytes[offset + i] = (uint8_t)(value >> (8 * i));
}
