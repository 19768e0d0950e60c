// Value handlers that take a field out of a variable's bytes (one bit of a
// rule word, a few bits of a policy, a record read as text) and hand the
// field to PresentNvarValue, so that showing, writing, comparing and
// decoding work on the field.
#pragma once

#include <stdint.h>

#include "tool/engine/vars/table.h"

// Handlers of table rows.
int32_t ExtractByteBit0(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                        uint32_t expectedSize);
int32_t ExtractSkuRuleBit4(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                           uint32_t expectedSize);
int32_t ExtractSkuRuleBit12(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                            uint32_t expectedSize);
int32_t ExtractSkuRuleBit20(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                            uint32_t expectedSize);
int32_t ExtractShipStateBit10(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                              uint32_t expectedSize);
int32_t ExtractShipStateBit29(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                              uint32_t expectedSize);
int32_t FormatSecureBootPolicy(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                               uint32_t expectedSize);

// Field extractors that no row uses yet. Words are little-endian; bytes
// past the value's size count as zero.
template <uint32_t Bit>
int32_t ExtractWord32Bit(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                         uint32_t expectedSize);
// A field of a 16-bit word: Width bits from bit Shift; Inverted gives 1
// when a one-bit field is clear.
template <uint32_t Shift, uint32_t Width, bool Inverted>
int32_t ExtractWord16Field(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                           uint32_t expectedSize);
// The value from byte Offset on, with the row's size.
template <uint32_t Offset>
int32_t ExtractSlice(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                     uint32_t expectedSize);

int32_t ExtractSecureBootPolicyWords(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode,
                                     void *target, uint32_t expectedSize);
int32_t ExtractComposite(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                         uint32_t expectedSize);
int32_t ExtractCompositeActive(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                               uint32_t expectedSize);
int32_t ExtractCompositeName(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                             uint32_t expectedSize);
int32_t ExtractCompositeStream(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                               uint32_t expectedSize);
int32_t ExtractBootProfile(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                           uint32_t expectedSize);
int32_t ExtractEmptyValue(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                          uint32_t expectedSize);
int32_t ExtractLongValue(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                         uint32_t expectedSize);
int32_t ExtractAddress(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                       uint32_t expectedSize);
int32_t ExtractHostName(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                        uint32_t expectedSize);
int32_t ExtractNfcPin(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                      uint32_t expectedSize);
int32_t PresentGuidValue(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                         uint32_t expectedSize);

// The boot profile table: index of the first row whose condition bits match
// the policy-enable value and the value (0 when none matches).
uint32_t FindBootProfile(uint16_t policyEnable, uint16_t value);
extern const char *const BootProfileNames[7];
