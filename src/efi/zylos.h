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

// Codes of the words the layer builds (module 10, severity 3).
constexpr uint32_t kZylCodeNotEnoughSpace = 0x0002;
constexpr uint32_t kZylCodeNotImplemented = 0x0003;
constexpr uint32_t kZylCodeRsdpNotFound = 0x1001;
constexpr uint32_t kZylCodeAcpiTableNotFound = 0x1002;
constexpr uint32_t kZylCodeAdapterHandleInvalid = 0x2001;
constexpr uint32_t kZylCodeAdapterInitFailed = 0x2002;
constexpr uint32_t kZylCodeAllocationFailed = 0x2013;
constexpr uint32_t kZylCodeResourceUnavailable = 0x2014;
constexpr uint32_t kZylCodeDriverConnectionFailed = 0x2015;
constexpr uint32_t kZylCodeInvalidPciSlot = 0x4002;
constexpr uint32_t kZylCodePciConfigUnavailable = 0x4003;
constexpr uint32_t kZylCodeNotValidPciSlot = 0x4006;
constexpr uint32_t kZylCodeCapabilityNotFound = 0x4008;
constexpr uint32_t kZylCodeInitializationFailed = 0x8001;
constexpr uint32_t kZylCodeMemoryMappingFailed = 0x8004;
constexpr uint32_t kZylCodeInvalidIrqVector = 0x8006;
constexpr uint32_t kZylCodeIrqVectorInitFailed = 0x8007;
constexpr uint32_t kZylCodeTimerCallbackFailed = 0x800C;
constexpr uint32_t kZylCodeDebugStackFull = 0x8010;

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
// Trace categories (bits of the mask).
constexpr uint32_t kZylDebugPrint = 0x1;
constexpr uint32_t kZylDebugInit = 0x200;
constexpr uint32_t kZylDebugRelease = 0x400;
constexpr uint32_t kZylDebugDriverStop = 0x4000;
constexpr uint32_t kZylDebugEntry = 0x10000;
constexpr uint32_t kZylDebugHook = 0x20000;
constexpr uint32_t kZylDebugDma = 0x200000;
constexpr uint32_t kZylDebugPci = 0x400000;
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
