// Descriptor image helpers: the engine's alternate-disable bit, the image
// size the regions span, chains of data records in flash and data-block lines.
#pragma once

#include <stdint.h>

constexpr uint32_t kAltDisableOffset = 0x128;
constexpr uint32_t kAltDisableBit = 1u << 7;
constexpr uint32_t kDataBlockMaxBytes = 512;
constexpr int32_t kDataBlockBytes = 2;
constexpr int32_t kDataBlockText = 3;

struct FlashRecordHeader {
  uint8_t Marker[4];  // 01 FF FF FF
  uint16_t Id;
  uint16_t Length;
};
static_assert(sizeof(FlashRecordHeader) == 8, "record header is 8 bytes");

int32_t UpdateAltDisableBit(void);
int32_t GetImageSize(uint32_t *size);
int32_t UpdateFlashRecordById(uint32_t *address, uint16_t id, uint16_t newLength);
int32_t ParseDataBlockLine(const char *line, char *name, uint32_t nameSize, char *value, uint32_t valueSize,
                           int32_t *errorCount, int32_t *kind, uint32_t *byteCount);
