// The gigabit module's identification slots (the identification word, the
// configuration record, the flashless family's firmware version text) and
// the chipset LANs' indirect register window.
#pragma once

#include <stdint.h>

#include "adapters/gigabit/shared/quon_regs.h"
#include "src/zyl.h"

// The version texts' buffer, in wide characters with the terminator: the
// layer's firmware-version record.
constexpr uint32_t kZylCorlaVersionTextChars = kZylFirmwareVersionBytes / sizeof(char16_t);

ZYL_STATUS _ZylCorlaDecodeIdWord(ZYL_ADAPTER *adapter, void *record, uint32_t size);
ZYL_STATUS _ZylCorlaSetConfigRecord(ZYL_ADAPTER *adapter, void *record);
ZYL_STATUS _ZylCorlaGetFirmwareVersion(ZYL_ADAPTER *adapter, void *text);
// Copies a narrow text into the caller's wide buffer, terminator included.
void _ZylCorlaWideText(char16_t *out, const char *text);
// Configuration dword 92 and the number of virtual functions the flash has room for (MAC id 62).
ZYL_STATUS _ZylCorlaReadConfigDword92(ZYL_ADAPTER *adapter, uint32_t *value);
uint32_t _ZylCorlaGetNumOfSupportedVfs(ZYL_ADAPTER *adapter);
void _ZylCorlaFillIdentSlots(ZYL_ADAPTER *adapter);

// A chipset LAN register through its indirect window; other controllers
// reach the register directly.
ZYL_STATUS _ZylCorlaReadChipsetRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS _ZylCorlaWriteChipsetRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);

// Routines no slot installs: the host interface's reset pulse (when the
// controller has a manageability subsystem), the transmit-path settings of
// MAC ids 20-59, and whether a pluggable module was identified.
void _ZylCorlaPulseHostInterface(ZYL_ADAPTER *adapter);
void _ZylCorlaAdjustTransmitRegisters(ZYL_ADAPTER *adapter);
bool _ZylCorlaIsSfpModuleIdentified(ZYL_ADAPTER *adapter);
