// The first 10-gigabit module's private record, its rings, number spaces,
// status words and the operations its files share. The registry entries
// are in module2.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "adapters/firstxg/module2.h"
#include "adapters/firstxg/shared/wimba_hw.h"
#include "src/device_i.h"
#include "src/zyl.h"

// The layer's MAC type for the family's devices.
enum ZylFeskoMacType : uint64_t {
  // Written by SetMacType when the device ID is not in the module's list; initialisation then
  // fails.
  kFeskoMacTypeNone = 0,
  kFeskoMacType = 0x20001,
};

// The adapter API's link codes as this module uses them.
enum ZylFeskoSpeedDuplex : uint32_t {
  // These take their values from the layer's link codes, so they can be stored in ZylLinkSettings
  // and returned as capabilities without translation.
  kFeskoSpeed10GFull = kZylSpeed10GFull,
  // The default for ForcedSpeedDuplex, which goes with auto-negotiation being enabled.
  kFeskoSpeedNone = kZylLinkNone,
};
enum ZylFeskoMedia : uint32_t {
  kFeskoMediaFiber = 1,
};

// The MDIO device addresses the PHY register slots may use.
enum ZylFeskoMdioDevice : uint32_t {
  kFeskoMdioPma = 1,
  kFeskoMdioPhyXs = 3,
  kFeskoMdioDteXs = 4,
};

// Compared with the vendor word of the configuration image before the device ID is looked at.
constexpr uint16_t kFeskoVendor = 0x8086;
// The number the adapter reports as its module through ZylFeskoGetAdapterModule.
constexpr uint32_t kFeskoModuleNumber = 2;
// 0x48000 is 288 * 1024 = 294912. It is a fixed answer that is not read from the device.
constexpr uint32_t kFeskoPacketBufferMemorySize = 0x48000;
// The upper limit for PacketBufferSize, 16384 bytes; initialisation lowers it when the largest DMA
// buffer is smaller.
constexpr uint32_t kFeskoBufferSize = 0x4000;
constexpr uint32_t kFeskoDefaultDescriptors = 64;
constexpr uint32_t kFeskoRingAlignment = 4096;
// An index of 32-bit words, not a byte offset: 0x39 * 4 is byte 0xE4 of configuration space.
constexpr uint32_t kFeskoPciDword39 = 0x39;
// Bits 17, 18, 19 and 21. All of them lie inside the byte that kFeskoPciDword39Mask clears, and a
// change here has to keep it that way or old bits would mix with new ones.
constexpr uint32_t kFeskoPciDword39Bits = 0x2E0000u;
// Keeps everything except bits 16 to 23.
constexpr uint32_t kFeskoPciDword39Mask = 0xFF00FFFFu;
// The flash BAR's register, after the register and I/O BARs. The device
// record skips a register that reads 0, so its second memory entry may be
// a later BAR.
constexpr uint32_t kFeskoFlashBar = 2;

// The adapter record's byte that says the device runs in PCI-X mode.
constexpr uint32_t kFeskoPciXFlag = 0;

// Init flags the module honours.
constexpr uint32_t kFeskoInitIoAccess = 0x2u;
// Governs two separate steps of initialisation: setting the PCI command register before the
// registers are mapped, and the update of dword 0x39 after the status read.
constexpr uint32_t kFeskoInitPciCommand = 0x08000000u;
// Asks for the EEPROM to be sized during initialisation; kFeskoInitHardware brings that about as
// well.
constexpr uint32_t kFeskoInitEeprom = 0x20000000u;
// Without this flag the flash's physical address is still recorded, but initialisation does not
// map it.
constexpr uint32_t kFeskoInitFlash = 0x40000000u;
// Also read back from InitFlags at release, where it decides whether the adapter is stopped, and
// the wait made, before its rings are freed.
constexpr uint32_t kFeskoInitHardware = 0x80000000u;

// Debug categories of the module's prints.
constexpr uint32_t kFeskoTraceDetail = kZylDebugPacket;
constexpr uint32_t kFeskoTraceInit = kZylDebugInit;
constexpr uint32_t kFeskoTraceRelease = kZylDebugRelease;
constexpr uint32_t kFeskoTraceStart = kZylDebugHardware;
constexpr uint32_t kFeskoTraceLink = kZylDebugLink;
constexpr uint32_t kFeskoTraceLinkState = kZylDebugLinkState;
// Combines two of the layer's category bits for the print made on entering initialisation; the
// step-by-step prints use kFeskoTraceInit alone.
constexpr uint32_t kFeskoTraceEntryInit = kZylDebugEntry | kZylDebugInit;
constexpr uint32_t kFeskoTraceLinkEntry = kZylDebugEntry | kZylDebugLink;
constexpr uint32_t kFeskoTraceDma = kZylDebugDma;
constexpr uint32_t kFeskoLinkSharedMask = 0x44;

// One ring with a buffer per descriptor.
struct ZylFeskoQueue {
  // The ring's address as the device sees it; the pointer that follows is the processor's view.
  uint64_t ring_physical;
  uint8_t *ring;
  uint32_t descriptor_count;
  uint32_t clean_index;
  uint32_t cursor;
  uint32_t free_count;
  // This array and the one after it run in parallel, one holding physical addresses and the other
  // pointers for the same buffers.
  uint64_t *buffer_physical;
  uint8_t **buffers;
  uint32_t buffer_count;
};
// With 8-byte pointers the fields add up to 8 + 8 + 16 + 8 + 8 + 4 = 52 bytes, padded to 56. A
// field added to ZylFeskoQueue that outgrows ZylQueueInfo stops the build here.
static_assert(sizeof(ZylFeskoQueue) <= sizeof(ZylQueueInfo), "a ring record fits the layer's queue record");

// Changing either count changes the size of a structure that is handed out, so the assertions
// below have to be revisited with it.
constexpr uint32_t kFeskoRegisterCounters = 60;
constexpr uint32_t kFeskoStatistics = 42;
struct ZylFeskoRegisterCounters {
  uint64_t total[kFeskoRegisterCounters];
};
struct ZylFeskoStatistics {
  uint64_t total[kFeskoStatistics];
};
// 60 totals of 8 bytes make 480, and 42 make 336. The checks catch a changed count or element type
// at build time, before a caller's buffer stops matching.
static_assert(sizeof(ZylFeskoRegisterCounters) == 480, "register totals as handed out");
static_assert(sizeof(ZylFeskoStatistics) == 336, "statistics as handed out");

// One per adapter: allocated by _ZylFeskoInitializeAdapter, reached through ModuleHardware and
// freed by ZylFeskoReleaseAdapter. Pointers into it, such as the one _ZylFeskoHw returns, end with
// the release.
struct ZylFeskoAdapterInterface {
  // Embedded, not allocated separately, so it is never freed on its own. Its adapter field points
  // back to the owning ZYL_ADAPTER.
  wimba_hw hw;
  ZylFeskoQueue transmit;
  ZylFeskoQueue receive;
  ZylFeskoRegisterCounters register_counters;
  ZylFeskoStatistics statistics;
};

// Status words of the module.
ZYL_STATUS _ZylFeskoStatus(uint32_t code);

// A macro and not a function, so that __FILE__ and __LINE__ name the place of the check and not a
// shared helper.
#define FESKO_VALID(adapter) ZylIsAdapterHandleValid((adapter), __FILE__, __LINE__)

// The module's record of an adapter (null when the adapter has none).
ZylFeskoAdapterInterface *_ZylFeskoPrivate(ZYL_ADAPTER *adapter);
// Null in the same cases as the private record. The result points inside that record and must not
// be freed.
wimba_hw *_ZylFeskoHw(ZYL_ADAPTER *adapter);

// ------------------------------------------------------------ entry, life cycle
void _ZylFeskoSetupFunctionTable(ZYL_ADAPTER *adapter, uint32_t flags);
// Fails with an I/O status, leaving the table as it was, when port access is asked for and the
// adapter has no I/O port base.
ZYL_STATUS ZylFeskoSetRegisterAccessMode(ZYL_ADAPTER *adapter, uint32_t registerMode, uint32_t secondMode);
ZYL_STATUS ZylFeskoStopAdapter(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylFeskoResetAdapter(ZYL_ADAPTER *adapter);
// Leaves the ZYL_ADAPTER record to its owner; only what the module attached to it or mapped for it
// is given back.
ZYL_STATUS ZylFeskoReleaseAdapter(ZYL_ADAPTER *adapter);
// Writes the layer's settings only; code that needs the hardware record to agree has to copy the
// flow control value afterwards.
void _ZylFeskoSetDefaultLinkSettings(ZYL_ADAPTER *adapter);
int32_t ZylFeskoGetAdapterModule(ZYL_ADAPTER *adapter);
uint32_t ZylFeskoGetMediaType(ZYL_ADAPTER *adapter);
// A null output pointer is refused with kZylInvalidParameter; otherwise the answer is 10-gigabit
// full duplex alone.
ZYL_STATUS ZylFeskoGetLinkCapabilities(ZYL_ADAPTER *adapter, uint32_t *capabilities);
uint32_t ZylFeskoGetPacketBufferMemorySize(ZYL_ADAPTER *adapter);

// ------------------------------------------------------------ registers, PHY, link
ZYL_STATUS ZylFeskoReadMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS ZylFeskoWriteMacRegister32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
// The port forms share their signatures with the memory forms above, which lets
// _ZylFeskoSetupFunctionTable choose either pair for the same two slots.
ZYL_STATUS ZylFeskoReadMacRegisterIo32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t *value);
ZYL_STATUS ZylFeskoWriteMacRegisterIo32(ZYL_ADAPTER *adapter, uint32_t offset, uint32_t value);
uint64_t ZylFeskoGetRegisterWindow(ZYL_ADAPTER *adapter, uint64_t *physical);
uint16_t ZylFeskoGetIoBase(ZYL_ADAPTER *adapter);
int32_t ZylFeskoGetPhyType(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylFeskoGetPhyId(ZYL_ADAPTER *adapter, uint32_t *id);
ZYL_STATUS ZylFeskoReadPhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t *value);
ZYL_STATUS ZylFeskoWritePhyRegister16(ZYL_ADAPTER *adapter, uint32_t reg, uint16_t value);
void ZylFeskoSetPhyDeviceTypeSlot(ZYL_ADAPTER *adapter, uint32_t device);
// This form, which returns a status, is the one placed in the SetPhyAccessType slot; the one above
// returns nothing.
ZYL_STATUS ZylFeskoSetPhyDeviceType(ZYL_ADAPTER *adapter, uint32_t device);
ZYL_STATUS ZylFeskoSetLed(ZYL_ADAPTER *adapter, uint8_t on);
bool ZylFeskoCheckLinkStatusChange(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylFeskoResetLink(ZYL_ADAPTER *adapter, ZylLinkSettings *settings, void *state);
ZYL_STATUS ZylFeskoGetLinkState(ZYL_ADAPTER *adapter, void *state);
ZYL_STATUS ZylFeskoGetLinkSettings(ZYL_ADAPTER *adapter, ZylLinkSettings *settings);
ZYL_STATUS ZylFeskoGetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t *pause);
ZYL_STATUS ZylFeskoSetFlowControlPauseTime(ZYL_ADAPTER *adapter, uint32_t pause);

// ------------------------------------------------------------ EEPROM
ZYL_STATUS ZylFeskoGetEepromSize(ZYL_ADAPTER *adapter, uint32_t *words);
ZYL_STATUS ZylFeskoReadEeprom16(ZYL_ADAPTER *adapter, uint32_t index, uint16_t *value);
ZYL_STATUS ZylFeskoWriteEeprom16(ZYL_ADAPTER *adapter, uint32_t index, uint16_t value);
ZYL_STATUS ZylFeskoUpdateEepromChecksum(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylFeskoCalculateEepromChecksum(ZYL_ADAPTER *adapter, uint16_t *checksum);
ZYL_STATUS ZylFeskoWriteEepromImage(ZYL_ADAPTER *adapter, uint16_t *image, uint32_t count, uint8_t includeMac,
                                    uint16_t *previous);
ZYL_STATUS ZylFeskoReadAdapterMacAddress(ZYL_ADAPTER *adapter, uint8_t *address);

// ------------------------------------------------------------ flash
ZYL_STATUS _ZylFeskoMapFlash(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylFeskoGetFlashAddress(ZYL_ADAPTER *adapter, uint64_t *mapped, uint64_t *physical);
ZYL_STATUS ZylFeskoEnableFlashWrites(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylFeskoDisableFlashWrites(ZYL_ADAPTER *adapter);

// ------------------------------------------------------------ transmit and receive
ZYL_STATUS ZylFeskoStartAdapter(ZYL_ADAPTER *adapter);
// The last parameter is there to match the slot's signature.
ZYL_STATUS ZylFeskoAllocateTransmitResources(ZYL_ADAPTER *adapter, uint32_t count, void *unused);
ZYL_STATUS ZylFeskoAllocateReceiveResources(ZYL_ADAPTER *adapter, uint32_t count, void *unused);
// Release calls this and the receive form without checking whether rings were ever allocated, so
// both have to accept the zeroed ring record that initialisation leaves.
ZYL_STATUS ZylFeskoFreeTransmitResources(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylFeskoFreeReceiveResources(ZYL_ADAPTER *adapter);
// ZylFeskoStopAdapter goes through the layer's call with 0 to switch the unit off, then does the
// same for receive.
ZYL_STATUS ZylFeskoSetTransmitUnit(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS ZylFeskoSetReceiveUnit(ZYL_ADAPTER *adapter, uint8_t enable);
ZYL_STATUS ZylFeskoSetInterrupts(ZYL_ADAPTER *adapter, uint8_t flag);
ZYL_STATUS ZylFeskoSetStoreBadPackets(ZYL_ADAPTER *adapter, uint8_t flag);
ZYL_STATUS ZylFeskoTransmitDataAndDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                             void *descriptor, void *out);
ZYL_STATUS ZylFeskoTransmitData(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                void *options);
ZYL_STATUS ZylFeskoTransmitDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, void *descriptor);
ZYL_STATUS ZylFeskoTransmitDataAndWait(ZYL_ADAPTER *adapter, uint32_t queue, const void *data, uint32_t length,
                                       uint32_t waits, void *options);
ZYL_STATUS ZylFeskoGetTransmitResourceCount(ZYL_ADAPTER *adapter, uint32_t queue, uint32_t *count);
ZYL_STATUS ZylFeskoLoadPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *area, uint32_t areaSize,
                               uint32_t packetSize, uint32_t *count);
ZYL_STATUS ZylFeskoLoadAndTransmitPackets(ZYL_ADAPTER *adapter, uint32_t queue, const void *area, uint32_t areaSize,
                                          uint32_t packetSize, void *count);
ZYL_STATUS ZylFeskoReceiveDataAndDescriptor(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length,
                                            void *descriptor, void *endOfPacket);
ZYL_STATUS ZylFeskoReceiveData(ZYL_ADAPTER *adapter, uint32_t queue, void *buffer, uint32_t *length,
                               void *endOfPacket);
ZYL_STATUS ZylFeskoCheckCompletions(ZYL_ADAPTER *adapter, uint32_t queue, void *count);
ZYL_STATUS ZylFeskoGetTransmitQueueState(ZYL_ADAPTER *adapter, uint32_t *count);
ZYL_STATUS ZylFeskoGetReceiveQueueState(ZYL_ADAPTER *adapter, uint32_t *count);
ZYL_STATUS ZylFeskoGetTransmitQueueInfo(ZYL_ADAPTER *adapter, ZylQueueInfo *info);
ZYL_STATUS ZylFeskoGetReceiveQueueInfo(ZYL_ADAPTER *adapter, ZylQueueInfo *info);
// Hands out a pointer in the module's own ring type, whereas the queue info forms above work on
// the layer's ZylQueueInfo.
ZYL_STATUS _ZylFeskoGetTransmitQueueRecord(ZYL_ADAPTER *adapter, ZylFeskoQueue **queue);
ZYL_STATUS _ZylFeskoGetReceiveQueueRecord(ZYL_ADAPTER *adapter, ZylFeskoQueue **queue);
// Forms without a slot, for the one queue of each direction.
ZYL_STATUS _ZylFeskoValidateTransmitQueue(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylFeskoValidateReceiveQueue(ZYL_ADAPTER *adapter);
ZYL_STATUS _ZylFeskoTransmitDataDefault(ZYL_ADAPTER *adapter, const void *data, uint32_t length, void *options);
ZYL_STATUS _ZylFeskoTransmitDataAndWaitDefault(ZYL_ADAPTER *adapter, const void *data, uint32_t length, uint32_t waits,
                                               void *options);
// Besides the queue number, this form also drops the out argument of the slot version.
ZYL_STATUS _ZylFeskoTransmitDataAndDescriptorDefault(ZYL_ADAPTER *adapter, const void *data, uint32_t length,
                                                     void *descriptor);
ZYL_STATUS _ZylFeskoTransmitDescriptorDefault(ZYL_ADAPTER *adapter, void *descriptor);
ZYL_STATUS _ZylFeskoReceiveDataDefault(ZYL_ADAPTER *adapter, void *buffer, uint32_t *length, void *endOfPacket);
ZYL_STATUS _ZylFeskoReceiveDataAndDescriptorDefault(ZYL_ADAPTER *adapter, void *buffer, uint32_t *length,
                                                    void *descriptor, void *endOfPacket);
ZYL_STATUS _ZylFeskoCheckCompletionsDefault(ZYL_ADAPTER *adapter, void *count);
ZYL_STATUS _ZylFeskoGetTransmitResourceCountDefault(ZYL_ADAPTER *adapter, uint32_t *count);

// ------------------------------------------------------------ statistics, packet buffer
ZYL_STATUS ZylFeskoGetStatistics(ZYL_ADAPTER *adapter, void *buffer, uint32_t size);
ZYL_STATUS ZylFeskoClearStatistics(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylFeskoUpdateStatistics(ZYL_ADAPTER *adapter, uint8_t first, uint8_t second);
// Returns a plain 32-bit number, unlike its neighbours, so the result must not be tested as a
// ZYL_STATUS.
uint32_t ZylFeskoReadStatisticsCounters(ZYL_ADAPTER *adapter);
ZYL_STATUS ZylFeskoReadPacketBufferMemory32(ZYL_ADAPTER *adapter, uint32_t index, uint32_t *value);
ZYL_STATUS ZylFeskoGetPacketBufferLayout(ZYL_ADAPTER *adapter, uint32_t type, uint32_t *start, uint32_t *end);
