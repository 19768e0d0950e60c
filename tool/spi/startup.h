// Start-up of the flash commands: the SPI controller's base address through
// the PCI Express configuration window, the parts list, the controller and
// the region map; and the BIOS control register's write protection.
#pragma once

#include <stdint.h>

// The PCI Express configuration window base, from the host bridge.
int32_t ReadPciExpressBase(uint32_t *base);
int32_t GetSpiBaseAddress(uint32_t *address);
int32_t SpiUtilitiesInit(void);
int32_t DisableBiosWriteProtection(void);

// Where the SPI function's registers sit in the configuration window
// (bus 0, device 13, function 2).
constexpr uint32_t kSpiFunctionWindowOffset = 0x6A000;
constexpr uint32_t kSpiBarRegister = 0x10;
constexpr uint32_t kBiosControlRegister = 0xDC;
constexpr uint32_t kBiosControlWriteEnable = 1u << 0;
constexpr uint32_t kBiosControlLockEnable = 1u << 1;
