// The identification word and configuration record that modules report
// through the layer: the decoded record the caller receives, and the store
// of a new configuration record with its changed mark.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "src/zyl.h"

// The decoded identification word as the caller receives it.
struct ZylDecodedIdWord {
  uint8_t Valid;
  uint64_t Raw;
  uint8_t A, B, C;
  uint16_t D;
  uint32_t E;
  uint8_t F, G, GNegative, H, HNegative, I;
};
static_assert(sizeof(ZylDecodedIdWord) == kZylDecodedHardwareInfoSize, "the identification record's size");
static_assert(offsetof(ZylDecodedIdWord, Raw) == 8 && offsetof(ZylDecodedIdWord, D) == 20 &&
                  offsetof(ZylDecodedIdWord, E) == 24,
              "the identification record's layout");

// Field `width` bits from bit `low` of the word, bit-reversed over its width.
uint32_t ZylReversedField(uint64_t word, uint32_t low, uint32_t width);

// Decodes a word of the layout whose two 7-bit offsets carry their sign in
// bit 6; fills the record whole and answers whether the word is valid.
bool ZylDecodeSignedIdWord(uint64_t word, ZylDecodedIdWord *record);

// Stores a 32-byte configuration record in the adapter record. The changed
// byte (29) is set when any byte differs from the record it replaces, the
// first `headBytes` and the `midBytes` at byte 24 (which the caller may
// change freely) aside.
constexpr uint32_t kZylConfigRecordBytes = 32;
constexpr uint32_t kZylConfigRecordChanged = 29;
constexpr uint32_t kZylConfigRecordMiddle = 24;
void ZylStoreConfigRecord(ZYL_ADAPTER *adapter, const void *record, uint32_t headBytes, uint32_t midBytes);
