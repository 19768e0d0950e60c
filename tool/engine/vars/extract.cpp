// Variable value extractors: fields of rule words and policies, composite
// records, addresses, host names, NFC pins and GUIDs.
#include "tool/engine/vars/extract.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tool/console.h"
#include "tool/engine/vars/nvarfile.h"
#include "tool/engine/vars/present.h"
#include "tool/messages.h"
#include "tool/state.h"
#include "tool/status.h"

namespace {

// Takes one field out of a variable's raw bytes (a bit, a few policy bits, a name, an address, a
// pin) and passes it on to PresentNvarValue, whose mode argument decides what happens to it. The
// extractors share one signature and answer kHandlerNothing for a null row or value. Several of
// them first rewrite the row's size, labels or text flag; these changes stay in the caller's row
// after the call, so a row that is used again carries the last settings. GUIDs take a different
// path: PresentGuidValue handles the modes itself. ExtractBootProfile also depends on a second
// variable, which it reads while it runs.
constexpr int32_t kUiUnexpectedSize = 35;
// Some of these numbers name texts that are used as printf formats: kUiUnexpectedSize receives two
// ints, while kUiVariable, kUiBadGuidText, kUiCompleteActive, kUiCompleteFriendly and
// kUiCompleteStream receive one string. The texts behind the numbers must keep matching
// placeholders.
constexpr int32_t kUiActive = 36;
constexpr int32_t kUiFriendlyName = 37;
constexpr int32_t kUiStream = 38;
constexpr int32_t kUiVariable = 39;
constexpr int32_t kUiMismatch = 40;
constexpr int32_t kUiExpecting = 41;
constexpr int32_t kUiFwReturned = 42;
constexpr int32_t kUiMatch = 43;
constexpr int32_t kUiValue = 45;
constexpr int32_t kUiBadGuidText = 46;
constexpr int32_t kUiGuidFormat = 47;
constexpr int32_t kUiCompleteName = 51;
constexpr int32_t kUiCompleteActive = 52;
constexpr int32_t kUiCompleteFriendly = 53;
constexpr int32_t kUiCompleteStream = 54;
constexpr int32_t kUiNoData = 56;
constexpr int32_t kUiNotSet = 107;

constexpr uint32_t kFieldBufferSize = 32;
// The composite record holds a flag byte at 0, a 32-byte name at 1 and a 48-byte stream at 35, so
// it ends at 35 + 48 = 83. Bytes 33 and 34 are not presented by any extractor here.
constexpr uint32_t kCompositeSize = 83;
constexpr uint32_t kFriendlyNameOffset = 1;
constexpr uint32_t kFriendlyNameSize = 32;
constexpr uint32_t kStreamOffset = 35;
constexpr uint32_t kStreamSize = 48;
// An address record is a two-byte family followed by 16 address bytes. ExtractHostName uses the
// same number as its smallest accepted size.
constexpr uint32_t kRecordSize = 18;
constexpr uint32_t kHostNameSize = 64;
constexpr uint32_t kShortText = 80;
constexpr uint32_t kNfcRecordSize = 28;
constexpr uint32_t kGuidSize = 16;
constexpr uint32_t kGuidTextSize = 36;
// Longer values are cut to this many bytes by ExtractLongValue.
constexpr uint32_t kLongValueSize = 2576;
constexpr uint16_t kFamilyIpv4 = 2;
constexpr uint16_t kFamilyIpv6 = 28;

// The index is the community number found in a pin record, so the order matters, and the number of
// names must agree with the bound of 5 in ExtractNfcPin.
const char *const kCommunityNames[] = {"North", "NorthWest", "West", "SouthWest", "South"};

// One condition pattern of the boot profile lookup; FindBootProfile builds its four bits in this
// same order and compares them as raw bytes.
struct BootProfile {
  uint8_t bits[4];  // policy-enable bit 0, value bit 1, value bit 0, policy-enable bit 3
};
// The row index is the profile number and also the index into BootProfileNames, so both arrays
// must change together. Where two rows hold the same pattern, the lower index is the one returned.
constexpr BootProfile kBootProfiles[7] = {
    {{0, 0, 0, 0}}, {{0, 1, 0, 1}}, {{0, 1, 1, 1}}, {{0, 1, 1, 1}}, {{1, 1, 0, 1}}, {{1, 1, 1, 1}}, {{0, 0, 0, 0}},
};

// Hands one byte to the presenter, in a zeroed buffer as wide as a field.
int32_t PresentByte(NvarSupportEntry *row, uint8_t field, int32_t mode, void *target, uint32_t expectedSize) {
  // The zeroed rest of the buffer leaves defined bytes behind the field, although the length
  // handed over is 1.
  uint8_t buffer[kFieldBufferSize] = {};
  buffer[0] = field;
  return PresentNvarValue(row, buffer, 1, mode, target, expectedSize);
}

// Hands a text to the presenter as a text value of its own length.
int32_t PresentText(NvarSupportEntry *row, const char *text, int32_t mode, void *target, uint32_t expectedSize) {
  // An empty text leaves MaxDataSize as it was and is presented as a single zero byte, so the
  // presenter is not handed a length of zero. A text of 12 characters sets MaxDataSize to 12 and
  // passes 12 bytes, without the terminator.
  uint32_t length = (uint32_t)strlen(text);
  if (length > 0) row->MaxDataSize = length;
  uint8_t buffer[kShortText + 1] = {};
  memcpy(buffer, text, length < kShortText ? length : kShortText);
  return PresentNvarValue(row, buffer, length > 0 ? length : 1, mode, target, expectedSize);
}

// Guards the fixed offsets used by the record extractors. A short value is reported at verbose
// level only, so in a normal run the caller simply gets kHandlerNothing.
bool SizeAtLeast(uint32_t size, uint32_t wanted) {
  if (size >= wanted) return true;
  ConsolePrint(kLevelVerbose1, GetUiText(kUiUnexpectedSize), (int)size, (int)wanted);
  return false;
}

// The bit number must be below 32, because shifting a 32-bit word by its width or more is
// undefined.
uint8_t Bit(uint32_t word, uint32_t bit) { return (uint8_t)((word >> bit) & 1); }

// Parses the standard text form of a GUID into its 16 bytes.
bool ParseGuidText(const char *text, uint8_t out[kGuidSize]) {
  // The exact length check comes first, so the pair read at text[i + 1] below stays inside the
  // string. The output is written after the whole text has parsed, so a bad text leaves it
  // untouched.
  if (strlen(text) != kGuidTextSize) return false;
  uint8_t bytes[kGuidSize];
  uint32_t count = 0;
  for (uint32_t i = 0; i < kGuidTextSize;) {
    // These are the four dash positions of the 8-4-4-4-12 layout; the digits between them come in
    // whole pairs, so stepping by two lands exactly on each dash.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      ++i;
      continue;
    }
    if (!isxdigit((unsigned char)text[i]) || !isxdigit((unsigned char)text[i + 1])) return false;
    char pair[3] = {text[i], text[i + 1], '\0'};
    bytes[count++] = (uint8_t)strtoul(pair, nullptr, 16);
    i += 2;
  }
  // Text order to byte order: the first three groups are little-endian.
  const uint8_t order[kGuidSize] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  // The text 00112233-4455-6677-8899-AABBCCDDEEFF becomes the bytes 33 22 11 00 55 44 77 66 88 99
  // AA BB CC DD EE FF: the first text byte goes to out[3], the fifth to out[5], and from the ninth
  // on the order is unchanged.
  for (uint32_t i = 0; i < kGuidSize; ++i) out[order[i]] = bytes[i];
  return true;
}

// Reverses the byte order that ParseGuidText applies, so a parsed GUID prints as it was typed, in
// upper case. The caller chooses the line ending through the last argument.
void PrintGuid(const uint8_t *g, const char *end) {
  ConsolePrint(kLevelNormal, "%02X%02X%02X%02X-", g[3], g[2], g[1], g[0]);
  ConsolePrint(kLevelNormal, "%02X%02X-", g[5], g[4]);
  ConsolePrint(kLevelNormal, "%02X%02X-", g[7], g[6]);
  ConsolePrint(kLevelNormal, "%02X%02X-", g[8], g[9]);
  ConsolePrint(kLevelNormal, "%02X%02X%02X%02X%02X%02X%s", g[10], g[11], g[12], g[13], g[14], g[15], end);
}

// Equality needs both sizes to be exactly 16 as well as equal bytes. The two show flags affect
// what a mismatch prints, not the result, and a side shorter than 16 bytes is not printed because
// PrintGuid reads 16. A match is reported at verbose level, a mismatch at normal level.
int32_t CompareGuid(const NvarSupportEntry *row, const uint8_t *value, uint32_t size, const uint8_t *expected,
                    uint32_t expectedSize, bool showExpected, bool showReturned) {
  if (size == kGuidSize && expectedSize == kGuidSize && memcmp(value, expected, kGuidSize) == 0) {
    ConsolePrint(kLevelVerbose1, GetUiText(kUiVariable), NvarDisplayName(row));
    ConsolePrint(kLevelVerbose1, "%s", GetUiText(kUiMatch));
    return kHandlerEqual;
  }
  ConsolePrint(kLevelNormal, GetUiText(kUiVariable), NvarDisplayName(row));
  ConsolePrint(kLevelNormal, "%s", GetUiText(kUiMismatch));
  ConsolePrint(kLevelNormal, "%s", GetUiText(kUiExpecting));
  if (showExpected && expectedSize >= kGuidSize) PrintGuid(expected, "\n");
  ConsolePrint(kLevelNormal, "%s", GetUiText(kUiFwReturned));
  if (showReturned && size >= kGuidSize) PrintGuid(value, "\n");
  return kHandlerDifferent;
}

}  // namespace

const char *const BootProfileNames[7] = {"Jelv Profile 0 - No_FVME", "Jelv Profile 1 - VE", "Jelv Profile 2 - VME",
                                         "Jelv Profile 3 - VM",      "Jelv Profile 4 - FVE", "Jelv profile 5 - FVME",
                                         "Unknown"};

// Gathers four condition bits and looks for the first equal row. With policyEnable 0x0009 and
// value 0x0003 the bits are 1, 1, 1, 1, which is row 5; with value 0x0002 they are 1, 1, 0, 1,
// which is row 4. A pattern that is in no row gives 0, the same answer as a match on row 0.
uint32_t FindBootProfile(uint16_t policyEnable, uint16_t value) {
  const uint8_t bits[4] = {Bit(policyEnable, 0), Bit(value, 1), Bit(value, 0), Bit(policyEnable, 3)};
  for (uint32_t i = 0; i < 7; ++i)
    if (memcmp(kBootProfiles[i].bits, bits, sizeof bits) == 0) return i;
  return 0;
}

// The presented field is a single byte of 0 or 1, whatever the size of the word. MaxDataSize is
// left alone, so the row itself must already describe a one-byte value.
template <uint32_t BitNumber>
int32_t ExtractWord32Bit(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                         uint32_t expectedSize) {
  if (row == nullptr || value == nullptr) return kHandlerNothing;
  return PresentByte(row, Bit(NvarLe32(value, size), BitNumber), mode, target, expectedSize);
}

// Width must be small enough for the field to fit a byte, because the result is cast to uint8_t
// before it is presented.
template <uint32_t Shift, uint32_t Width, bool Inverted>
int32_t ExtractWord16Field(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                           uint32_t expectedSize) {
  if (row == nullptr || value == nullptr) return kHandlerNothing;
  // The size is capped at two so that bytes after the word cannot enter the field. For Shift 4 and
  // Width 4, the word 0x01A5 gives 0x1A after the shift and 0x0A after the mask.
  uint32_t field = (NvarLe32(value, size < 2 ? size : 2) >> Shift) & ((1u << Width) - 1);
  // Inversion is a test for zero, not a bitwise complement: with Shift 8 and Width 1, the word
  // 0x0100 gives 0 and 0x0000 gives 1.
  if (Inverted) field = field == 0 ? 1 : 0;
  return PresentByte(row, (uint8_t)field, mode, target, expectedSize);
}

template <uint32_t Offset>
int32_t ExtractSlice(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                     uint32_t expectedSize) {
  // Rejecting size <= Offset keeps the subtraction below from wrapping and ensures that at least
  // one byte follows the offset.
  if (row == nullptr || value == nullptr || size <= Offset) return kHandlerNothing;
  // The smaller of the row's size and the remaining bytes is used: with Offset 12, a 20-byte value
  // and a MaxDataSize of 16, eight bytes are passed on.
  uint32_t length = row->MaxDataSize < size - Offset ? row->MaxDataSize : size - Offset;
  return PresentNvarValue(row, value + Offset, length, mode, target, expectedSize);
}

// The members of the families that stand without a row.
template int32_t ExtractWord32Bit<0>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *, uint32_t);
// The header only declares these templates and their bodies live in this source file, so another
// source file can link to a combination only if it is instantiated here. A new bit, field or
// offset needs its own line in this list.
template int32_t ExtractWord32Bit<2>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *, uint32_t);
template int32_t ExtractWord32Bit<3>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *, uint32_t);
template int32_t ExtractWord32Bit<16>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *, uint32_t);
template int32_t ExtractWord32Bit<17>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *, uint32_t);
template int32_t ExtractWord32Bit<18>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *, uint32_t);
template int32_t ExtractWord32Bit<21>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *, uint32_t);
template int32_t ExtractWord32Bit<30>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *, uint32_t);
template int32_t ExtractWord32Bit<31>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *, uint32_t);
template int32_t ExtractWord16Field<0, 1, false>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *,
                                                 uint32_t);
template int32_t ExtractWord16Field<2, 1, false>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *,
                                                 uint32_t);
template int32_t ExtractWord16Field<3, 1, false>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *,
                                                 uint32_t);
template int32_t ExtractWord16Field<0, 2, false>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *,
                                                 uint32_t);
template int32_t ExtractWord16Field<4, 4, false>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *,
                                                 uint32_t);
template int32_t ExtractWord16Field<8, 1, true>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *,
                                                uint32_t);
template int32_t ExtractWord16Field<1, 1, true>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *,
                                                uint32_t);
template int32_t ExtractSlice<2>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *, uint32_t);
template int32_t ExtractSlice<12>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *, uint32_t);
template int32_t ExtractSlice<16>(NvarSupportEntry *, const uint8_t *, uint32_t, int32_t, void *, uint32_t);

// Bit 0 of the little-endian word is bit 0 of the first byte, so a one-byte variable and a longer
// one give the same answer.
int32_t ExtractByteBit0(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                        uint32_t expectedSize) {
  return ExtractWord32Bit<0>(row, value, size, mode, target, expectedSize);
}

// This and the following bit handlers give a template instance a plain function name with the
// common handler signature; the null checks and the presenting happen in ExtractWord32Bit.
int32_t ExtractSkuRuleBit4(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                           uint32_t expectedSize) {
  return ExtractWord32Bit<4>(row, value, size, mode, target, expectedSize);
}

int32_t ExtractSkuRuleBit12(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                            uint32_t expectedSize) {
  return ExtractWord32Bit<12>(row, value, size, mode, target, expectedSize);
}

int32_t ExtractSkuRuleBit20(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                            uint32_t expectedSize) {
  return ExtractWord32Bit<20>(row, value, size, mode, target, expectedSize);
}

// Bit 10 lies in the second byte of the word, so a value of just one byte reads as 0 here; for bit
// 29 below, the same holds for values of up to three bytes.
int32_t ExtractShipStateBit10(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                              uint32_t expectedSize) {
  return ExtractWord32Bit<10>(row, value, size, mode, target, expectedSize);
}

int32_t ExtractShipStateBit29(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                              uint32_t expectedSize) {
  return ExtractWord32Bit<29>(row, value, size, mode, target, expectedSize);
}

// Folds two separate parts of the 16-bit policy into one byte: bits 0 to 3 stay in place and bit 8
// moves down to bit 4. The policy 0x0103 becomes 0x03 | 0x10 = 0x13, and bits 4 to 7 and 9 to 15
// are dropped.
int32_t FormatSecureBootPolicy(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                               uint32_t expectedSize) {
  if (row == nullptr || value == nullptr) return kHandlerNothing;
  uint32_t policy = NvarLe32(value, size < 2 ? size : 2);
  // The folded result is one byte although the variable is wider, so the row's size is changed
  // before presenting.
  row->MaxDataSize = 1;
  return PresentByte(row, (uint8_t)((policy & 0x0F) | (Bit(policy, 8) << 4)), mode, target, expectedSize);
}

// Builds the same five-bit form as FormatSecureBootPolicy, but takes the top bit from bit 0 of a
// second 32-bit word. A first word of 5 and a second word of 1 give 0x15.
int32_t ExtractSecureBootPolicyWords(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode,
                                     void *target, uint32_t expectedSize) {
  if (row == nullptr || value == nullptr) return kHandlerNothing;
  uint32_t first = NvarLe32(value, size);
  // The size test keeps size - 4 from wrapping; a value of four bytes or fewer has a second word
  // of zero.
  uint32_t second = size > 4 ? NvarLe32(value + 4, size - 4) : 0;
  row->MaxDataSize = 1;
  return PresentByte(row, (uint8_t)((first & 0x0F) | (Bit(second, 0) << 4)), mode, target, expectedSize);
}

// Presents bit 1 of the flag byte, so a flag byte of 0x02 gives 1 and 0x01 gives 0.
int32_t ExtractCompositeActive(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                               uint32_t expectedSize) {
  if (row == nullptr || value == nullptr || !SizeAtLeast(size, kCompositeSize)) return kHandlerNothing;
  // The three composite extractors run one after another on the same row, so each of them sets the
  // size, both label fields and the text flag again. Leaving one out would let the previous part's
  // setting leak into the next.
  row->MaxDataSize = 1;
  row->LabelList = LabelsActiveFlag;
  row->LabelMask = 1;
  row->NvarDetail &= ~kNvarText;
  if (mode == kNvarShow) ConsolePrint(kLevelNormal, "%s", GetUiText(kUiActive));
  return PresentByte(row, Bit(value[0], 1), mode, target, expectedSize);
}

// Passes the whole 32-byte name field on, including whatever follows a shorter name, with the row
// marked as text and its labels removed.
int32_t ExtractCompositeName(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                             uint32_t expectedSize) {
  if (row == nullptr || value == nullptr || !SizeAtLeast(size, kCompositeSize)) return kHandlerNothing;
  row->MaxDataSize = kFriendlyNameSize;
  row->LabelList = nullptr;
  row->LabelMask = 0;
  row->NvarDetail |= kNvarText;
  if (mode == kNvarShow) ConsolePrint(kLevelNormal, "%s", GetUiText(kUiFriendlyName));
  return PresentNvarValue(row, value + kFriendlyNameOffset, kFriendlyNameSize, mode, target, expectedSize);
}

// Clears the text flag that ExtractCompositeName sets, so the 48 bytes are not presented as text
// when this runs after it.
int32_t ExtractCompositeStream(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                               uint32_t expectedSize) {
  if (row == nullptr || value == nullptr || !SizeAtLeast(size, kCompositeSize)) return kHandlerNothing;
  row->MaxDataSize = kStreamSize;
  row->LabelList = nullptr;
  row->LabelMask = 0;
  row->NvarDetail &= ~kNvarText;
  if (mode == kNvarShow) ConsolePrint(kLevelNormal, "%s", GetUiText(kUiStream));
  return PresentNvarValue(row, value + kStreamOffset, kStreamSize, mode, target, expectedSize);
}

// Presents the three parts in record order and stops as soon as the first or second answers
// kHandlerNothing or kHandlerBadMode; otherwise the result is that of the stream.
int32_t ExtractComposite(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                         uint32_t expectedSize) {
  if (row == nullptr || value == nullptr || !SizeAtLeast(size, kCompositeSize)) return kHandlerNothing;
  // One expected value cannot stand for three parts of different shape, so a comparison of the
  // whole record is refused with an error and, at verbose level, texts built with the row's name.
  // The answer is kHandlerDifferent, so the caller sees a failed comparison.
  if (mode == kNvarCompareBytes || mode == kNvarCompareText) {
    const char *name = row->ExternalName;
    NvarErrorPrint(kStatusComplexCompare, nullptr, name);
    ConsolePrint(kLevelVerbose1, "%s", GetUiText(kUiCompleteName));
    ConsolePrint(kLevelVerbose1, GetUiText(kUiCompleteActive), name);
    ConsolePrint(kLevelVerbose1, GetUiText(kUiCompleteFriendly), name);
    ConsolePrint(kLevelVerbose1, GetUiText(kUiCompleteStream), name);
    return kHandlerDifferent;
  }
  int32_t result = ExtractCompositeActive(row, value, size, mode, target, expectedSize);
  if (result == kHandlerNothing || result == kHandlerBadMode) return result;
  result = ExtractCompositeName(row, value, size, mode, target, expectedSize);
  if (result == kHandlerNothing || result == kHandlerBadMode) return result;
  return ExtractCompositeStream(row, value, size, mode, target, expectedSize);
}

// The profile depends on two variables: the row's own value and the policy-enable word read here
// by name. If that second read fails, its status is returned unchanged and nothing is presented.
int32_t ExtractBootProfile(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                           uint32_t expectedSize) {
  if (row == nullptr || value == nullptr || !SizeAtLeast(size, 2)) return kHandlerNothing;
  uint8_t enable[2] = {};
  int32_t status = ReadNvarRaw("Protect BIOS Environment Enabled", enable, sizeof enable, 1);
  if (status != 0) return status;
  uint32_t index = FindBootProfile((uint16_t)NvarLe32(enable, 2), (uint16_t)NvarLe32(value, 2));
  uint8_t buffer[kFieldBufferSize] = {};
  buffer[0] = (uint8_t)index;
  // The row's size sets the length, capped at the 32 bytes of the buffer; the bytes after the
  // index are zero.
  return PresentNvarValue(row, buffer, row->MaxDataSize < kFieldBufferSize ? row->MaxDataSize : kFieldBufferSize, mode,
                          target, expectedSize);
}

// Tells a variable with no data apart from one holding zero, but only when showing: there an empty
// value prints the not-set text and returns kHandlerNothing. In the other modes an empty value is
// presented as one zero byte, and a longer value is reduced to its first byte.
int32_t ExtractEmptyValue(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                          uint32_t expectedSize) {
  if (row == nullptr || value == nullptr) return kHandlerNothing;
  if (mode == kNvarShow && size == 0) {
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiValue));
    ConsolePrint(kLevelNormal, "%s", GetUiText(kUiNotSet));
    return kHandlerNothing;
  }
  row->MaxDataSize = 1;
  return PresentByte(row, size > 0 ? value[0] : 0, mode, target, expectedSize);
}

// Works on a zeroed heap copy, which is freed before returning. Running out of memory gives
// kHandlerNothing, like a null argument.
int32_t ExtractLongValue(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                         uint32_t expectedSize) {
  if (row == nullptr || value == nullptr) return kHandlerNothing;
  if (size > kLongValueSize) size = kLongValueSize;
  // The one extra byte keeps a zero behind the data even when the value fills the whole limit.
  uint8_t *copy = (uint8_t *)calloc(kLongValueSize + 1, 1);
  if (copy == nullptr) return kHandlerNothing;
  memcpy(copy, value, size);
  int32_t result;
  // When decoding, an empty value yields a zero byte rather than the no-data message, so the
  // message text is not handed over as if it were the variable's content.
  if (size == 0 && mode == kNvarDecode) {
    result = PresentNvarValue(row, copy, 1, mode, target, expectedSize);
  } else if (size == 0) {
    // The no-data message is passed through the presenter as a text value with its terminator
    // counted, which is why the row is marked as text first.
    row->NvarDetail |= kNvarText;
    const char *text = GetUiText(kUiNoData);
    result = PresentNvarValue(row, (const uint8_t *)text, (uint32_t)strlen(text) + 1, mode, target, expectedSize);
  } else {
    // The row takes the size of the data really present, after the cut to the limit.
    row->MaxDataSize = size;
    result = PresentNvarValue(row, copy, size, mode, target, expectedSize);
  }
  free(copy);
  return result;
}

// Turns a binary address record into text. An unknown family, or an address whose first byte is
// zero, leaves the text empty, and PresentText then passes on one zero byte.
int32_t ExtractAddress(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                       uint32_t expectedSize) {
  if (row == nullptr || value == nullptr || !SizeAtLeast(size, kRecordSize)) return kHandlerNothing;
  char text[kShortText] = "";
  uint16_t family = (uint16_t)NvarLe32(value, 2);
  const uint8_t *address = value + 2;
  if (address[0] != 0) {
    if (family == kFamilyIpv4) {
      snprintf(text, sizeof text, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
    } else if (family == kFamilyIpv6) {
      int used = 0;
      // Eight groups of four digits and seven colons make 39 characters, so the text buffer is not
      // exhausted and used stays below its size. Zero groups are written in full, without
      // shortening.
      for (int group = 0; group < 8; ++group)
        used += snprintf(text + used, sizeof text - (size_t)used, group == 0 ? "%02X%02X" : ":%02X%02X",
                         address[2 * group], address[2 * group + 1]);
    }
  }
  return PresentText(row, text, mode, target, expectedSize);
}

// Joins a host name field and the domain name field that starts at byte 64 with a dot. An empty
// host name gives an empty text even when a domain is present.
int32_t ExtractHostName(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                        uint32_t expectedSize) {
  if (row == nullptr || value == nullptr || !SizeAtLeast(size, kRecordSize)) return kHandlerNothing;
  char text[kShortText] = "";
  // Both names are bounded by their fields and by the bytes there are.
  uint32_t hostRoom = size < kHostNameSize ? size : kHostNameSize;
  const void *hostEnd = memchr(value, 0, hostRoom);
  int hostLength = hostEnd != nullptr ? (int)((const uint8_t *)hostEnd - value) : (int)hostRoom;
  if (hostLength > 0) {
    int domainLength = 0;
    // A value that ends inside or before the domain field gives a shorter domain: with 100 bytes,
    // 36 remain for it. At 64 bytes or fewer the domain length is zero.
    if (size > kHostNameSize) {
      uint32_t domainRoom = size - kHostNameSize < kHostNameSize ? size - kHostNameSize : kHostNameSize;
      const void *domainEnd = memchr(value + kHostNameSize, 0, domainRoom);
      domainLength =
          domainEnd != nullptr ? (int)((const uint8_t *)domainEnd - (value + kHostNameSize)) : (int)domainRoom;
    }
    // The precisions bound both reads, because a name that fills its field has no terminator. Two
    // full names would need 129 characters, so snprintf cuts the result to 79.
    snprintf(text, sizeof text, "%.*s.%.*s", hostLength, (const char *)value, domainLength,
             (const char *)value + kHostNameSize);
  }
  return PresentText(row, text, mode, target, expectedSize);
}

// The pin variable is an array of 28-byte records, and the row's external name decides which one
// is wanted. A name outside the three below, or a function without a record, gives
// kStatusVariableRead.
int32_t ExtractNfcPin(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                      uint32_t expectedSize) {
  if (row == nullptr || value == nullptr || !SizeAtLeast(size, kNfcRecordSize)) return kHandlerNothing;
  uint32_t function;
  if (strcmp(row->ExternalName, "NFC Reset GPIO Select") == 0)
    function = 0;
  else if (strcmp(row->ExternalName, "NFC IRQ GPIO Select") == 0)
    function = 1;
  else if (strcmp(row->ExternalName, "NFC DFU GPIO Select") == 0)
    function = 8;
  else
    return kStatusVariableRead;
  // The loop condition skips an incomplete record at the end, so the reads at offsets 4, 8 and 12
  // stay inside the value. The first record with the wanted function is used.
  for (uint32_t at = 0; at + kNfcRecordSize <= size; at += kNfcRecordSize) {
    const uint8_t *record = value + at;
    if (NvarLe32(record + 4, 4) != function) continue;
    uint32_t community = NvarLe32(record + 8, 4);
    char text[kShortText];
    // A record with community 1 and pin number 5 becomes NorthWest_5; a community of 5 or more is
    // written as Unknown, which also keeps the index inside the name table.
    snprintf(text, sizeof text, "%s_%d", community < 5 ? kCommunityNames[community] : "Unknown",
             (int)NvarLe32(record + 12, 4));
    uint8_t buffer[kShortText + 1] = {};
    memcpy(buffer, text, strlen(text));
    // Unlike PresentText, this passes the row's size rather than the text's length, so zero bytes
    // may follow the text or a long text may be cut. The cap of 80 stays inside the 81-byte
    // buffer.
    return PresentNvarValue(row, buffer, row->MaxDataSize < kShortText ? row->MaxDataSize : kShortText, mode, target,
                            expectedSize);
  }
  return kStatusVariableRead;
}

// Needs its own handling of the modes because a GUID's text order differs from its byte order.
// Decoding is not offered here: a mode without a case gives kHandlerNothing.
int32_t PresentGuidValue(NvarSupportEntry *row, const uint8_t *value, uint32_t size, int32_t mode, void *target,
                         uint32_t expectedSize) {
  if (row == nullptr || value == nullptr) return kHandlerNothing;
  uint8_t digest[32];
  switch (mode) {
    case kNvarShow:
      // Showing demands exactly 16 bytes, while writing a line below accepts more and uses the
      // first 16.
      if (size != kGuidSize) {
        ConsolePrint(kLevelVerbose1, GetUiText(kUiUnexpectedSize), (int)size, (int)kGuidSize);
        return kHandlerNothing;
      }
      ConsolePrint(kLevelNormal, "%s", GetUiText(kUiValue));
      if (HashedDisplay != 0 && HashNvarValue(value, size, digest) == 0)
        DumpNvarHex(digest, sizeof digest, 0);
      else
        PrintGuid(value, "\n\n");
      return kHandlerShown;
    case kNvarWriteLine: {
      FILE *file = VariableOutputFile;
      // With no output file or too few bytes no line is written, yet the result is still
      // kHandlerShown, so the caller cannot tell the difference from it.
      if (file == nullptr || size < kGuidSize) return kHandlerShown;
      const char *name = NvarDisplayName(row);
      if (HashedDisplay != 0 && HashNvarValue(value, size, digest) == 0) {
        fprintf(file, "\"%s\" (HASHED) = ", name);
        for (uint8_t byte : digest) fprintf(file, "%02X ", byte);
        fprintf(file, "\n");
      } else {
        const uint8_t *g = value;
        fprintf(file, "\"%s\" = %02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X\n", name, g[3], g[2],
                g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
      }
      return kHandlerShown;
    }
    case kNvarCompareBytes:
      if (target == nullptr) return kHandlerBadMode;
      // The caller's expected size is checked inside CompareGuid, so any size other than 16 is a
      // mismatch. An expected size of zero also keeps the returned GUID from being printed.
      return CompareGuid(row, value, size, (const uint8_t *)target, expectedSize, true, expectedSize != 0);
    case kNvarCompareText: {
      const char *text = (const char *)target;
      uint8_t expected[kGuidSize];
      // A malformed expected text is reported with the required format and gives kHandlerNothing,
      // which keeps a typing error apart from a real mismatch.
      if (text == nullptr || !ParseGuidText(text, expected)) {
        ConsolePrint(kLevelNormal, GetUiText(kUiBadGuidText), text != nullptr ? text : "");
        ConsolePrint(kLevelNormal, "%s", GetUiText(kUiGuidFormat));
        return kHandlerNothing;
      }
      // In text mode expectedSize is no length: the parsed GUID is always 16 bytes, and a zero
      // here just suppresses printing the expected one.
      return CompareGuid(row, value, size, expected, kGuidSize, expectedSize != 0, true);
    }
    default: return kHandlerNothing;
  }
}
