// The PCI configuration header as every function has it: the byte offsets
// of its registers and the bits the tool reads or sets. The layer and every
// family module name them from here, so one offset has one name.
#pragma once

#include <stdint.h>

// Byte offsets in the type-0 (and, where shared, type-1) header.
constexpr uint32_t kZylPciVendorId = 0x00;
constexpr uint32_t kZylPciDeviceId = 0x02;
constexpr uint32_t kZylPciCommand = 0x04;
constexpr uint32_t kZylPciStatus = 0x06;
constexpr uint32_t kZylPciRevisionId = 0x08;
constexpr uint32_t kZylPciHeaderType = 0x0E;
constexpr uint32_t kZylPciBar0 = 0x10;
constexpr uint32_t kZylPciBar1 = 0x14;
constexpr uint32_t kZylPciSecondaryBus = 0x19;  // type-1 (bridge) header
constexpr uint32_t kZylPciSubsystemVendorId = 0x2C;
constexpr uint32_t kZylPciSubsystemId = 0x2E;
constexpr uint32_t kZylPciCapabilityPointer = 0x34;
// Dword indexes of the header's dwords the tool reads whole.
constexpr uint32_t kZylPciIdDword = kZylPciVendorId / 4;
constexpr uint32_t kZylPciCommandDword = kZylPciCommand / 4;
constexpr uint32_t kZylPciHeaderTypeDword = kZylPciHeaderType / 4;
// The standard header is 16 dwords.
constexpr uint32_t kZylPciHeaderDwords = 16;

// Command register.
constexpr uint16_t kZylPciCommandIoSpace = 1u << 0;
constexpr uint16_t kZylPciCommandMemorySpace = 1u << 1;
constexpr uint16_t kZylPciCommandBusMaster = 1u << 2;
constexpr uint16_t kZylPciCommandMwi = 1u << 4;
// Status register.
constexpr uint16_t kZylPciStatusCapabilityList = 1u << 4;
// Header type byte: the layout in the low bits, multi-function in bit 7.
constexpr uint8_t kZylPciHeaderLayoutMask = 0x0F;
constexpr uint8_t kZylPciHeaderLayoutBridge = 1;
constexpr uint8_t kZylPciHeaderMultiFunction = 1u << 7;
// The same bit seen in the dword that holds the header type.
constexpr uint32_t kZylPciHeaderDwordMultiFunction = (uint32_t)kZylPciHeaderMultiFunction << 16;
// Base address registers.
constexpr uint32_t kZylPciBarIo = 1u << 0;
constexpr uint32_t kZylPciBarIoAddressMask = ~0x3u;
constexpr uint32_t kZylPciBarMemoryAddressMask = ~0xFu;
constexpr uint32_t kZylPciBarMemoryTypeShift = 1;
constexpr uint32_t kZylPciBarMemoryTypeMask = 0x3;
constexpr uint32_t kZylPciBarMemoryType64 = 2;

// PCI Express capability: the link status register.
constexpr uint32_t kZylPciExpLinkStatus = 0x12;
