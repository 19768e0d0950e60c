// The identification word and configuration record helpers of the modules.
#include "src/ident_i.h"

#include <string.h>

namespace {

// In a 7-bit offset field these split the sign from the six magnitude bits: 0x45 gives magnitude 5
// with the sign set, not a two's complement value.
constexpr uint32_t kSignBit = 0x40, kMagnitude = 0x3F;
constexpr uint32_t kFirstValidB = 6, kLastValidB = 12;

}  // namespace

uint32_t ZylReversedField(uint64_t word, uint32_t low, uint32_t width) {
  // Reversal is over the field's own width: four bits read as 0011 come back as 1100, which is 12.
  return ZylReverseBits((uint32_t)((word >> low) & ((1ull << width) - 1)), width);
}

bool ZylDecodeSignedIdWord(uint64_t word, ZylDecodedIdWord *r) {
  memset(r, 0, sizeof(*r));
  r->Raw = word;
  r->A = (uint8_t)ZylReversedField(word, 0, 2);
  r->B = (uint8_t)ZylReversedField(word, 2, 4);
  r->C = (uint8_t)ZylReversedField(word, 6, 6);
  r->D = (uint16_t)ZylReversedField(word, 12, 10);
  // The 14 bits are reversed as one run before they are split, so E comes from word bits 22 to 31
  // and F from bits 32 to 35.
  uint32_t x = ZylReversedField(word, 22, 14);
  r->E = x >> 4;
  r->F = (uint8_t)(x & 0xF);
  uint32_t g = ZylReversedField(word, 36, 7), h = ZylReversedField(word, 43, 7);
  r->G = (uint8_t)(g & kMagnitude);
  r->GNegative = (g & kSignBit) != 0;
  r->H = (uint8_t)(h & kMagnitude);
  r->HNegative = (h & kSignBit) != 0;
  r->I = (uint8_t)((word >> 50) & 1);
  r->Valid = r->B >= kFirstValidB && r->B <= kLastValidB;
  return r->Valid != 0;
}

void ZylStoreConfigRecord(ZYL_ADAPTER *adapter, const void *record, uint32_t headBytes, uint32_t midBytes) {
  const uint8_t *incoming = static_cast<const uint8_t *>(record);
  uint8_t old[kZylConfigRecordBytes];
  memcpy(old, adapter->ConfigurationBlock, sizeof(old));
  // Copying the exempt bytes from the new record into the old copy makes them compare equal, so
  // only the remaining bytes can raise the mark.
  memcpy(old, incoming, headBytes);
  memcpy(old + kZylConfigRecordMiddle, incoming + kZylConfigRecordMiddle, midBytes);
  old[kZylConfigRecordChanged] = incoming[kZylConfigRecordChanged];
  memcpy(adapter->ConfigurationBlock, incoming, kZylConfigRecordBytes);
  if (memcmp(old, incoming, kZylConfigRecordBytes) != 0) adapter->ConfigurationBlock[kZylConfigRecordChanged] = 1;
}
