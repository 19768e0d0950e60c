// Adapter and flash names: product names by PCI ids, in one table per
// module position and a default table.
#pragma once

#include "src/zyl.h"

constexpr uint16_t kZylAnyId = 0xFFFF;
constexpr uint8_t kZylAnyRevision = 0xFF;

struct ZylAdapterNameEntry {
  uint16_t VendorId;
  uint16_t DeviceId;
  uint16_t SubsystemVendorId;  // kZylAnyId matches any
  uint16_t SubsystemId;        // kZylAnyId matches any
  uint8_t RevisionId;          // kZylAnyRevision matches any
  uint8_t Unused;
  uint8_t Zero[6];
  const char *Name;
  const char *Chip;
};
static_assert(sizeof(ZylAdapterNameEntry) == 32, "name table row");

// A catch-all row: the fallback that ends a table.
#define ZYL_UNKNOWN_DEVICE_ROW {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, {}, "Unknown Device", ""}

extern const ZylAdapterNameEntry ZylDefaultNameTable[];
extern const uint32_t ZylDefaultNameTableRows;
extern const ZylAdapterNameEntry ZylEmptyNameTable[];
extern const uint32_t ZylEmptyNameTableRows;

// First matching row, else the last; writes the name's length when asked.
const char *_ZylMatchAdapterName(const ZylDeviceIds *ids, uint32_t *length, const ZylAdapterNameEntry *table,
                                 uint32_t rows);
ZYL_STATUS _ZylLookupAdapterName(const ZylDeviceLocation *location, char *buffer, uint32_t *length,
                                 const ZylAdapterNameEntry *table, uint32_t rows);
// Copies text into a caller's buffer of *length bytes: refused with "Not
// enough space" unless the text and its terminator fit; never writes
// outside the buffer. *length becomes the text's length.
ZYL_STATUS _ZylCopyName(const char *text, char *buffer, uint32_t *length);

ZYL_STATUS _ZylGetFlashNameFromId(uint16_t flashId, const char **name);
