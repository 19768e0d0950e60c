// The adapter layer's platform access layer over UEFI: status words, debug
// print, allocation, delays and timers, interrupt vectors, PCI configuration
// space, I/O ports and physical memory. Everything other code calls from the
// layer is declared here.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "platform/uefi/uefi.h"

// ------------------------------------------------------------ status words
// severity 31:30 | 0x86 in 27:20 | module 19:16 | code 15:0; 0 is success and
// the bare value 1 means a bad argument.
typedef uint32_t ZYL_STATUS;

constexpr ZYL_STATUS kZylSuccess = 0;
constexpr ZYL_STATUS kZylInvalidParameter = 1;
constexpr uint32_t kZylSeverityError = 3;
constexpr uint32_t kZylModuleLayer = 10;
constexpr uint32_t kZylStatusTag = 0x86;
constexpr uint32_t kZylStatusTextCells = 1000;

// Builds the word and registers its text (the first text given for a word
// stays). The text is kept by reference: pass a string literal.
ZYL_STATUS ZylMakeStatus(uint32_t severity, uint32_t module, uint32_t code, const char *text);
// The registered text of a word; null for a word that has none.
const char *ZylGetStatusText(ZYL_STATUS status);

// The words the layer and its modules build (module 10), one row each:
// name, severity, code, text. A code with two texts has two rows; whichever
// text is built first stays registered.
#define ZYL_STATUS_WORDS(X) \
  X(NotEnoughSpace, 3, 0x0002, "Not enough space") \
  X(NotImplemented, 3, 0x0003, "Not Implemented") \
  X(Timeout, 3, 0x0004, "Timeout Error") \
  X(FeatureNotEnabled, 3, 0x0005, "Feature not enabled in HW") \
  X(ConfigurationFailed, 3, 0x0006, "Configuration failed") \
  X(AdminQueueFailed, 3, 0x0007, "Admin Queue command failed") \
  X(AdminQueueTimeout, 3, 0x0008, "Admin Queue command timeout") \
  X(RsdpNotFound, 3, 0x1001, "RSDP BIOS Table was not found") \
  X(AcpiTableNotFound, 3, 0x1002, "ACPI BIOS Table was not found") \
  X(QueueDisableFailed, 3, 0x1004, "Failed to disable the queue") \
  X(QueueEnableFailed, 3, 0x1005, "Failed to enable the queue") \
  X(AdminQueueInitFailed, 3, 0x1006, "Failed to initialize admin queue") \
  X(ProtectionDomainMismatch, 3, 0x1007, "Protection Domain Mismatch") \
  X(OtpCannotBeUpdated, 3, 0x1008, "OTP can't be updated") \
  X(OtpAccessFailed, 3, 0x1009, "OTP access failed.") \
  X(SfpEepromFailed, 3, 0x100A, "SFP EEPROM access failed.") \
  X(PhyModeUnsupported, 3, 0x100D, "Current PHY mode is not supported.") \
  X(AdapterHandleInvalid, 3, 0x2001, "Adapter handle is invalid") \
  X(AdapterInitFailed, 3, 0x2002, "Adapter initialization failed") \
  X(AdapterStartRequired, 3, 0x2003, "Adapter start required for this operation") \
  X(AdapterResetFailed, 3, 0x2005, "Adapter reset failed") \
  X(InvalidMacRegister, 3, 0x2006, "Invalid MAC register") \
  X(NoLink, 3, 0x2008, "Adapter has no link") \
  X(EepromIndexBad, 3, 0x200A, "EEPROM index is bad or out of range") \
  X(EepromImageBad, 3, 0x200B, "EEPROM image is bad") \
  X(EepromWriteFailure, 3, 0x200C, "EEPROM write failure") \
  X(FlashMissing, 3, 0x200D, "Flash does not exist") \
  X(FlashIdUnknown, 0, 0x200E, "Flash ID is unknown") \
  X(FlashIndexBad, 3, 0x200F, "Flash index is bad or our of range") \
  X(FlashImageBad, 3, 0x2010, "Flash image is bad") \
  X(FlashReadFailed, 3, 0x2011, "Flash read failed") \
  X(FlashWriteFailed, 3, 0x2011, "Flash write failed") \
  X(AllocationFailed, 3, 0x2013, "Resource allocation failed") \
  X(ResourceUnavailable, 3, 0x2014, "Resource is unavailable") \
  X(DriverConnectionFailed, 3, 0x2015, "Connection to driver failed") \
  X(HardwareFailure, 3, 0x2019, "Hardware Failure") \
  X(AdapterInUse, 3, 0x201A, "Adapter is already in use") \
  X(EepromSizeIncorrect, 3, 0x201B, "EEPROM size is incorrect") \
  X(HostCommandFailure, 3, 0x201C, "Host interface command failure") \
  X(EepromSizeWriteFailed, 3, 0x201D, "Writing of EEPROM size failed") \
  X(NoSignature, 3, 0x201E, "Module does not contain validity signature") \
  X(WrongModule, 3, 0x201F, "This module does not support this device") \
  X(PacketTooLarge, 3, 0x2022, "The packet size is too large for this adapter") \
  X(NoReceivePending, 3, 0x2023, "No receive is pending") \
  X(TransmitTimeout, 3, 0x2024, "Transmit packet timed out") \
  X(FlashNotErased, 3, 0x2025, "Flash could not be erased") \
  X(NotSupported, 3, 0x2026, "The adapter does not support this feature") \
  X(HeadWritebackFailed, 3, 0x2027, "Head Writeback failed") \
  X(EepromReadFailed, 3, 0x2029, "Failed to read EEPROM or EEPROM image.") \
  X(ManageabilityCrc, 3, 0x202A, "Failed to calculate Manageability CRC/Checksum.") \
  X(Asf1CrcBad, 3, 0x202B, "ASF1 CRC validation failed.") \
  X(Asf2ChecksumBad, 3, 0x202C, "ASF2 Checksum validation failed.") \
  X(BlockCrcBad, 3, 0x202D, "Failed to calculate Manageability CRC/Checksum.") \
  X(FirmwareCrcBad, 3, 0x202D, "Failed to calculate Firmware CRC/Checksum.") \
  X(AllocatedLess, 3, 0x202E, "Resource allocation succeeded but allocated less than requested.") \
  X(RegisterTestFailed, 3, 0x202F, "The register test for some value failed.") \
  X(NoTimestamp, 3, 0x2030, "No timestamp found") \
  X(FlashNotMapped, 3, 0x2031, "Flash is not mapped in the memory BAR") \
  X(HmcNotInitialized, 3, 0x2032, "HMC is not initialized") \
  X(HmcPageNotAllocated, 3, 0x2033, "Requested HMC page is not allocated") \
  X(HmcPageNotValid, 3, 0x2034, "Requested HMC page is not marked valid") \
  X(FlashRegionProtected, 3, 0x2035, "Flash region protected") \
  X(FlashRegionEmpty, 3, 0x2036, "Flash region empty") \
  X(CannotMergeEeprom, 3, 0x2037, "Cannot merge EEPROM images") \
  X(ShadowRamPointers, 3, 0x2038, "Pointers in Shadow RAM are corrupted") \
  X(FlashAuthFailed, 3, 0x2039, "FLASH image authentication failed") \
  X(FirmwareAuthFailed, 3, 0x203A, "Current firmware authentication failed - try performing full power cycle") \
  X(FirmwareAuthTimeout, 3, 0x203B, "Firmware authentication timeout") \
  X(MphyReadFailed, 3, 0x203C, "mPHY reading failed") \
  X(MphyWriteFailed, 3, 0x203D, "mPHY writing failed") \
  X(ReadOnlyWord, 3, 0x203E, "Attempt to write RO word failed") \
  X(FlashTooSmall, 3, 0x203F, "Flash device is too small for this image") \
  X(AltRamReadFailed, 3, 0x2040, "AltRAM read failed") \
  X(AltRamWriteFailed, 3, 0x2041, "AltRAM write failed") \
  X(InvalidPciSlot, 3, 0x4002, "Invalid PCI Slot") \
  X(PciConfigUnavailable, 3, 0x4003, "PCI Config is not available") \
  X(NotValidPciSlot, 3, 0x4006, "Not a valid PCI slot") \
  X(CapabilityNotFound, 3, 0x4008, "PCI Capability not found") \
  X(PciDeviceInD3, 3, 0x4011, "PCI Device in D3 state") \
  X(InitializationFailed, 3, 0x8001, "Initialization Failed") \
  X(IoFailure, 3, 0x8002, "IO Failure") \
  X(MemoryMappingFailed, 3, 0x8004, "Memory Mapping Failed") \
  X(InvalidIrqVector, 3, 0x8006, "Invalid IRQ Vector") \
  X(IrqVectorInitFailed, 3, 0x8007, "IRQ Vector Init Failed") \
  X(TimerCallbackFailed, 3, 0x800C, "Timer Callback Failed") \
  X(DebugStackFull, 3, 0x8010, "Debug Stack Space Is Full")

struct ZylStatusWord {
  uint32_t Severity;
  uint32_t Code;
  const char *Text;
};

// kZylCode<name> is a row's code, kZylWord<name> the whole row.
#define ZYL_STATUS_WORD_NAMES(name, severity, code, text) \
  constexpr uint32_t kZylCode##name = code;                \
  constexpr ZylStatusWord kZylWord##name = {severity, code, text};
ZYL_STATUS_WORDS(ZYL_STATUS_WORD_NAMES)
#undef ZYL_STATUS_WORD_NAMES

// Builds a row's word and registers its text.
inline ZYL_STATUS ZylStatus(const ZylStatusWord &word) {
  return ZylMakeStatus(word.Severity, kZylModuleLayer, word.Code, word.Text);
}

// Builders of those words: each registers the word's text.
ZYL_STATUS ZylStatusNotEnoughSpace(void);
ZYL_STATUS ZylStatusNotImplemented(void);
ZYL_STATUS ZylStatusRsdpNotFound(void);
ZYL_STATUS ZylStatusAcpiTableNotFound(void);
ZYL_STATUS ZylStatusAdapterHandleInvalid(void);
ZYL_STATUS ZylStatusAllocationFailed(void);
ZYL_STATUS ZylStatusResourceUnavailable(void);
ZYL_STATUS ZylStatusDriverConnectionFailed(void);
ZYL_STATUS ZylStatusInvalidPciSlot(void);
ZYL_STATUS ZylStatusPciConfigUnavailable(void);
ZYL_STATUS ZylStatusNotValidPciSlot(void);
ZYL_STATUS ZylStatusInitializationFailed(void);
ZYL_STATUS ZylStatusMemoryMappingFailed(void);
ZYL_STATUS ZylStatusInvalidIrqVector(void);
ZYL_STATUS ZylStatusIrqVectorInitFailed(void);
ZYL_STATUS ZylStatusTimerCallbackFailed(void);
ZYL_STATUS ZylStatusDebugStackFull(void);

// ------------------------------------------------------------ locations
// A PCI function as the adapter layer names it (16 bytes, copied freely).
constexpr uint32_t kZylLocationSignature = 0xA55A5AA5;
struct ZylDeviceLocation {
  uint32_t Packed;     // bus 7:0, device 12:8, function 15:13, zero 23:16, segment 31:24
  uint32_t Signature;  // kZylLocationSignature in a PCI I/O location
  union {
    EFI_PCI_IO_PROTOCOL *PciIo;  // the function's PCI I/O interface (PCI I/O location)
    struct {
      uint32_t ParentPacked;  // virtual function: the parent's packed number
      uint16_t ModuleIndex;   // the family module that built it
      uint16_t Kind;          // 1 for a virtual function
    } Virtual;
    uint8_t Bytes[8];
  };
};
static_assert(sizeof(ZylDeviceLocation) == 16, "a location is 16 bytes");
static_assert(offsetof(ZylDeviceLocation, PciIo) == 8, "protocol at byte 8");

constexpr uint32_t ZylPackLocation(uint32_t segment, uint32_t bus, uint32_t device, uint32_t function) {
  return (bus & 0xFF) | (device & 0x1F) << 8 | (function & 0x7) << 13 | (segment & 0xFF) << 24;
}
inline uint8_t ZylLocationBus(const ZylDeviceLocation *l) { return (uint8_t)(l->Packed & 0xFF); }
inline uint8_t ZylLocationDevice(const ZylDeviceLocation *l) { return (uint8_t)((l->Packed >> 8) & 0x1F); }
inline uint8_t ZylLocationFunction(const ZylDeviceLocation *l) { return (uint8_t)((l->Packed >> 13) & 0x7); }
inline uint8_t ZylLocationSegment(const ZylDeviceLocation *l) { return (uint8_t)(l->Packed >> 24); }
inline ZylDeviceLocation ZylMakePlainLocation(uint32_t segment, uint32_t bus, uint32_t device, uint32_t function) {
  ZylDeviceLocation l = {};
  l.Packed = ZylPackLocation(segment, bus, device, function);
  return l;
}

// The adapter record; its owner defines it.
struct ZYL_ADAPTER;

// ------------------------------------------------------------ start and stop
constexpr uint32_t kZylFirmwareRevision110 = 0x1000A;  // below: the Device I/O family

ZYL_STATUS ZylInitializeOsLayer(EFI_HANDLE image, EFI_SYSTEM_TABLE *systemTable);
ZYL_STATUS ZylReleaseOsLayer(void);

struct ZylRootBridgeEntry {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *Protocol;
  uint16_t HighestBus;
  uint16_t LowestBus;
};
// Index of the first root bridge on the segment; 0 when none reports it.
uint32_t ZylFindRootBridgeBySegment(uint8_t segment);
void ZylGetRootBridgeBusRange(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL *protocol, uint16_t *lowestBus, uint16_t *highestBus);

// Layer state that the discovery and binding code reads.
EFI_HANDLE ZylGetImageHandle(void);
uint32_t ZylGetFirmwareRevision(void);
EFI_BOOT_SERVICES *ZylGetBootServices(void);
EFI_DEVICE_IO_PROTOCOL *ZylGetDeviceIoProtocol(void);
uint64_t ZylGetRootBridgeCount(void);
const ZylRootBridgeEntry *ZylGetRootBridge(uint64_t index);
uint16_t ZylGetCurrentRootBridge(void);
void ZylSetCurrentRootBridge(uint16_t index);

// Tables start clears; the adapter core owns the first and the last.
constexpr uint32_t kZylAdapterHandleCount = 128;
constexpr uint32_t kZylPciExpConfigCells = 32;
constexpr uint32_t kZylPciExpConfigImageSize = 4096;
struct ZylPciExpConfigCell {
  ZylDeviceLocation Location;
  uint8_t Image[kZylPciExpConfigImageSize];
};
extern ZYL_ADAPTER *ZylAdapterHandleTable[kZylAdapterHandleCount];
extern ZylPciExpConfigCell PciExpConfigStore[kZylPciExpConfigCells];

// ------------------------------------------------------------ port and memory access
struct ZylOsAccessSet {
  uint8_t (*PortRead8)(uint16_t port);
  uint16_t (*PortRead16)(uint16_t port);
  uint32_t (*PortRead32)(uint16_t port);
  bool (*PortWrite8)(uint16_t port, uint8_t value);
  bool (*PortWrite16)(uint16_t port, uint16_t value);
  bool (*PortWrite32)(uint16_t port, uint32_t value);
  uint8_t (*MemoryRead8)(uint64_t address);
  uint16_t (*MemoryRead16)(uint64_t address);
  uint32_t (*MemoryRead32)(uint64_t address);
  bool (*MemoryWrite8)(uint64_t address, uint8_t value);
  bool (*MemoryWrite16)(uint64_t address, uint16_t value);
  bool (*MemoryWrite32)(uint64_t address, uint32_t value);
};
struct ZylAdapterAccessSet {
  uint8_t (*PortRead8)(ZYL_ADAPTER *adapter, uint16_t port);
  uint16_t (*PortRead16)(ZYL_ADAPTER *adapter, uint16_t port);
  uint32_t (*PortRead32)(ZYL_ADAPTER *adapter, uint16_t port);
  bool (*PortWrite8)(ZYL_ADAPTER *adapter, uint16_t port, uint8_t value);
  bool (*PortWrite16)(ZYL_ADAPTER *adapter, uint16_t port, uint16_t value);
  bool (*PortWrite32)(ZYL_ADAPTER *adapter, uint16_t port, uint32_t value);
  uint8_t (*MemoryRead8)(ZYL_ADAPTER *adapter, uint64_t address);
  uint16_t (*MemoryRead16)(ZYL_ADAPTER *adapter, uint64_t address);
  uint32_t (*MemoryRead32)(ZYL_ADAPTER *adapter, uint64_t address);
  bool (*MemoryWrite8)(ZYL_ADAPTER *adapter, uint64_t address, uint8_t value);
  bool (*MemoryWrite16)(ZYL_ADAPTER *adapter, uint64_t address, uint16_t value);
  bool (*MemoryWrite32)(ZYL_ADAPTER *adapter, uint64_t address, uint32_t value);
};
// Installed by start (platform set) and by an adapter binding (adapter set).
extern ZylOsAccessSet ZylOsAccessFunctions;
extern ZylAdapterAccessSet ZylAdapterAccessFunctions;

uint8_t ZylReadPort8(uint16_t port);
uint16_t ZylReadPort16(uint16_t port);
uint32_t ZylReadPort32(uint16_t port);
bool ZylWritePort8(uint16_t port, uint8_t value);
bool ZylWritePort16(uint16_t port, uint16_t value);
bool ZylWritePort32(uint16_t port, uint32_t value);
uint8_t ZylReadMemory8(uint64_t address);
uint16_t ZylReadMemory16(uint64_t address);
uint32_t ZylReadMemory32(uint64_t address);
bool ZylWriteMemory8(uint64_t address, uint8_t value);
bool ZylWriteMemory16(uint64_t address, uint16_t value);
bool ZylWriteMemory32(uint64_t address, uint32_t value);

uint8_t ZylReadAdapterPort8(ZYL_ADAPTER *adapter, uint16_t port);
uint16_t ZylReadAdapterPort16(ZYL_ADAPTER *adapter, uint16_t port);
uint32_t ZylReadAdapterPort32(ZYL_ADAPTER *adapter, uint16_t port);
bool ZylWriteAdapterPort8(ZYL_ADAPTER *adapter, uint16_t port, uint8_t value);
bool ZylWriteAdapterPort16(ZYL_ADAPTER *adapter, uint16_t port, uint16_t value);
bool ZylWriteAdapterPort32(ZYL_ADAPTER *adapter, uint16_t port, uint32_t value);
uint8_t ZylReadAdapterMemory8(ZYL_ADAPTER *adapter, uint64_t address);
uint16_t ZylReadAdapterMemory16(ZYL_ADAPTER *adapter, uint64_t address);
uint32_t ZylReadAdapterMemory32(ZYL_ADAPTER *adapter, uint64_t address);
bool ZylWriteAdapterMemory8(ZYL_ADAPTER *adapter, uint64_t address, uint8_t value);
bool ZylWriteAdapterMemory16(ZYL_ADAPTER *adapter, uint64_t address, uint16_t value);
bool ZylWriteAdapterMemory32(ZYL_ADAPTER *adapter, uint64_t address, uint32_t value);

// Firmware runs identity-mapped: the virtual address is the physical one.
// Mapped ranges are still reached through the physical-memory primitives.
ZYL_STATUS ZylMapPhysicalMemory(uint64_t *virtualAddress, uint64_t physicalAddress, uint32_t *length);
ZYL_STATUS ZylUnmapPhysicalMemory(uint64_t virtualAddress, uint64_t physicalAddress, uint32_t length);
uint8_t ZylIsIoPortAccessAvailable(void);

// ------------------------------------------------------------ PCI configuration
constexpr uint32_t kZylStandardConfigDwords = 64;
constexpr uint32_t kZylExtendedConfigDwords = 1024;
constexpr uint32_t kZylExtendedConfigBytes = 4096;

ZYL_STATUS ZylReadPciConfig32(const ZylDeviceLocation *location, uint32_t index, uint32_t *value);
ZYL_STATUS ZylReadPciConfig32ByteEnable(const ZylDeviceLocation *location, uint32_t index, uint8_t mask,
                                        uint32_t *value);
ZYL_STATUS ZylWritePciConfig32(const ZylDeviceLocation *location, uint32_t index, uint32_t value);
ZYL_STATUS ZylWritePciConfig32ByteEnable(const ZylDeviceLocation *location, uint32_t index, uint8_t mask,
                                         uint32_t value);
ZYL_STATUS ZylWritePciConfig16(const ZylDeviceLocation *location, uint32_t offset, uint16_t value);
ZYL_STATUS ZylReadPciConfigSpace(const ZylDeviceLocation *location, uint32_t *dwords, uint32_t count);
bool ZylFindPciCapability(const ZylDeviceLocation *location, uint8_t id, uint32_t *offset);
const uint8_t *ZylFindCapabilityInHeader(const uint8_t *header, uint8_t id, uint32_t *offset);
bool ZylIsPciXDevice(const ZylDeviceLocation *location);

ZYL_STATUS _ZylReadPciConfig32Os(const ZylDeviceLocation *location, uint32_t index, uint32_t *value);
ZYL_STATUS _ZylWritePciConfig32Os(const ZylDeviceLocation *location, uint32_t index, uint32_t value);
ZYL_STATUS _ZylWritePciConfigByteEnableOs(const ZylDeviceLocation *location, uint32_t index, uint8_t mask,
                                          uint32_t value);
ZYL_STATUS _ZylReadPciConfigSpace(const ZylDeviceLocation *location, uint32_t *dwords, uint32_t count);

// Extended space through the PCI Express window.
ZYL_STATUS ZylReadPciExConfig32(const ZylDeviceLocation *location, uint32_t index, uint32_t *value);
ZYL_STATUS ZylReadPciExConfigspace(const ZylDeviceLocation *location, uint32_t offset, uint32_t length,
                                   void *buffer);
ZYL_STATUS ZylWritePciExConfig32(const ZylDeviceLocation *location, uint32_t index, uint32_t value);
ZYL_STATUS ZylWritePCiExConfigSpace(const ZylDeviceLocation *location, uint32_t offset, uint32_t length,
                                    const void *buffer);
ZYL_STATUS _ZylReadPciExConfig32Os(ZylDeviceLocation location, uint32_t index, uint32_t *value);
ZYL_STATUS _ZylWritePciExConfig32Os(ZylDeviceLocation location, uint32_t index, uint32_t value);
ZYL_STATUS _ZylReadPciExConfigSpaceOs(ZylDeviceLocation location, uint32_t offset, uint32_t length, void *buffer);
ZYL_STATUS _ZylWritePciExConfigSpaceOs(ZylDeviceLocation location, uint32_t offset, uint32_t length,
                                       const void *buffer);
// The function's window base from the MCFG table (firmware tables). The
// 32-bit form refuses a window above 4 GB rather than cutting its address.
ZYL_STATUS _ZylGetPciExBaseAddress(const ZylDeviceLocation *location, uint32_t *base);
ZYL_STATUS _ZylGetPciExBaseAddress64(const ZylDeviceLocation *location, uint64_t *base);

// The tool's routines: classic configuration addresses, plain results.
constexpr uint32_t kPciClassicEnable = 0x80000000u;
int32_t PciConfigRead32(uint32_t bus, uint32_t device, uint32_t function, uint32_t reg, uint32_t *value);
int32_t PciConfigRead32ByAddress(uint32_t address, uint32_t *value);
int32_t PciConfigWrite32(uint32_t bus, uint32_t device, uint32_t function, uint32_t reg, uint32_t value);
int32_t PciConfigWrite32ByAddress(uint32_t address, uint32_t value);
int32_t PciConfigReadHeader(uint32_t bus, uint32_t device, uint32_t function, uint32_t *header);
uint32_t FindPciDeviceByIds(uint16_t vendorId, uint16_t deviceId);
uint32_t GetPciBusCount(void);
// direction 0 reads the physical range into the buffer, 1 writes it.
int32_t MmioCopy(uint32_t direction, uint64_t physicalAddress, uint32_t byteCount, void *buffer);
int32_t MmioRead8(uint64_t physicalAddress, uint32_t count, void *buffer);
int32_t MmioRead16(uint64_t physicalAddress, uint32_t count, void *buffer);
int32_t MmioRead32(uint64_t physicalAddress, uint32_t count, void *buffer);
int32_t MmioWrite8(uint64_t physicalAddress, uint32_t count, const void *buffer);
int32_t MmioWrite16(uint64_t physicalAddress, uint32_t count, const void *buffer);
int32_t MmioWrite32(uint64_t physicalAddress, uint32_t count, const void *buffer);
const char *GetZylStatusText(ZYL_STATUS status);

// ------------------------------------------------------------ debug print
// Trace categories (bits of the mask), named once for the layer and every
// module; the bits 0x8, 0x10, 0x20, 0x800, 0x4000, 0x100000, 0x800000 and
// 0x4000000 are the modules' own, named after their commonest use.
constexpr uint32_t kZylDebugPrint = 0x1;  // lines of ZylDebugPrint
constexpr uint32_t kZylDebugMacRead = 0x2;
constexpr uint32_t kZylDebugMacWrite = 0x4;
constexpr uint32_t kZylDebugSetup = 0x8;
constexpr uint32_t kZylDebugErrors = 0x10;
constexpr uint32_t kZylDebugPacket = 0x20;
constexpr uint32_t kZylDebugShared = 0x40;  // the driver shared code
constexpr uint32_t kZylDebugPhyRead = 0x80;
constexpr uint32_t kZylDebugPhyWrite = 0x100;
constexpr uint32_t kZylDebugInit = 0x200;
constexpr uint32_t kZylDebugRelease = 0x400;
constexpr uint32_t kZylDebugHardware = 0x800;
constexpr uint32_t kZylDebugLink = 0x1000;  // link settings
constexpr uint32_t kZylDebugLinkState = 0x2000;
constexpr uint32_t kZylDebugDriverStop = 0x4000;
constexpr uint32_t kZylDebugEntry = 0x10000;
constexpr uint32_t kZylDebugHook = 0x20000;  // calls the output hook when set
constexpr uint32_t kZylDebugEeprom = 0x40000;
constexpr uint32_t kZylDebugFlash = 0x80000;
constexpr uint32_t kZylDebugFeature = 0x100000;
constexpr uint32_t kZylDebugDma = 0x200000;  // transmit and receive resources
constexpr uint32_t kZylDebugPci = 0x400000;  // bus scans, PCI Express, firmware tables
constexpr uint32_t kZylDebugPhyType = 0x800000;
constexpr uint32_t kZylDebugRdma = 0x2000000;
constexpr uint32_t kZylDebugHmc = 0x4000000;
constexpr uint32_t kZylDebugStackCells = 256;

ZYL_STATUS ZylMaskedDebugPrint(uint32_t mask, const char *format, ...) __attribute__((format(printf, 2, 3)));
ZYL_STATUS ZylDebugPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));
ZYL_STATUS ZylPushDebugMask(uint32_t mask);
ZYL_STATUS ZylPushDebugMaskIfSet(uint32_t testMask, uint32_t mask, uint32_t *level, uint8_t merge);
uint32_t ZylPopDebugMask(void);
uint32_t ZylPopDebugMaskIfSet(uint32_t testMask, uint32_t level);
uint32_t ZylGetDebugMask(void);
void ZylSetDebugMask(uint32_t mask);
bool ZylGetDebugMaskFromEnvironment(uint32_t *mask);
ZYL_STATUS ZylOpenDebugLogFile(const char *fileName);
ZYL_STATUS ZylCloseDebugLogFile(void);
bool ZylIsDebugLogFileOpen(void);
ZYL_STATUS ZylOpenDefaultDebugLogFile(void);
ZYL_STATUS ZylCloseDefaultDebugLogFile(void);
void ZylSetDebugLogMask(uint32_t mask);
ZYL_STATUS ZylDebugConsoleOutput(const char *text);
void _ZylDebugFlagHookOs(int32_t value);

// ------------------------------------------------------------ delays and time
void ZylDelayMilliseconds(uint32_t milliseconds);
void ZylDelayMicroseconds(uint32_t microseconds);
uint64_t ZylReadTimeStampCounter(void);
uint64_t ZylCalibrateTimeStampCounter(void);
uint64_t ZylGetTicksPerMicrosecond(void);
uint64_t ZylGetTicksPerMillisecond(void);

// ------------------------------------------------------------ memory
// Zeroed blocks; file and line name the caller.
void *ZylAllocateMemory(uint32_t size, const char *file, uint32_t line);
void ZylFreeMemory(void *block, const char *file, uint32_t line);
void *_ZylAllocateAlignedMemoryOs(uint32_t size, uint32_t alignment, void **alignedAddress, const char *file);
void _ZylFreeAlignedMemoryOs(void *block, const char *file, uint32_t line);

// ------------------------------------------------------------ accounting
// What the layer has handed out and not had back: memory blocks, DMA
// buffers and physical mappings. Tests hold it against a leak.
struct ZylResourceCounts {
  int64_t MemoryBlocks;
  int64_t DmaBuffers;
  int64_t Mappings;
};
void ZylGetResourceCounts(ZylResourceCounts *counts);
void _ZylCountResource(int64_t ZylResourceCounts::*which, int64_t change);

// Module-wide state that lives across adapters registers a function that
// puts it back to its start; ZylRunResetHooks runs them all (tests do,
// between cases). Registering one twice keeps one entry; false when the
// table is full.
typedef void (*ZylResetHook)(void);
constexpr uint32_t kZylResetHooks = 32;
bool ZylRegisterResetHook(ZylResetHook hook);
void ZylRunResetHooks(void);

// ------------------------------------------------------------ interrupt vectors
constexpr uint8_t kZylIrqVectorBase = 104;
ZYL_STATUS ZylIrqToVector(uint8_t line, uint8_t *vector);
ZYL_STATUS ZylEnableIrqVector(uint8_t vector);
ZYL_STATUS ZylDisableIrqVector(uint8_t vector);
ZYL_STATUS ZylHookIrqVector(uint8_t vector);
ZYL_STATUS ZylUnhookIrqVector(uint8_t vector);
bool ZylCheckAndClearIrqPending(uint8_t vector);
ZYL_STATUS _ZylEnableInterruptsOs(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylDisableInterruptsOs(ZYL_ADAPTER *adapter);
bool _ZylHasInterruptOccurredOs(ZYL_ADAPTER *adapter);
typedef void (*ZylIrqHandler)(void);
ZylIrqHandler _ZylGetIrqHandlerOs(uint8_t vector);
void _ZylSetIrqHandlerOs(uint8_t vector, ZylIrqHandler handler);

// ------------------------------------------------------------ timer
typedef void (*ZylTimerCallback)(void *context);
constexpr uint32_t kZylTimerReserved = 0xFFFFFFFF;
void ZylInitializeTimers(void);
ZYL_STATUS ZylStartTimer(ZylTimerCallback callback, const uint32_t *periodMs, void *context, uint32_t *id);
ZYL_STATUS ZylStopTimer(uint32_t id);
uint32_t ZylCompareExchange32(uint32_t *cell, uint32_t expected, uint32_t value);

// ------------------------------------------------------------ locks (single-threaded: empty)
typedef uint32_t ZYL_LOCK;
void ZylInitializeSpinLock(ZYL_LOCK *lock);
void ZylAcquireSpinLock(ZYL_LOCK *lock);
void ZylReleaseSpinLock(ZYL_LOCK *lock);
void ZylFreeSpinLock(ZYL_LOCK *lock);

// ------------------------------------------------------------ DMA
constexpr uint32_t kZylDmaCells = 50000;
constexpr uint32_t kZylMaxDmaBufferSize = 0x10000;
uint64_t _ZylAllocateDmaMemoryOs(ZYL_ADAPTER *adapter, uint32_t size, uint32_t alignment, uint64_t *address);
void _ZylFreeDmaMemoryOs(ZYL_ADAPTER *adapter, uint64_t alignedAddress);
uint32_t ZylGetMaxDmaBufferSize(void);
bool ZylCanAccessDmaMemoryDirectly(void);

typedef void (*ZylCallback)(void *context);
ZYL_STATUS ZylRunCallback(ZylCallback function, void *context, void *unused);
