// SMBIOS record readers: the engine's firmware-status copy that stands in
// for a hidden engine function, the BIOS strings and the engine firmware
// version. The structure table is walked in a copy of our own.
#pragma once

#include <stdint.h>

// SMBIOS structure types the readers know.
constexpr uint8_t kSmbiosTypeBios = 0;
constexpr uint8_t kSmbiosTypeGroupAssociation = 14;
constexpr uint8_t kSmbiosTypeEngineVersion = 131;
constexpr uint8_t kSmbiosTypeEnd = 127;
constexpr uint8_t kSmbiosNoType = 255;
constexpr uint32_t kSmbiosFwStatusBytes = 24;

// The caller's state of one walk; the table position itself is shared by
// all walks (a walk started with the table resets it).
struct SmbiosCursor {
  const uint8_t *Structure;
  uint8_t Type;
  uint8_t Length;
  uint32_t ByteCount;  // formatted area and strings of the current structure
  uint32_t TableLength;
};

// The structure table (the tool's copy) and its length; null without one.
const uint8_t *SmbiosGetTable(uint16_t *length);
// The structure at the table (when given) or at the shared position; 0, or
// -1 when there is none or it is malformed. type and length hold the
// caller's last values on entry and the structure's on return.
int32_t SmbiosNextStructure(const uint8_t *table, uint8_t *type, const uint8_t **structure, SmbiosCursor *cursor,
                            uint8_t *length, uint32_t tableLength);
const char *SmbiosGetString(const uint8_t *structure, uint8_t number, uint32_t tableLength);
uint8_t SmbiosFindGroupAssociation(const uint8_t *structure, uint32_t tableLength);
uint32_t SmbiosReadFwStatusRecord(const uint8_t *structure, uint32_t tableLength, uint8_t *out, uint32_t outLength);
int32_t SmbiosGetFwStatus(uint8_t *out, uint32_t *length);
uint32_t SmbiosGetBiosStrings(const uint8_t *structure, uint32_t tableLength, uint8_t formattedLength, int32_t which,
                              char *out, uint32_t outSize);
uint32_t SmbiosGetFwVersion(const uint8_t *structure, uint32_t tableLength, uint8_t formattedLength, int32_t selector,
                            char *out, uint32_t outSize);
int32_t SmbiosFindByType(uint8_t type, int32_t which, char *out, uint32_t outSize);

// Forgets the located table (tests; a run locates it once).
void SmbiosForgetTable(void);
// Walks a table that is already in memory (the fuzz target's way in).
void SmbiosUseTable(const uint8_t *table, uint16_t length);
