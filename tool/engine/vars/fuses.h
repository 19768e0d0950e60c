// The engine's field-programmable fuses: the fuse table, the fuse list
// (-FPFS), the two fuse readers and the presentation and comparison of fuse
// values.
#pragma once

#include <stdint.h>

constexpr uint32_t kFpfPathSize = 85;
constexpr uint32_t kFpfDescriptionSize = 85;
constexpr uint32_t kFpfShortNameSize = 20;
constexpr uint32_t kFpfLabelCount = 46;
constexpr uint32_t kFpfDataOffset = 8;
constexpr uint32_t kFpfRetrieveReplySize = 512;
constexpr uint32_t kFpfGetReplySize = 4108;
// The part of a getter's reply buffer cleared before each read.
constexpr uint32_t kFpfGetZeroedSize = 4104;

// Display flags.
constexpr uint8_t kFpfOperations = 0x03;
constexpr uint8_t kFpfAllRow = 0x04;
constexpr uint8_t kFpfUnlisted = 0x08;

struct FpfEntry;
using FpfPresenter = int32_t (*)(const FpfEntry *row, const uint8_t *data, uint16_t bits, uint16_t mode,
                                 const uint8_t *expected, uint32_t expectedLength);

struct FpfEntry {
  char path[kFpfPathSize];
  char description[kFpfDescriptionSize];
  char shortName[kFpfShortNameSize];
  uint8_t displayFlags;
  uint8_t exclusionFlags;
  uint32_t size;
  const uint32_t *labels;
  FpfPresenter display;
};

struct FpfLabel {
  const char *text;
  uint8_t value;
};
extern const FpfLabel FpfLabelTable[kFpfLabelCount];

constexpr uint32_t kFpfRowCount = 11;
extern const FpfEntry FpfTable[kFpfRowCount];

int32_t DisplaySupportedFpfs(uint8_t includeMask, uint8_t excludeMask);
int32_t FindFpfEntry(const char *name, FpfEntry *row, uint8_t includeMask, uint8_t excludeMask);
// reply must hold kFpfRetrieveReplySize bytes.
int32_t RetrieveFpfData(uint32_t size, const char *path, uint8_t *reply, uint32_t *length);
// reply must hold kFpfGetReplySize bytes; the fuse data starts at
// kFpfDataOffset.
int32_t FpfGet(const char *path, uint32_t size, uint8_t *reply, int32_t kind);

// Reads one fuse by its file under /fpf/orvane/ into out (the bytes the
// getter returns); Enf reads Enf0 and Enf1 into one byte.
int32_t FpfGetByFile(const char *file, uint8_t *out, uint32_t outSize, int32_t kind);

int32_t DisplayFpfValue(const FpfEntry *row);
int32_t CompareFpf(const FpfEntry *row, const char *expectedHex);
int32_t RetrievePostProcess(const FpfEntry *row, const uint8_t *data, uint16_t bits, uint16_t mode,
                            const uint8_t *expected, uint32_t expectedLength);
int32_t FormatFpfValue(const FpfEntry *row, const uint8_t *data, uint16_t bits, uint16_t mode,
                       const uint8_t *expected, uint32_t expectedLength);
int32_t PrintFpfValue(const FpfEntry *row, const uint8_t *data, uint32_t count);
int32_t MatchFpfValue(const FpfEntry *row, const uint8_t *data, uint32_t count, const uint8_t *expected,
                      uint32_t expectedCount);
int32_t DisplayFpfCommand(const char *name);
int32_t VexaCompareFpf(const char *name, const char *expectedHex);
int32_t ShowErrorEnforcementPolicy(const FpfEntry *row, const uint8_t *value, uint16_t size, uint16_t mode,
                                   const uint8_t *expected, uint32_t expectedLength);
// One field of a fuse value presented as a one-bit value; member 1 to 10.
constexpr uint32_t kFpfFieldCount = 10;
int32_t ShowFpfField(uint32_t member, const FpfEntry *row, const uint8_t *value, uint16_t mode,
                     const uint8_t *expected, uint32_t expectedLength);
// The ten field presenters in the shape of a row's presenter (the count is
// ignored); entry i is member i + 1.
extern const FpfPresenter ShowFpfFields[kFpfFieldCount];
