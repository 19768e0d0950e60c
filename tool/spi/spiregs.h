// A quiet bring-up of the SPI controller that can fall back on software
// sequencing, and queries of its lock, override, protected-range and VSCC registers.
#pragma once

#include <stdint.h>

// Opcode menu slots found by IsOpMenuUsable (0xFF: not in the menu).
struct SpiOpMenuSlots {
  uint8_t PageProgram;   // 0x02
  uint8_t Read;          // 0x03
  uint8_t Erase;         // component 0's erase opcode
  uint8_t WriteStatus;   // 0x01
  uint8_t WriteEnable;   // 0x06
  uint8_t EnableWriteStatus;  // 0x50
};

extern SpiOpMenuSlots SpiOpMenu;
extern int32_t SpiWriteStatusEnable;

// The number of flash components found (0 on failure).
int32_t SpiControllerInitQuiet(uint32_t baseAddress, uint32_t *boundary, uint32_t *firstSize,
                               uint32_t descriptorOffset);
int32_t IsOpMenuUsable(void);
uint32_t FindOpMenuSlot(uint8_t opcode);
int32_t SpiGuardedCycle(uint32_t address, uint8_t *buffer, uint32_t count, int32_t type, int32_t progress,
                        int32_t verifying);
uint32_t SpiGetComponentInfo(uint32_t index, uint32_t *id, uint32_t *size, uint32_t *vscc);
int32_t SpiIsDescriptorOverrideSet(uint32_t baseAddress);
int32_t SpiIsLockedDown(uint32_t baseAddress);
int32_t SpiIsLockedDownCopy(uint32_t baseAddress);
uint32_t SpiGetProtectedRange(uint32_t index, uint32_t *base, uint32_t *limit);
uint32_t SpiGetVsccRegisters(uint32_t *out);

// Forget the cursors and lock-down caches of the run.
void ResetSpiRegisterCaches(void);
