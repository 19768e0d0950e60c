// Platform tables found in legacy memory below 1 MB: the ACPI root pointer
// and root table (PCI Express window base, alert standard format table), the
// SMBIOS entry point, the PCI interrupt routing table and the iSCSI boot
// firmware table.
#pragma once

#include <stdint.h>

#include "src/efi/zylos.h"

constexpr uint64_t kZylBiosSearchStart = 0xE0000;
constexpr uint32_t kZylBiosSearchLength = 0x20000;
constexpr uint32_t kZylSmbiosEntryPointSize = 31;
constexpr uint32_t kZylIrqRoutingHeaderSize = 32;
constexpr uint32_t kZylIbftReadSize = 470;
// The first five characters of the OEM ID that an accepted iBFT carries.
constexpr char kZylIbftOemId[] = "ORVAN";

uint64_t _ZylFindRsdp(uint64_t start);
uint32_t _ZylFindMcfgBaseAddress(uint64_t start);
uint64_t _ZylFindMcfgBaseAddress64(uint64_t start);
uint64_t _ZylFindAsfTable(uint32_t *length, uint64_t start);
ZYL_STATUS ZylCheckMcfgTable(void);
ZYL_STATUS ZylCheckAsfTable(void);

uint64_t _ZylFindSmbiosEntryPoint(void);
ZYL_STATUS ZylGetSmbiosTable(uint8_t *entryPoint, void *buffer, uint32_t *length);

uint64_t _ZylFindIrqRoutingTable(uint64_t start);
ZYL_STATUS ZylGetIrqRoutingTable(void *buffer, uint32_t *length);

uint64_t _ZylFindIbftTable(void);
uint64_t _ZylFindIbftInChunk(uint64_t chunkAddress, uint32_t chunkSize);
bool ZylIsIscsiBootAdapter(const ZylDeviceLocation *location);

// Forgets the cached window base (a new board, in tests).
void _ZylForgetPciExBaseAddress(void);
