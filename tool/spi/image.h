// Helpers on the descriptor in flash and on data kept in flash: the
// engine's alternate-disable bit, the image size the regions span, chains
// of data records, and the lines of a data-block file.
#pragma once

#include <stdint.h>

// A record of a chain in flash: marker 01 FF FF FF, id, data length.
constexpr uint32_t kFlashRecordHeaderSize = 8;
constexpr uint32_t kFlashRecordMarker = 0xFFFFFF01u;
constexpr uint32_t kAltDisableOffset = 0x128;
constexpr uint32_t kAltDisableBit = 1u << 7;

// Kinds of a data-block value.
constexpr int32_t kDataBlockBytes = 2;
constexpr int32_t kDataBlockText = 3;
constexpr uint32_t kDataBlockMaxBytes = 512;
constexpr uint32_t kDataBlockLineMax = 511;

int32_t UpdateAltDisableBit(void);
int32_t GetImageSize(uint32_t *size);
int32_t UpdateFlashRecordById(uint32_t *address, uint16_t id, uint16_t newLength);
int32_t ParseDataBlockLine(const char *line, char *name, uint32_t nameSize, uint8_t *value, uint32_t valueSize,
                           int32_t *errorCount, int32_t *kind, uint32_t *byteCount);
