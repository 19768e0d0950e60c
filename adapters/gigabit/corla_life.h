// The gigabit lifecycle's flash and offload steps: the flash registers an
// open sets up (or clears), the flash the NVM needs before it is sized or
// written, the reset's checksum-offload mode, and the IPsec table release
// gives back.
#pragma once

#include "adapters/gigabit/corla_init.h"

// The checksum-offload mode a reset leaves the adapter in.
constexpr uint32_t kZylCorlaResetChecksumOffload = 0x50;

// With the flash level: the bit-banged pins, the flash software interface
// and sabro's flash slots; without it the flash description is cleared.
void CorlaSetupFlashRegisters(ZYL_ADAPTER *adapter, uint32_t flags);
// The chipset LAN's NVM lives in the platform flash: its controller block
// must be mapped before the EEPROM is detected.
void CorlaMapFlashBeforeEepromDetection(ZYL_ADAPTER *adapter);
// MAC ids 30 and 31 with the NVM in flash behind the controller: the
// image's erase opcodes, sector size and flash size follow the identified
// part. False when the image keeps the ordinary size-word update.
bool CorlaFixFlashImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t words);
void CorlaFreeIpsecTable(ZYL_ADAPTER *adapter);
